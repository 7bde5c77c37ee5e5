/*
 * Reads form documents from JSON text into a FormSpec, writes a FormSpec back as indented JSON,
 * and converts between a spec and a live Form. parse wraps parseChecked so that every failure,
 * whether from the JSON library or an Error, leaves as a DocumentError prefixed with the source
 * name. parseChecked checks the format tag, the version, the form size, each control and the
 * orders, and names the JSON path of the first fault. Property values pass through fromJson on
 * reading and toJsonValue on writing, and a font is the only object they allow. build refuses
 * unknown kinds before creating anything, places every control, then loads properties in a second
 * pass; capture and captureControl read geometry and properties back from a Form.
 */
#include "quorvex/host/FormDocument.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/ControlName.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Font.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/PropertySchema.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

namespace qvkm {

using nlohmann::ordered_json;

namespace {

// Builds "source: where: what" and drops the middle part when where is empty, so fail("a.json",
// "controls[0]", "x") throws "a.json: controls[0]: x".
[[noreturn]] void fail(const std::string& source, const std::string& where, const std::string& what)
{
    throw DocumentError(source + ": " + (where.empty() ? "" : where + ": ") + what);
}

// Extends a JSON path for messages: placeOf("controls[2]", "left") gives "controls[2].left", and
// an empty where gives just the key.
std::string placeOf(const std::string& where, const std::string& key)
{
    return where.empty() ? key : where + "." + key;
}

// Converts one property value from JSON into a Variant. Here where is the path that messages name,
// and an object is accepted only as a font.
Variant fromJson(const ordered_json& j, const std::string& source, const std::string& where)
{
    switch (j.type()) {
    case ordered_json::value_t::null: return Variant::null();
    case ordered_json::value_t::boolean: return Variant(j.get<bool>());
    case ordered_json::value_t::string: return Variant(j.get<std::string>());
    // The JSON parser files only negative integers here, and they keep their 64-bit value.
    case ordered_json::value_t::number_integer: {
        const auto v = j.get<std::int64_t>();
        return Variant(v);
    }
    // The parser stores every integer written without a minus sign here. Up to 4294967295 the
    // value becomes a 32-bit int with the same bits, so 4294967295 reads back as -1.
    case ordered_json::value_t::number_unsigned: {
        const auto v = j.get<std::uint64_t>();
        // Colours are 32-bit words; written unsigned (2147483656 for a system colour) they
        // read back as the same bits.
        if (v <= std::numeric_limits<std::uint32_t>::max())
            return Variant(static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))));
        // Beyond 32 bits the magnitude is kept as a double.
        return Variant(static_cast<double>(v));
    }
    case ordered_json::value_t::number_float: return Variant(j.get<double>());
    case ordered_json::value_t::object: {
        if (!j.contains("name") || !j["name"].is_string())
            fail(source, where, "an object value must be a font with a \"name\"");
        auto f = std::make_shared<Font>();
        f->name = j["name"].get<std::string>();
        // A missing size takes the default. A present one must be a number from 1 to 2048, both
        // inclusive.
        auto num = [&](const char* k, double def) {
            if (!j.contains(k))
                return def;
            if (!j[k].is_number())
                fail(source, placeOf(where, k), "a number is expected");
            const double v = j[k].get<double>();
            if (!(v >= 1 && v <= 2048))
                fail(source, placeOf(where, k), "a font size from 1 to 2048 is expected");
            return v;
        };
        // A missing flag reads false, and anything other than a JSON boolean is refused, so 0 or
        // "true" fail.
        auto flag = [&](const char* k) {
            if (!j.contains(k))
                return false;
            if (!j[k].is_boolean())
                fail(source, placeOf(where, k), "true or false is expected");
            return j[k].get<bool>();
        };
        f->size = num("size", 8.25);
        f->bold = flag("bold");
        f->italic = flag("italic");
        f->underline = flag("underline");
        f->strikethrough = flag("strikethrough");
        return Variant(ObjectPtr(f));
    }
    // Arrays, and any other JSON type, are refused here.
    default: fail(source, where, "a property value must be text, a number, true/false, null or a font");
    }
}

// Writes a Variant in the shape fromJson reads. Empty and Null both become null, so an Empty value
// reads back as Null. A non-font object raises an Error, not a DocumentError.
ordered_json toJsonValue(const Variant& v)
{
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return nullptr;
    case VarType::Boolean: return v.toBool();
    case VarType::Byte:
    case VarType::Integer:
    // Byte, Integer and Long are written through toInt32.
    case VarType::Long: return v.toInt32();
    case VarType::LongLong: return v.toInt64();
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: return v.toDouble();
    case VarType::Date:
    // A Date is written as its text, so it reads back as a String.
    case VarType::String: return v.toString();
    case VarType::Object: {
        auto f = std::dynamic_pointer_cast<Font>(v.toObject());
        if (!f)
            raise(err::TypeMismatch, "Only fonts can be stored as objects in a form document");
        ordered_json j;
        j["name"] = f->name;
        j["size"] = f->size;
        j["bold"] = f->bold;
        j["italic"] = f->italic;
        // Underline and strikethrough appear only when set, and bold and italic always do;
        // fromJson reads a missing flag as false, so both shapes load the same way.
        if (f->underline)
            j["underline"] = true;
        if (f->strikethrough)
            j["strikethrough"] = true;
        return j;
    }
    }
    // Reached only for a type that none of the cases above lists.
    return nullptr;
}

// Geometry beyond this many twips (dozens of screens) is no form's; the bound keeps every sum
// of a position and a size far from the int range, and the rows a list lays out countable.
constexpr std::int64_t GeometryLimit = 1'000'000;

// Reads an integer field in [low, high], or returns def when the key is absent. Values outside the
// range are clamped to one past the bound before the check, so the message still names the range.
// For example, 3e9 with high 1000000 becomes 1000001 and is refused.
int intField(const ordered_json& c, const char* key, int def, const std::string& source,
             const std::string& where, std::int64_t low = -GeometryLimit, std::int64_t high = GeometryLimit)
{
    if (!c.contains(key))
        return def;
    const auto& v = c[key];
    const std::string place = placeOf(where, key);
    std::int64_t n = 0;
    if (v.is_number_integer()) {
        // Unsigned beyond the signed range reads as a huge value, refused below.
        n = v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(high)
                ? high + 1
                : v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        // Tools that write every number as a double (100.0) are read; a fraction is not.
        const double d = v.get<double>();
        if (d != std::floor(d))
            fail(source, place, "a whole number is expected");
        // Clamping before the cast keeps the conversion from double to int64 in range.
        n = d < static_cast<double>(low) ? low - 1 : d > static_cast<double>(high) ? high + 1 : static_cast<std::int64_t>(d);
    } else {
        fail(source, place, "a number is expected");
    }
    if (n < low || n > high)
        fail(source, place, "a number from " + std::to_string(low) + " to " + std::to_string(high) + " is expected");
    // Every bound passed in lies within int, so this narrowing cannot lose bits.
    return static_cast<int>(n);
}

} // namespace

// The public entry. It turns every failure into a DocumentError that begins with the source name.
FormSpec FormDocument::parse(const std::string& text, const std::string& source, const ControlFactory* factory)
{
    try {
        return parseChecked(text, source, factory);
    } catch (const DocumentError&) {
        // A DocumentError already carries its source and place, so it is rethrown as it is rather
        // than wrapped again.
        throw;
    } catch (const ordered_json::exception& e) {
        // Every fault is checked for by name above; this is the net under them, so that no
        // reader of a document ever stops on a fault of the document.
        fail(source, "", std::string("the document cannot be read (") + e.what() + ")");
    } catch (const Error& e) {
        // An Error raised while the document is read is reported with its description, under the
        // source name.
        fail(source, "", "the document cannot be read (" + e.description() + ")");
    }
}

FormSpec FormDocument::parseChecked(const std::string& text, const std::string& source, const ControlFactory* factory)
{
    ordered_json doc;
    try {
        doc = ordered_json::parse(text);
    } catch (const ordered_json::exception& e) {
        // Syntax, a number beyond the double range (1e999), text that is not UTF-8.
        fail(source, "", std::string("not valid JSON (") + e.what() + ")");
    }
    if (!doc.is_object())
        fail(source, "", "the document must be a JSON object");
    if (!doc.contains("format") || !doc["format"].is_string() || doc["format"].get<std::string>() != "qvkm-form")
        fail(source, "format", "\"qvkm-form\" is expected (\"format\" must be \"qvkm-form\")");
    // The version must be the integer 1. A float such as 1.0 fails is_number_integer and is
    // refused.
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<std::int64_t>() != 1)
        fail(source, "version", "1 is expected (\"version\" must be 1)");

    FormSpec spec;
    if (doc.contains("caption")) {
        if (!doc["caption"].is_string())
            fail(source, "caption", "a text is expected");
        spec.caption = doc["caption"].get<std::string>();
    }
    // Form width and height must be at least 0 and keep FormSpec's defaults (9600 by 6000) when
    // absent.
    spec.width = intField(doc, "width", spec.width, source, "", 0);
    spec.height = intField(doc, "height", spec.height, source, "", 0);
    if (!doc.contains("controls") || !doc["controls"].is_array())
        fail(source, "controls", "a list is expected (\"controls\" must be a list)");

    // The key pairs name with index, so array members may share a name with distinct indices. Two
    // plain controls (index -1) with one name collide, but a plain "x" and an array member "x"
    // with index 0 do not.
    std::set<std::pair<std::string, int>> seen;
    int i = 0;
    for (const auto& c : doc["controls"]) {
        // i counts every element, bad ones included, so messages read like "controls[3].kind".
        const std::string where = "controls[" + std::to_string(i++) + "]";
        if (!c.is_object())
            fail(source, where, "a control must be a JSON object");
        ControlSpec cs;
        if (!c.contains("kind") || !c["kind"].is_string())
            fail(source, where + ".kind", "the kind of control is expected as a text");
        cs.kind = c["kind"].get<std::string>();
        // Without a factory, kinds go unchecked here and are checked only in build.
        if (factory && !factory->knows(cs.kind))
            fail(source, where, "unknown control kind '" + cs.kind + "'");
        if (!c.contains("name") || !c["name"].is_string() || !isValidControlName(c["name"].get<std::string>()))
            fail(source, where + ".name", "\"name\" must be a valid control name: " + controlNameRule());
        cs.name = c["name"].get<std::string>();
        // An absent index stays -1, meaning the control is not an array member. Present indexes
        // must lie from 0 to 32767.
        cs.index = intField(c, "index", -1, source, where, 0, 32767);
        if (!seen.insert({cs.name, cs.index}).second)
            fail(source, where, "the name " + ControlTitle(cs.name, cs.index) + " is used twice");
        // A tabIndex of -1 is accepted as well as 0 to 32767.
        cs.tabIndex = intField(c, "tabIndex", -1, source, where, -1, 32767);
        cs.left = intField(c, "left", 0, source, where);
        cs.top = intField(c, "top", 0, source, where);
        // Control width and height default to ControlSpec's 1200 by 375 and may not be negative.
        cs.width = intField(c, "width", cs.width, source, where, 0);
        cs.height = intField(c, "height", cs.height, source, where, 0);
        if (c.contains("properties")) {
            if (!c["properties"].is_object())
                fail(source, where + ".properties", "a JSON object is expected");
            // ordered_json keeps the keys in document order, so properties are written into the
            // bag in that order.
            for (const auto& [key, value] : c["properties"].items())
                cs.properties.WriteProperty(key, fromJson(value, source, where + ".properties." + key));
        }
        spec.controls.push_back(std::move(cs));
    }

    // Orders are optional. Each Table maps to a list of two-text pairs, and the Tables stay in
    // document order.
    if (doc.contains("orders")) {
        if (!doc["orders"].is_object())
            fail(source, "orders", "must be a JSON object of Table names");
        for (const auto& [table, list] : doc["orders"].items()) {
            const std::string where = "orders." + table;
            if (!list.is_array())
                fail(source, where, "must be a list of [mnemonic, criterion] pairs");
            OrderList orders;
            for (const auto& pair : list) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                    fail(source, where, "each order must be a pair of texts [mnemonic, criterion]");
                orders.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
            spec.orders.emplace_back(table, std::move(orders));
        }
    }
    return spec;
}

// Reads the file in binary so the bytes reach the JSON parser unchanged. The path doubles as the
// source name in messages.
FormSpec FormDocument::load(const std::string& path, const ControlFactory* factory)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DocumentError(path + ": cannot be opened");
    std::ostringstream buf;
    buf << in.rdbuf();
    FormSpec spec = parse(buf.str(), path, factory);
    // folder is set only after a successful parse. It is made absolute against the working
    // directory at load time.
    spec.folder = std::filesystem::absolute(std::filesystem::path(path)).parent_path().string();
    return spec;
}

// Always writes caption, size, tabIndex and a properties object, even an empty one.
std::string FormDocument::toJson(const FormSpec& spec)
{
    ordered_json doc;
    doc["format"] = "qvkm-form";
    doc["version"] = 1;
    doc["caption"] = spec.caption;
    doc["width"] = spec.width;
    doc["height"] = spec.height;
    doc["controls"] = ordered_json::array();
    for (const auto& c : spec.controls) {
        ordered_json j;
        j["kind"] = c.kind;
        j["name"] = c.name;
        // Index is written only for array members, so parse gives -1 back for the rest.
        if (c.index >= 0)
            j["index"] = c.index;
        j["tabIndex"] = c.tabIndex;
        j["left"] = c.left;
        j["top"] = c.top;
        j["width"] = c.width;
        j["height"] = c.height;
        ordered_json props = ordered_json::object();
        for (const auto& [key, value] : c.properties.entries())
            props[key] = toJsonValue(value);
        j["properties"] = props;
        doc["controls"].push_back(j);
    }
    // Orders are left out when there are none, which parse reads as an empty list.
    if (!spec.orders.empty()) {
        ordered_json orders = ordered_json::object();
        for (const auto& [table, list] : spec.orders) {
            ordered_json l = ordered_json::array();
            for (const auto& [m, crit] : list)
                l.push_back({m, crit});
            orders[table] = l;
        }
        doc["orders"] = orders;
    }
    // Indents by two spaces and ends with a newline.
    return doc.dump(2) + "\n";
}

void FormDocument::save(const FormSpec& spec, const std::string& path)
{
    const std::string text = toJson(spec);
    // Write beside the target and rename, so that a failed save never leaves half a document.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw DocumentError(path + ": cannot be written");
        out << text;
        // A failed flush counts as a failed write and throws before the rename is tried.
        if (!out.flush())
            throw DocumentError(path + ": cannot be written");
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing file at path with the finished temporary file.
    std::filesystem::rename(tmp, path, ec);
    if (ec)
        throw DocumentError(path + ": cannot be written (" + ec.message() + ")");
}

// prefix is empty when no source name is given, so messages then start with the fault itself.
std::unique_ptr<Form> FormDocument::build(const FormSpec& spec, const ControlFactory& factory, bool userMode,
                                          const std::string& sourceName)
{
    const std::string prefix = sourceName.empty() ? std::string() : sourceName + ": ";
    for (const auto& c : spec.controls) // refuse before anything is made
        if (!factory.knows(c.kind))
            throw DocumentError(prefix + "unknown control kind '" + c.kind + "'");
    auto form = std::make_unique<Form>();
    form->setCaption(spec.caption);
    form->setSize(spec.width, spec.height);
    // User mode is set on the form before any control is added.
    form->setUserMode(userMode);
    std::vector<Extender*> placed;
    for (const auto& c : spec.controls) {
        Extender& e = form->add(factory.create(c.kind), c.name, c.index, c.tabIndex);
        e.Move(c.left, c.top, c.width, c.height);
        placed.push_back(&e);
    }
    // Properties load only after every control is placed, in the same order, so placed[i] matches
    // spec.controls[i].
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // The bag is copied because loadControl takes a mutable pointer and the spec is const.
        PropertyBag bag = spec.controls[i].properties;
        try {
            form->loadControl(*placed[i], &bag);
        } catch (const Error& e) {
            const Extender& x = *placed[i];
            // Non-members get index -1 so the title shows the bare name.
            const std::string title = ControlTitle(x.Name(), x.isArrayMember() ? x.Index() : -1);
            // The Error is rewrapped as a DocumentError carrying the control's position, its
            // title, the error number and the description.
            throw DocumentError(prefix + "controls[" + std::to_string(i) + "] (" + title +
                                "): its properties were refused: error " + std::to_string(e.number()) + ": " +
                                e.description());
        }
    }
    return form;
}

// Copies kind, name, index (-1 outside an array), tab index, geometry and the properties the
// control writes into a fresh bag.
ControlSpec FormDocument::captureControl(Extender& e)
{
    ControlSpec c;
    c.kind = e.object().kind();
    c.name = e.Name();
    c.index = e.isArrayMember() ? e.Index() : -1;
    c.tabIndex = e.TabIndex();
    c.left = e.Left();
    c.top = e.Top();
    c.width = e.Width();
    c.height = e.Height();
    e.object().WriteProperties(c.properties);
    // Colours are stored as a person reads them ("&H80000005&"), not as 32-bit numbers.
    if (const PropertySchema* schema = e.object().propertySchema())
        for (const PropertySpec& p : schema->properties()) {
            // Only properties that the schema types as Color, and that the control actually wrote,
            // are rewritten.
            if (p.type != PropertyType::Color || !c.properties.contains(p.name))
                continue;
            const Variant v = c.properties.ReadProperty(p.name);
            // Text, null and empty values stay as they are. Numbers are replaced by the colorText
            // of their 32-bit value.
            if (!v.isString() && !v.isNull() && !v.isEmpty())
                c.properties.WriteProperty(p.name, Variant(PropertySchema::colorText(v.toInt32())));
        }
    return c;
}

// Captures the controls as item(0) to item(count()-1). The orders are copied from the argument as
// given.
FormSpec FormDocument::capture(Form& form, const std::vector<std::pair<std::string, OrderList>>& orders)
{
    FormSpec spec;
    spec.caption = form.Caption();
    spec.width = form.Width();
    spec.height = form.Height();
    for (int i = 0; i < form.count(); ++i)
        spec.controls.push_back(captureControl(form.item(i)));
    spec.orders = orders;
    return spec;
}

} // namespace qvkm
