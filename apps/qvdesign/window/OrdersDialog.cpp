/*
 * Edits the sort orders of one Table as rows of a two-column table. The constructor fills the rows
 * from the document's current orders for the Table's name. The Add, Remove and Move buttons only
 * change the rows. On OK, commit hands the rows read by orders() to the document's setOrders in
 * one call. If the document throws an Error, the reason goes to the current host's message box and
 * the dialog stays open with the rows as typed.
 */
#include "qvdesign/window/OrdersDialog.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Host.h"
#include "quorvex/link/ErrorReporting.h"
#include "qvdesign/DesignDocument.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qvkm::qvdesign {

OrdersDialog::OrdersDialog(DesignDocument& document, Extender& table, QWidget* parent)
    : QDialog(parent), document_(document), table_(table)
{
    setObjectName("ordersDialog");
    setWindowTitle(QString::fromStdString("Orders of " + ControlTitle(table)));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel("Each order is a name for the sort list and the fields to sort by, "
                            "for example: [City], [Name] DESC. The first order is in force when the form opens.",
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* middle = new QHBoxLayout;
    rows_ = new QTableWidget(0, 2, this);
    rows_->setObjectName("orders");
    rows_->setHorizontalHeaderLabels({"Name in the sort list", "Sort by (criterion)"});
    rows_->horizontalHeader()->setStretchLastSection(true);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    middle->addWidget(rows_, 1);
    auto* buttons = new QVBoxLayout;
    // Makes one button in the right-hand column, with an object name that lets tests and lookups
    // find it, and connects its click to the given lambda.
    auto button = [&](const char* name, const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button("add", "&Add", [this] { addOrder(); });
    button("remove", "&Remove", [this] { removeCurrent(); });
    button("up", "Move &Up", [this] { moveCurrent(-1); });
    button("down", "Move &Down", [this] { moveCurrent(1); });
    buttons->addStretch();
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &OrdersDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // Each stored order becomes a row through addOrder, so the current cell ends on the last order
    // loaded, or on no row when the Table has none.
    for (const auto& [mnemonic, criterion] : document_.orders(table.Name()))
        addOrder(mnemonic, criterion);
    resize(560, 320);
}

OrderList OrdersDialog::orders() const
{
    OrderList list;
    for (int r = 0; r < rows_->rowCount(); ++r) {
        // A cell with no item reads as an empty string, so the list always has one pair per row in
        // row order.
        auto text = [&](int c) { return rows_->item(r, c) ? rows_->item(r, c)->text().toStdString() : std::string(); };
        list.emplace_back(text(0), text(1));
    }
    return list;
}

void OrdersDialog::addOrder(const std::string& mnemonic, const std::string& criterion)
{
    const int r = rows_->rowCount();
    rows_->insertRow(r);
    rows_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(mnemonic)));
    rows_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(criterion)));
    // Makes the new row current, so Remove and Move act on the order just added.
    rows_->setCurrentCell(r, 0);
}

void OrdersDialog::removeCurrent()
{
    const int r = rows_->currentRow();
    if (r < 0)
        return;
    rows_->removeRow(r);
    // Keeps a row current at the same position, or on the new last row when the last one was
    // removed. For example, removing row 2 of three makes row 1 current.
    if (rows_->rowCount() > 0)
        rows_->setCurrentCell(std::min(r, rows_->rowCount() - 1), 0);
}

void OrdersDialog::moveCurrent(int step)
{
    const int r = rows_->currentRow();
    const int to = r + step;
    // Does nothing with no current row or at either end. For example, step -1 on row 0 gives to =
    // -1.
    if (r < 0 || to < 0 || to >= rows_->rowCount())
        return;
    for (int c = 0; c < 2; ++c) {
        // takeItem detaches each item from its cell without deleting it, so the two items can be
        // put back in each other's row, one column at a time.
        QTableWidgetItem* a = rows_->takeItem(r, c);
        QTableWidgetItem* b = rows_->takeItem(to, c);
        rows_->setItem(r, c, b);
        rows_->setItem(to, c, a);
    }
    rows_->setCurrentCell(to, rows_->currentColumn() < 0 ? 0 : rows_->currentColumn());
}

bool OrdersDialog::commit()
{
    try {
        // setOrders may reject a criterion by throwing Error. It is caught below so the developer
        // can correct the rows.
        document_.setOrders(table_, orders());
        return true;
    } catch (const Error& e) {
        MessageBoxRequest box;
        box.text = e.description();
        box.style = mb::Critical;
        box.title = "qvdesign";
        Host::current().messageBox(box);
        return false;
    }
}

void OrdersDialog::accept()
{
    // Closes only when the document took the rows. After a refusal the dialog stays open and
    // Cancel is still possible.
    if (commit())
        QDialog::accept();
}

} // namespace qvkm::qvdesign
