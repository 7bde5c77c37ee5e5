#include "qvdesign/window/PropertyList.h"

#include "foundation/Error.h"
#include "host/Form.h"
#include "host/Host.h"
#include "qvdesign/DesignDocument.h"
#include "qvdesign/PropertySheet.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace qvkm::qvdesign {

namespace {

// The form's own rows when no control is selected.
const std::vector<std::pair<std::string, std::string>> kFormRows = {
    {"Caption", "The text of the form's title bar"},
    {"Width", "The width of the form, in twips"},
    {"Height", "The height of the form, in twips"},
};

void showRefusal(const std::string& property, const std::string& why)
{
    MessageBoxRequest box;
    box.text = "Invalid value for " + property + ":\n" + why;
    box.style = mb::Critical;
    box.title = "Properties";
    Host::current().messageBox(box);
}

std::optional<int> wholeNumber(const std::string& text)
{
    try {
        std::size_t used = 0;
        const int v = std::stoi(text, &used);
        if (used == text.size())
            return v;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

PropertyList::PropertyList(QWidget* parent) : QWidget(parent)
{
    setObjectName("propertyList");
    table_ = new QTableWidget(0, 2, this);
    table_->setHorizontalHeaderLabels({"Property", "Value"});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    description_ = new QLabel(this);
    description_->setWordWrap(true);
    description_->setMinimumHeight(48);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_, 1);
    layout->addWidget(description_);
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!loading_ && item->column() == 1)
            commit(item->row(), item->text().toStdString());
    });
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { showDescription(); });
}

void PropertyList::setTarget(DesignDocument* document, Extender* control)
{
    document_ = document;
    control_ = control;
    loading_ = true;
    table_->clearContents();
    table_->setRowCount(0);
    if (!document_) {
        loading_ = false;
        return;
    }
    auto addRow = [this](const std::string& name, const std::string& description, bool boolean, bool readOnly) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        auto* key = new QTableWidgetItem(QString::fromStdString(name));
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        key->setData(Qt::UserRole, QString::fromStdString(description));
        table_->setItem(row, 0, key);
        auto* value = new QTableWidgetItem;
        if (readOnly)
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table_->setItem(row, 1, value);
        if (boolean && !readOnly) {
            auto* choice = new QComboBox;
            choice->addItems({"True", "False"});
            table_->setCellWidget(row, 1, choice);
            connect(choice, &QComboBox::activated, this, [this, choice, row] {
                if (!loading_)
                    commit(row, choice->currentText().toStdString());
            });
        }
    };
    if (control_) {
        const PropertySheet sheet = document_->sheet(*control_);
        for (const auto& p : sheet.properties())
            addRow(p.name, p.description, p.type == PropertyType::Boolean, p.readOnly);
    } else {
        for (const auto& [name, description] : kFormRows)
            addRow(name, description, false, false);
    }
    loading_ = false;
    reload();
}

std::string PropertyList::valueOf(const std::string& name) const
{
    if (control_)
        return document_->sheet(*control_).text(name);
    const Form& f = document_->form();
    if (name == "Caption")
        return f.Caption();
    return std::to_string(name == "Width" ? f.Width() : f.Height());
}

void PropertyList::reload()
{
    if (!document_)
        return;
    loading_ = true;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const std::string name = table_->item(row, 0)->text().toStdString();
        const QString value = QString::fromStdString(valueOf(name));
        table_->item(row, 1)->setText(value);
        if (auto* choice = qobject_cast<QComboBox*>(table_->cellWidget(row, 1)))
            choice->setCurrentText(value);
    }
    loading_ = false;
    showDescription();
}

int PropertyList::rowOf(const std::string& name) const
{
    for (int row = 0; row < table_->rowCount(); ++row)
        if (table_->item(row, 0)->text().toStdString() == name)
            return row;
    return -1;
}

void PropertyList::edit(const std::string& name, const std::string& text)
{
    const int row = rowOf(name);
    if (row < 0)
        qvkm::raise(err::InvalidProcedureCall, "There is no property " + name);
    commit(row, text);
}

void PropertyList::commit(int row, const std::string& text)
{
    if (!document_)
        return;
    const std::string name = table_->item(row, 0)->text().toStdString();
    try {
        if (control_) {
            document_->sheet(*control_).setText(name, text);
        } else if (name == "Caption") {
            document_->setCaption(text);
        } else {
            const auto v = wholeNumber(text);
            if (!v || *v <= 0)
                qvkm::raise(err::InvalidPropertyValue, "The size must be a positive whole number of twips");
            Form& f = document_->form();
            document_->setFormSize(name == "Width" ? *v : f.Width(), name == "Height" ? *v : f.Height());
        }
    } catch (const Error& e) {
        showRefusal(name, e.description());
    }
    reload();
    emit edited();
}

void PropertyList::showDescription()
{
    const int row = table_->currentRow();
    if (row < 0 || !table_->item(row, 0)) {
        description_->clear();
        return;
    }
    description_->setText("<b>" + table_->item(row, 0)->text().toHtmlEscaped() + "</b><br>" +
                          table_->item(row, 0)->data(Qt::UserRole).toString().toHtmlEscaped());
}

} // namespace qvkm::qvdesign
