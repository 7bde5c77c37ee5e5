#include "quorvex/controls/columns/ColumnCode.h"

#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/RowReader.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertySchema.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace qvkm {

namespace {

// The number a text begins with, as the desktop Val reads it: blanks skipped, an optional
// sign, digits with "." as the decimal point and an optional exponent; 0 when there is none.
double leadingNumber(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    const std::size_t begin = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const std::size_t digitsBegin = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
    }
    if (i == digitsBegin || (i == digitsBegin + 1 && s[digitsBegin] == '.'))
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            i = j;
        }
    }
    return numtext::parse(s.substr(begin, i - begin)).value_or(0);
}

// A directory code counts when it is a number, or text that reads as one.
std::optional<double> codeOf(const Variant& v)
{
    if (v.isNull() || v.type() == VarType::Date)
        return std::nullopt;
    if (v.isNumeric())
        return v.toDouble();
    if (v.isString())
        return numtext::parse(v.toString());
    return std::nullopt;
}

constexpr const char* Unknown = "[unknown]";

} // namespace

// The combo box's tag: "" not focused, "1" the list was dropped down or a click handled,
// "2" a key was pressed or the program is selecting.
ColumnCode::ColumnCode() : DirectoryColumn("ColumnCode", "SelectCodeCombo", "SelectCodePicture", "SelectCodeLabel")
{
    combo().setStyle(ComboBox::DropDownList);
    picture().setBackColor(0x00C0C0C0);

    combo().onDropDown = [this] { combo().setTag("1"); };
    combo().onClick = [this] {
        if (clearing_)
            return;
        try {
            label().setCaption(combo().Text());
            if (combo().Tag() == "2")
                combo().setTag("1");
        } catch (const Error& e) {
            showError(e);
        }
        notifyChanged();
    };
    combo().onKeyDown = [this](int& keyCode, int) {
        // Set before the focus moves on, so that leaving the column resets it.
        combo().setTag("2");
        if (keyCode == key::Return)
            form().SendKeys("{Tab}");
    };
    combo().onGotFocus = [this] {
        try {
            if (combo().Tag().empty())
                form().SendKeys("%{Down}");
        } catch (const Error& e) {
            showError(e);
        }
        notifyFocus();
    };
    combo().onLostFocus = [this] { combo().setTag(""); };
}

void ColumnCode::Initialize()
{
    if (!userMode())
        label().setCaption("Coded");
}

void ColumnCode::setDirFldCode(const Variant& v)
{
    dirFldCode_ = v;
    PropertyChanged("DirFldCode");
}

const PropertySchema& ColumnCode::Schema()
{
    static const PropertySchema schema = directorySchema(SchemaOf<ColumnCode>().variant(
        "DirFldCode", "", "The directory field holding the code the record stores", &ColumnCode::dirFldCode_,
        &ColumnCode::setDirFldCode));
    return schema;
}

std::string ColumnCode::directoryFields() const { return bracketed(dirFldString_) + ", " + bracketed(dirFldCode_); }

void ColumnCode::fillList(RowReader& rows)
{
    // Rows without a string or with a code that is no number are skipped silently. A row whose
    // code does not fit 32 bits is skipped too, and the first such failure is reported once
    // the other rows are in the list, so one bad row never empties it.
    std::optional<Error> failure;
    while (rows.next()) {
        try {
            const Variant text = rows.value(0);
            const auto code = codeOf(rows.value(1));
            if (!text.isNull() && code)
                AddCodeItem(*code, text.toString());
        } catch (const Error& e) {
            if (!failure)
                failure = e;
        }
    }
    if (failure)
        throw *failure;
}

void ColumnCode::AddCodeItem(double code, const std::string& text)
{
    // Converted first, so that a code out of range leaves no entry without its code.
    const std::int32_t data = Variant(code).toInt32();
    combo().AddItem(text);
    combo().setItemData(combo().NewIndex(), data);
    indexedCount_ = -1;
}

std::string ColumnCode::CodeToString(const Variant& value, bool select)
{
    const double number = leadingNumber(NullToEmpty(value));
    const int found = indexOfCode(number);
    const std::string result = found >= 0 ? combo().List(found) : std::string(Unknown);
    if (select) {
        const std::string saved = combo().Tag();
        combo().setTag("2");
        try {
            combo().setListIndex(found);
        } catch (...) {
            combo().setTag(saved);
            throw;
        }
        combo().setTag(saved);
    }
    return result;
}

int ColumnCode::indexOfCode(double number)
{
    // Item data are 32-bit integers: a fraction or a number beyond them matches no entry.
    if (!(number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())
        || number != std::floor(number))
        return -1;
    const auto code = static_cast<std::int32_t>(number);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int n = combo().ListCount();
        if (indexedCount_ != n) {
            // The first entry in list order wins, as a search from the top finds it.
            codeIndex_.clear();
            codeIndex_.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                codeIndex_.try_emplace(combo().ItemData(i), i);
            indexedCount_ = n;
        }
        const auto it = codeIndex_.find(code);
        if (it == codeIndex_.end())
            return -1;
        if (it->second < n && combo().ItemData(it->second) == code)
            return it->second;
        indexedCount_ = -1; // the list changed under the map: build it again
    }
    return -1;
}

void ColumnCode::refreshValue() { setShownText(CodeToString(fieldValue(), true)); }

std::string ColumnCode::browseText() { return CodeToString(fieldValue(), false); }

void ColumnCode::saveValue()
{
    // Without a selected entry the field keeps what the record buffer holds.
    const int i = combo().ListIndex();
    if (i >= 0)
        field().setValue(Variant(static_cast<int>(combo().ItemData(i))));
}

void ColumnCode::QVClear()
{
    label().setCaption("");
    clearing_ = true;
    try {
        combo().setListIndex(-1);
    } catch (...) {
        clearing_ = false;
        throw;
    }
    clearing_ = false;
    takeAsShown();
}

std::string ColumnCode::changeToken() const
{
    // The code of the selected entry is what QVSave stores; none selected stores nothing.
    const int i = combo().ListIndex();
    return i >= 0 ? std::to_string(combo().ItemData(i)) : std::string();
}

Variant ColumnCode::DataValue()
{
    if (!userMode())
        return Variant(label().Caption());
    const int i = combo().ListIndex();
    return i >= 0 ? Variant(static_cast<int>(combo().ItemData(i))) : Variant();
}

void ColumnCode::setDataValue(const Variant& v)
{
    if (userMode())
        return;
    label().setCaption(NullToEmpty(v));
}

} // namespace qvkm
