/*
 * Builds a three-column table of property name, value and an optional "..." button, for one
 * control, for several selected controls, or for the form. setTarget rebuilds the rows and reload
 * fills their values; both set loading_ so that their own cell changes are not taken as edits. A
 * person's edit in a value cell, a True/False choice or a chooser result all go through commit.
 * commit writes to every selected control, to the single control, or to the form's caption or
 * size, then reloads and emits edited. A refused value is shown in a Critical box through the
 * current host, and the reload puts the stored value back in the row.
 */
#include "qvdesign/window/PropertyList.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Colors.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "qvdesign/DesignDocument.h"
#include "quorvex/qt/QtConvert.h"
#include "qvdesign/PropertySheet.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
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

// Reports a value the document or control refused, with the property's name and the Error's
// description, in the current host's message box.
void showRefusal(const std::string& property, const std::string& why)
{
    MessageBoxRequest box;
    box.text = "Invalid value for " + property + ":\n" + why;
    box.style = mb::Critical;
    box.title = "Properties";
    Host::current().messageBox(box);
}

// Accepts only text that std::stoi reads to its end. "1440" gives 1440. "12x" stops after 2 of 3
// characters and gives nullopt. Empty or out-of-range text makes stoi throw, which also gives
// nullopt.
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

// The dialogs a person chooses a font or a colour with; the texts are the sheet's.
std::string chooseWithDialog(QWidget* parent, int type, const std::string& current)
{
    if (type == static_cast<int>(PropertyType::Font)) {
        QFont initial;
        try {
            // A current text that does not parse leaves the default QFont as the starting choice.
            initial = qt::QtConvert::font(*PropertySheet::parseFont(current));
        } catch (const Error&) {
        }
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, initial, parent, "Font");
        if (!ok)
            return "";
        auto chosen = std::make_shared<Font>(f.family().toStdString(), f.pointSizeF(), f.bold(), f.italic());
        return PropertySheet::fontText(chosen);
    }
    QColor initial;
    try {
        const std::int32_t c = PropertySheet::parseColor(current);
        // A system colour has no red, green and blue to start from, so the dialog then opens on an
        // invalid QColor. Otherwise red is the low byte, green the next and blue the third.
        if (!color::isSystem(c))
            initial = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    } catch (const Error&) {
    }
    const QColor c = QColorDialog::getColor(initial, parent, "Color");
    if (!c.isValid())
        return "";
    // Packs the chosen colour back in the same byte order it was read in above, red lowest.
    return PropertySheet::colorText(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace

PropertyList::PropertyList(QWidget* parent) : QWidget(parent)
{
    setObjectName("propertyList");
    // The default chooser opens the Qt font or colour dialog parented to this list. Tests can
    // replace chooser with one that answers directly.
    chooser = [this](int type, const std::string& current) { return chooseWithDialog(this, type, current); };
    table_ = new QTableWidget(0, 3, this);
    table_->setHorizontalHeaderLabels({"Property", "Value", ""});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Column 2 holds the "..." buttons and is sized to its contents, while the value column takes
    // the remaining width.
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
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
        // Only value-column changes made while loading_ is false are edits. Without this check,
        // reload's own setText calls would write every value back.
        if (!loading_ && item->column() == 1)
            commit(item->row(), item->text().toStdString());
    });
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { showDescription(); });
}

void PropertyList::setTarget(DesignDocument* document, Extender* control, std::vector<Extender*> all)
{
    document_ = document;
    control_ = control;
    all_ = std::move(all);
    // loading_ stays set while rows are inserted, so creating the items fires no commits.
    loading_ = true;
    table_->clearContents();
    table_->setRowCount(0);
    if (!document_) {
        loading_ = false;
        return;
    }
    auto addRow = [this](const std::string& name, const std::string& description, bool boolean, bool readOnly,
                         int chosenType = -1) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        auto* key = new QTableWidgetItem(QString::fromStdString(name));
        // The name cell lacks ItemIsEditable, so only values can be typed. The description is kept
        // in UserRole for showDescription.
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        key->setData(Qt::UserRole, QString::fromStdString(description));
        table_->setItem(row, 0, key);
        auto* value = new QTableWidgetItem;
        if (readOnly)
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table_->setItem(row, 1, value);
        // A boolean row gets a True/False combo box over its value cell. activated fires only on a
        // user's choice, not on reload's setCurrentText. The captured row stays valid because
        // setTarget rebuilds every row.
        if (boolean && !readOnly) {
            auto* choice = new QComboBox;
            choice->addItems({"True", "False"});
            table_->setCellWidget(row, 1, choice);
            connect(choice, &QComboBox::activated, this, [this, choice, row] {
                if (!loading_)
                    commit(row, choice->currentText().toStdString());
            });
        }
        auto* none = new QTableWidgetItem;
        none->setFlags(Qt::NoItemFlags);
        table_->setItem(row, 2, none);
        // Only font and colour rows pass a type here (the rest pass -1), and only writable ones
        // get a "..." button that calls choose.
        if (chosenType >= 0 && !readOnly) {
            auto* more = new QToolButton;
            more->setText("...");
            more->setObjectName(QString::fromStdString("choose" + name));
            table_->setCellWidget(row, 2, more);
            connect(more, &QToolButton::clicked, this, [this, name] { choose(name); });
        }
    };
    if (control_) {
        const PropertySheet sheet = document_->sheet(*control_);
        for (const auto& p : sheet.properties())
            addRow(p.name, p.description, p.type == PropertyType::Boolean, p.readOnly,
                   p.type == PropertyType::Font || p.type == PropertyType::Color ? static_cast<int>(p.type) : -1);
    } else {
        for (const auto& [name, description] : kFormRows)
            addRow(name, description, false, false);
    }
    loading_ = false;
    // Rows exist but are still empty at this point. reload fills every value and the description
    // of the current row.
    reload();
}

std::string PropertyList::valueOf(const std::string& name) const
{
    if (control_)
        return document_->sheet(*control_).text(name);
    const Form& f = document_->form();
    if (name == "Caption")
        return f.Caption();
    // Any form row other than Caption is numeric: Width reads the width, and every other name
    // reads the height.
    return std::to_string(name == "Width" ? f.Width() : f.Height());
}

void PropertyList::reload()
{
    if (!document_)
        return;
    loading_ = true;
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Each row's value is read again from the document by the name in column 0, so rows never
        // hold stale text after a move or an applied page.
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
    // Raises when the list has no row of that name. Otherwise the edit follows the same path as a
    // typed value.
    if (row < 0)
        qvkm::raise(err::InvalidProcedureCall, "There is no property " + name);
    commit(row, text);
}

void PropertyList::choose(const std::string& name)
{
    if (!document_ || !control_ || !chooser)
        return;
    const PropertySheet sheet = document_->sheet(*control_);
    const PropertyInfo* info = sheet.find(name);
    // Only font and colour rows can be chosen for, and any other name raises. An empty answer from
    // the chooser is a cancel and commits nothing.
    if (!info || (info->type != PropertyType::Font && info->type != PropertyType::Color))
        qvkm::raise(err::InvalidProcedureCall, "There is no font or colour property " + name);
    const std::string chosen = chooser(static_cast<int>(info->type), valueOf(name));
    if (!chosen.empty())
        commit(rowOf(name), chosen);
}

void PropertyList::commit(int row, const std::string& text)
{
    if (!document_)
        return;
    const std::string name = table_->item(row, 0)->text().toStdString();
    try {
        // With several controls selected, a value goes to all of them through setForAll. With one
        // control, it goes through that control's sheet. With none, it goes to the form.
        if (control_ && all_.size() > 1) {
            document_->setForAll(all_, name, text);
        } else if (control_) {
            document_->sheet(*control_).setText(name, text);
        } else if (name == "Caption") {
            document_->setCaption(text);
        } else {
            const auto v = wholeNumber(text);
            // Refuses zero, negative and non-numeric sizes. "1440" in the Width row calls
            // setFormSize(1440, current height).
            if (!v || *v <= 0)
                qvkm::raise(err::InvalidPropertyValue, "The size must be a positive whole number of twips");
            Form& f = document_->form();
            document_->setFormSize(name == "Width" ? *v : f.Width(), name == "Height" ? *v : f.Height());
        }
    } catch (const Error& e) {
        showRefusal(name, e.description());
    }
    // Runs whether or not the write succeeded, so after a refusal the row shows the stored value
    // again.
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
    // Shows the name in bold and the description under it, both HTML-escaped because the label
    // renders rich text.
    description_->setText("<b>" + table_->item(row, 0)->text().toHtmlEscaped() + "</b><br>" +
                          table_->item(row, 0)->data(Qt::UserRole).toString().toHtmlEscaped());
}

} // namespace qvkm::qvdesign
