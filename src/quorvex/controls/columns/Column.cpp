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
#include "quorvex/host/PropertySchema.h"
#include "quorvex/host/Widget.h"

#include <optional>
#include <string_view>
#include <vector>

namespace qvkm {

namespace {
// FormatBrowseColumn of a printable ASCII text, made in one piece.
std::string asciiSegment(std::string_view s, std::size_t width)
{
    const auto first = s.find_first_not_of(' ');
    s = first == std::string_view::npos ? std::string_view() : s.substr(first, s.find_last_not_of(' ') - first + 1);
    std::string out(s.substr(0, width));
    out.append(width - out.size(), ' ');
    return out;
}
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

const PropertySchema& Column::ColumnSchema()
{
    using Own = SchemaOf<Column>::Flags;
    // The font and colours are stored always, so that a form shows the column as it was
    // designed wherever it is loaded; they are restored past each other's errors (see
    // ReadProperties), and a new column keeps its kind's colours.
    static const PropertySchema schema =
        SchemaOf<Column>()
            .text("DataTable", "", "The Table the column belongs to", &Column::dataTable_, &Column::setDataTable,
                  Own{.designTimeOnly = true})
            .boolean("Browsed", false, "Whether the column has a segment in the Table's browse list",
                     &Column::browsed_, &Column::setBrowsed, Own{.designTimeOnly = true})
            .text("DataField", "", "The field of the Table's record source the column shows", &Column::dataField_,
                  &Column::setDataField, Own{.designTimeOnly = true})
            .int16("BrowseColWidth", std::int16_t{0}, "Width of the browse segment, in characters",
                   &Column::browseColWidth_, &Column::setBrowseColWidth, Own{.designTimeOnly = true})
            .font(
                "Font", SchemaOf<Column>::NoDefault, "The font of the value", &Column::Font, &Column::setFont,
                Own{.lenient = true}, [](Column& c, const FontPtr& f) { c.applyFont(f); })
            .color(
                "ForeColor", color::WindowText, "Colour of the value's text", &Column::ForeColor,
                &Column::setForeColor, Own{.alwaysStored = true, .lenient = true, .keepsOwnValueWhenNew = true},
                [](Column& c, std::int32_t v) { c.applyForeColor(v); })
            .color(
                "BackColor", color::WindowBackground, "Colour behind the value", &Column::BackColor,
                &Column::setBackColor, Own{.alwaysStored = true, .lenient = true, .keepsOwnValueWhenNew = true},
                [](Column& c, std::int32_t v) { c.applyBackColor(v); });
    return schema;
}

void Column::InitProperties() { propertySchema()->initialise(*this); }

void Column::WriteProperties(PropertyBag& bag) { propertySchema()->write(*this, bag); }

void Column::ReadProperties(PropertyBag& bag)
{
    linked_ = false;
    propertySchema()->restore(*this, bag);

    // The font and colours are read past errors; the last error decides (see below).
    const std::optional<Error> failure = propertySchema()->restoreLenient(*this, bag);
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
            // The Table's protocol is resolved once here, not on every call of a browse pass.
            tableLink_ = &as<TableLink>(item);
            linkedTable_ = &item;
            tableLink_->QVRegField(extender());
            return;
        }
    }
    ReportTableLinkError(dataTable_, ControlTitle(extender()));
}

TableLink& Column::table() const
{
    if (!linkedTable_)
        raise(err::ObjectNotSet, extender().Name() + " is not linked with a Table");
    return tableLink_ ? *tableLink_ : as<TableLink>(*linkedTable_);
}

Field& Column::field() const
{
    auto rs = table().Recordset();
    if (!rs)
        raise(err::ObjectNotSet, "The Table has no open record set");
    // The field is looked up by name once per record set: a record set's fields never change
    // while it is open, and a reopened source is a new record set (possibly with its fields
    // renamed or reordered), which binds afresh. The weak pointer tells a new set from an old
    // one at the same address.
    // (Told apart by their owners, without locking the weak pointer: the old set's control
    // block outlives it as long as boundSet_ refers to it, so a new set never shares it.)
    if (!boundField_ || boundSet_.owner_before(rs) || rs.owner_before(boundSet_)) {
        boundField_.reset();
        auto f = rs->Fields(dataField_);
        boundField_ = std::move(f);
        boundSet_ = rs;
    }
    return *boundField_;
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
    if (e.number() == err::ItemNotFound) {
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

void Column::refreshValue()
{
    // The kinds that show the field's text as it is share the read of their browse segment.
    if (refreshFromBrowsed_ && browsedValid_)
        setShownText(browsedText_);
    else
        setShownText(NullToEmpty(fieldValue()));
}

void Column::saveValue()
{
    // Never trimmed: one blank is stored as one blank; only an empty text means null.
    const std::string text = shownText();
    field().setValue(text.empty() ? Variant::null() : Variant(text));
}

std::string Column::browseText()
{
    std::string text = NullToEmpty(fieldValue());
    browsedText_.assign(text);
    browsedValid_ = true;
    return text;
}

void Column::QVRefresh()
{
    browsedValid_ = false;
    if (!bound_)
        return;
    try {
        refreshValue();
    } catch (const Error& e) {
        showError(e);
    }
    takeAsShown();
}

void Column::QVRefreshBrowsed()
{
    if (!bound_) {
        browsedValid_ = false;
        return;
    }
    refreshFromBrowsed_ = true;
    try {
        refreshValue();
    } catch (const Error& e) {
        showError(e);
    }
    refreshFromBrowsed_ = false;
    browsedValid_ = false;
    takeAsShown();
}

void Column::QVRefreshPending()
{
    browsedValid_ = false;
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
    browsedValid_ = false;
    if (!bound_ || !changedSinceShown())
        return;
    // A refusal reaches the Table, which gathers every column's into one box and writes
    // nothing.
    saveValue();
}

bool Column::changedSinceShown() const
{
    if (userMode() && linkedTable_ && table().QVCurrentState() == StateAdd)
        return !changeToken().empty();
    return changeToken() != shownToken_;
}

void Column::QVClear()
{
    browsedValid_ = false;
    setShownText("");
    takeAsShown();
}

void Column::QVEnable(std::int16_t) {}

std::string Column::QVBrowseString()
{
    browsedValid_ = false;
    if (!bound_ || !browsed_)
        return {};
    try {
        std::string value = browseText();
        // The form's code may change the text in BrowseStr; when nothing receives the event,
        // its arguments are not made.
        if (attached() && form().listens(extender(), "BrowseStr")) {
            std::vector<Variant> args{Variant(std::move(value))};
            RaiseEvent("BrowseStr", args);
            value = args[0].toString();
        }
        if (browseColWidth_ >= 0 && text::printableAscii(value)) {
            const auto width = static_cast<std::size_t>(browseColWidth_);
            return value.size() == width ? value : asciiSegment(value, width);
        }
        const std::string text = text::visible(value);
        if (browseColWidth_ >= 0 && text::cells(text) == static_cast<std::size_t>(browseColWidth_))
            return text;
        return FormatBrowseColumn(text, browseColWidth_);
    } catch (const Error& e) {
        if (e.number() == err::ItemNotFound)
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
