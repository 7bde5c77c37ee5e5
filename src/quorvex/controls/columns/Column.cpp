#include "quorvex/controls/columns/Column.h"

#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Colors.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/Widget.h"

#include <optional>
#include <vector>

namespace qvkm {

namespace {
constexpr int ItemNotFound = 3265;
} // namespace

Column::Column(std::string kind) : Control(std::move(kind)) {}

Column::~Column() = default;

// ---- design-time properties ------------------------------------------------------------

void Column::setDataTable(const std::string& v)
{
    if (userMode())
        return;
    dataTable_ = v;
    PropertyChanged("DataTable");
}

void Column::setDataField(const std::string& v)
{
    if (userMode())
        return;
    dataField_ = v;
    PropertyChanged("DataField");
}

void Column::setBrowsed(bool v)
{
    if (userMode())
        return;
    browsed_ = v;
    PropertyChanged("Browsed");
}

void Column::setBrowseColWidth(std::int16_t v)
{
    if (userMode())
        return;
    browseColWidth_ = v;
    PropertyChanged("BrowseColWidth");
}

// ---- font and colours ------------------------------------------------------------------

FontPtr Column::Font() const { return valueWidget().Font(); }

void Column::setFont(FontPtr f)
{
    applyFont(f);
    PropertyChanged("Font");
}

std::int32_t Column::ForeColor() const { return valueWidget().ForeColor(); }

void Column::setForeColor(std::int32_t c)
{
    applyForeColor(c);
    PropertyChanged("ForeColor");
}

std::int32_t Column::BackColor() const { return valueWidget().BackColor(); }

void Column::setBackColor(std::int32_t c)
{
    applyBackColor(c);
    PropertyChanged("BackColor");
}

void Column::applyFont(const FontPtr& f) { valueWidget().setFont(f); }
void Column::applyForeColor(std::int32_t c) { valueWidget().setForeColor(c); }
void Column::applyBackColor(std::int32_t c) { valueWidget().setBackColor(c); }

void Column::About()
{
    ShowLibraryAbout();
}

// ---- persistence -----------------------------------------------------------------------

void Column::InitProperties()
{
    dataTable_.clear();
    browsed_ = false;
    dataField_.clear();
    browseColWidth_ = 0;
}

void Column::WriteProperties(PropertyBag& bag)
{
    writeKindProperties(bag);
    bag.WriteProperty("DataTable", dataTable_, "");
    bag.WriteProperty("Browsed", browsed_, false);
    bag.WriteProperty("DataField", dataField_, "");
    bag.WriteProperty("BrowseColWidth", browseColWidth_, std::int16_t{0});
    // Stored always, so that a form shows the column as it was designed wherever it is loaded.
    bag.WriteProperty("Font", Variant(ObjectPtr(Font())));
    bag.WriteProperty("ForeColor", ForeColor());
    bag.WriteProperty("BackColor", BackColor());
}

void Column::ReadProperties(PropertyBag& bag)
{
    linked_ = false;
    readKindProperties(bag);
    dataTable_ = bag.ReadProperty("DataTable", "").toString();
    browsed_ = bag.ReadProperty("Browsed", false).toBool();
    dataField_ = bag.ReadProperty("DataField", "").toString();
    browseColWidth_ = bag.ReadProperty("BrowseColWidth", 0).toInt16();

    // The font and colours are read past errors; the last error decides (see below).
    std::optional<Error> failure;
    try {
        applyFont(bag.ReadProperty("Font").toObjectAs<qvkm::Font>());
    } catch (const Error& e) {
        failure = e;
    }
    try {
        applyForeColor(bag.ReadProperty("ForeColor", color::WindowText).toInt32());
    } catch (const Error& e) {
        failure = e;
    }
    try {
        applyBackColor(bag.ReadProperty("BackColor", color::WindowBackground).toInt32());
    } catch (const Error& e) {
        failure = e;
    }
    // A form saved without "Font" (327) keeps the widget's font. Any other fault is shown and
    // ends the restore here, so the column stays enabled (and a key column visible).
    if (failure && failure->number() != err::DataValueNotFound) {
        ShowPlainMessage(Error::standardText(failure->number()) + " Code " + Variant(failure->number()).toStr());
        return;
    }
    if (attached())
        extender().setEnabled(false);
    afterRestore();
}

// ---- linking ---------------------------------------------------------------------------

void Column::Show()
{
    if (userMode() && !linkedTable_)
        StartUpLinks(QVControls());
}

void Column::InitBounds()
{
    if (linked_)
        return;
    linked_ = true;
    LinkColumnToTable();
}

void Column::LinkColumnToTable()
{
    if (configErrorReported()) {
        extender().setEnabled(false);
        return;
    }
    ParentControls& controls = QVControls();
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& item = controls.Item(i);
        if (cntTypeOf(item) == tag::Table && ControlTitle(item) == dataTable_) {
            linkedTable_ = &item;
            as<TableLink>(item).QVRegField(extender());
            return;
        }
    }
    ReportTableLinkError(dataTable_, ControlTitle(extender()));
}

TableLink& Column::table() const
{
    if (!linkedTable_)
        raise(err::ObjectNotSet, extender().Name() + " is not linked with a Table");
    return as<TableLink>(*linkedTable_);
}

Field& Column::field() const
{
    auto rs = table().Recordset();
    if (!rs)
        raise(err::ObjectNotSet, "The Table has no open record set");
    // The record set keeps its fields alive as long as it is open.
    return *rs->Fields(dataField_);
}

Variant Column::fieldValue() const { return field().Value(); }

// ---- binding ---------------------------------------------------------------------------

void Column::QVInit()
{
    try {
        useField(field());
    } catch (const Error& e) {
        reportBindingError(e);
    }
    bound_ = true;
    afterBind();
}

void Column::reportBindingError(const Error& e)
{
    const std::string columnName = extender().Name();
    if (e.number() == ItemNotFound) {
        if (!text::trim(dataField_).empty())
            RaiseConfigurationError(columnName + ": Data Field '" + dataField_ + "' not found.", "FIELD_NOT_FOUND");
        RaiseConfigurationError(columnName + ": not bound with  a Data Field", "FIELD_NOT_DEFINED");
    }
    if (e.number() == err::ObjectNotSet && linkedTable_) {
        const std::string tableName = linkedTable_->Name();
        const std::string& databaseName = table().DatabaseName();
        if (!text::trim(databaseName).empty())
            RaiseConfigurationError(tableName + ": Database '" + databaseName + "' not found", "DATABASE_NOT_FOUND");
        RaiseConfigurationError(tableName + ": DatabaseName not defined", "DATABASE_NOT_DEFINED");
    }
    throw e;
}

// ---- the Table's passes ----------------------------------------------------------------

void Column::refreshValue() { setShownText(NullToEmpty(fieldValue())); }

void Column::saveValue()
{
    // Never trimmed: one blank is stored as one blank; only an empty text means null.
    const std::string text = shownText();
    field().setValue(text.empty() ? Variant::null() : Variant(text));
}

std::string Column::browseText() { return NullToEmpty(fieldValue()); }

void Column::QVRefresh()
{
    if (!bound_)
        return;
    try {
        refreshValue();
    } catch (const Error& e) {
        showError(e);
    }
}

void Column::QVSave()
{
    if (!bound_)
        return;
    try {
        saveValue();
    } catch (const Error& e) {
        showError(e);
    }
}

void Column::QVClear() { setShownText(""); }

void Column::QVEnable(std::int16_t) {}

std::string Column::QVBrowseString()
{
    if (!bound_ || !browsed_)
        return {};
    try {
        std::vector<Variant> args{Variant(browseText())};
        RaiseEvent("BrowseStr", args);
        const std::string text = text::visible(args[0].toString());
        if (browseColWidth_ >= 0 && text::cells(text) == static_cast<std::size_t>(browseColWidth_))
            return text;
        return FormatBrowseColumn(text, browseColWidth_);
    } catch (const Error& e) {
        if (e.number() == ItemNotFound)
            showError(e, "Field '" + dataField_ + "' not found in '" +
                             (linkedTable_ ? table().RecordSource() : std::string()) + "'");
        else
            showError(e);
        return {};
    }
}

std::string Column::FormatBrowseColumn(const std::string& text, std::int16_t width)
{
    if (width < 0)
        raise(err::InvalidProcedureCall);
    return text::fitCells(text::trim(text), static_cast<std::size_t>(width));
}

Variant Column::Valid()
{
    std::vector<Variant> args{Variant(true)};
    RaiseEvent("Validate", args);
    return args[0];
}

// ---- notices and the error box ---------------------------------------------------------

void Column::showError(const Error& e) { showError(e, e.description()); }

void Column::showError(const Error& e, const std::string& text)
{
    if (e.number() == lastError_)
        return;
    Error shown(e.number(), text);
    ShowHandlerError(shown, extender(), "");
    lastError_ = e.number();
}

void Column::notifyChanged()
{
    // Nobody to tell before linking, and nothing to tell while the form is designed.
    if (!userMode() || !linkedTable_)
        return;
    try {
        TableLink& t = table();
        if (!t.QVCheckFieldValid())
            t.QVFieldChanged();
    } catch (const Error& e) {
        showError(e);
    }
}

void Column::notifyFocus()
{
    if (!userMode() || !linkedTable_)
        return;
    try {
        table().QVSetActiveField(extender());
    } catch (const Error& e) {
        showError(e);
    }
}

void Column::checkDataValueWrite(const std::string& code)
{
    TableLink& t = table();
    const std::int16_t state = t.QVCurrentState();
    if (state != StateAdd && state != StateEdit)
        RaiseConfigurationError("DataValue can be assigned in Add or Edit mode only", code);
    // A refusal puts the focus back on the previous column; the assignment still goes on.
    t.QVSetActiveField(extender());
}

} // namespace qvkm
