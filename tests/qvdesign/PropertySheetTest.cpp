// The property list: every persisted property of each kind written as text through the
// control's accessor, shown again as text and saved in the control's bag; the extender's
// properties through the document; texts that are no value of their type refused.
#include "DesignFixture.h"
#include "support/SqliteFixture.h"

#include "quorvex/host/Font.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/PropertySchema.h"

#include <algorithm>

using namespace qvkm;
using namespace qvkm::test;
using qvkm::PropertyType;

namespace {

// A saved value as "Type:text" ("Font:name, size[, Bold][, Italic]"); "-" when not saved.
std::string saved(const PropertyBag& bag, const std::string& key)
{
    // A key the bag does not hold gives "-". The cases expect this after writes such as
    // ColorInactive "0", EnableErase "True" or BrowseColWidth "0", after which the bag has no
    // entry for that key.
    if (!bag.contains(key))
        return "-";
    const Variant v = bag.ReadProperty(key);
    // Any object value is read as a Font. Its text follows the sheet's "name, size[, Bold][,
    // Italic]" order, so Arial 12 bold and italic gives "Font:Arial, 12, Bold, Italic".
    if (v.isObject()) {
        auto f = v.toObjectAs<Font>();
        std::string t = "Font:" + f->name + ", " + numtext::formatDouble(f->size);
        return t + (f->bold ? ", Bold" : "") + (f->italic ? ", Italic" : "");
    }
    // Other values give their Variant type name and their text. A colour of 255 reads "Long:255",
    // a BrowseColWidth of 20 reads "Integer:20", and a false Boolean reads "Boolean:False".
    return std::string(Variant::typeName(v.type())) + ":" + v.toString();
}

// A fresh bag is filled from the control's state at the moment of the call. The tests call this
// again after each write instead of keeping one bag, so every check sees the latest state.
PropertyBag bagOf(Extender& e)
{
    PropertyBag bag;
    e.object().WriteProperties(bag);
    return bag;
}

// The sheet lists these extender properties first, in this order, before the properties of any
// kind.
const std::vector<std::string> kExtenderNames = {"Name", "Index", "TabIndex", "Left", "Top", "Width", "Height"};

// One step of a case: the text given to setText, the text the sheet must show afterwards, and the
// bag entry in saved()'s form.
struct Write {
    const char* property;
    std::string text;
    std::string shown; // as the sheet shows it afterwards
    std::string saved; // in the control's bag afterwards (see saved())
};
// The kind is both the place() argument and the test's name; persisted must match the sheet's
// listing exactly.
struct SheetCase {
    const char* kind;
    std::vector<std::string> persisted; // the kind's properties, in the order it saves them
    std::vector<Write> writes;
};
void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.kind; }

class SheetRoundTrip : public DesignFixture, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(SheetRoundTrip, TextGoesThroughTheAccessorComesBackAsTextAndIsSaved)
{
    const auto& c = GetParam();
    // One control of the case's kind is placed, and its sheet serves every write and check below.
    Extender& e = doc.place(c.kind, 0, 0);
    auto sheet = doc.sheet(e);

    // The listing must be exactly kExtenderNames followed by the kind's persisted names. A
    // property added to a kind therefore fails here until its case lists it.
    std::vector<std::string> names;
    for (const auto& p : sheet.properties())
        names.push_back(p.name);
    std::vector<std::string> expected = kExtenderNames;
    expected.insert(expected.end(), c.persisted.begin(), c.persisted.end());
    EXPECT_EQ(names, expected);

    // Each write is checked on the sheet, which normalises the text ("&h80000005" shows as
    // "&H80000005&", " FALSE " as "False"), and then on a bag rebuilt after that write.
    for (const auto& w : c.writes) {
        // One property may be written several times in a case (ColorInactive, EnableErase, Font),
        // so the trace names both the property and the text.
        SCOPED_TRACE(std::string(w.property) + " = '" + w.text + "'");
        sheet.setText(w.property, w.text);
        EXPECT_EQ(sheet.text(w.property), w.shown);
        EXPECT_EQ(saved(bagOf(e), w.property), w.saved);
    }

    // The bag lists the kind's keys in the sheet's order, and nothing else.
    std::vector<std::string> keys;
    // The bag's keys are kept in the bag's own order.
    const PropertyBag bag = bagOf(e);
    for (const auto& [key, value] : bag.entries())
        keys.push_back(key);
    // Filtering persisted by the keys that are present keeps the sheet's order. Equality then
    // fails if the bag holds any key outside persisted, such as an extender name, or the same keys
    // in another order.
    std::vector<std::string> inSheetOrder;
    for (const auto& p : c.persisted)
        if (std::find(keys.begin(), keys.end(), p) != keys.end())
            inSheetOrder.push_back(p);
    EXPECT_EQ(keys, inSheetOrder);

    // A control restored from that bag shows the same texts.
    doc.copy({&e});
    // at(0) throws std::out_of_range if paste returns nothing.
    auto copy = doc.sheet(*doc.paste().at(0));
    for (const auto& p : c.persisted)
        EXPECT_EQ(copy.text(p), sheet.text(p)) << p;
}

// Each kind is its own test, named by its kind through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, SheetRoundTrip,
    ::testing::Values(
        SheetCase{
            "Table",
            {"ColorActive", "ColorInactive", "Connect", "DatabaseName", "RecordSource", "EnableAdd", "EnableEdit",
             "EnableDel", "EnableRecall", "EnableErase", "ControlBar", "Font"},
            {
                {"ColorActive", "&H000000FF&", "&H000000FF&", "Long:255"},
                {"ColorInactive", "&h80000005", "&H80000005&", "Long:-2147483643"},
                {"ColorInactive", "0", "&H00000000&", "-"},
                {"Connect", "dBASE III;", "dBASE III;", "String:dBASE III;"},
                {"DatabaseName", "clients.db", "clients.db", "String:clients.db"},
                {"RecordSource", "SELECT * FROM Clients", "SELECT * FROM Clients", "String:SELECT * FROM Clients"},
                {"EnableAdd", "False", "False", "Boolean:False"},
                {"EnableEdit", "false", "False", "Boolean:False"},
                {"EnableDel", " FALSE ", "False", "Boolean:False"},
                {"EnableRecall", "False", "False", "Boolean:False"},
                {"EnableErase", "False", "False", "Boolean:False"},
                {"EnableErase", "True", "True", "-"},
                {"ControlBar", "Bar1", "Bar1", "String:Bar1"},
                {"Font", "Courier New, 9.75", "Courier New, 9.75", "Font:Courier New, 9.75"},
                {"Font", " Arial ,12, italic, Bold", "Arial, 12, Bold, Italic", "Font:Arial, 12, Bold, Italic"},
            }},
        SheetCase{"ControlBar",
                  {"VerticalOrientation", "CloseVisible"},
                  {
                      {"VerticalOrientation", "False", "False", "Boolean:False"},
                      {"CloseVisible", "True", "True", "Boolean:True"},
                      {"CloseVisible", "False", "False", "-"},
                  }},
        SheetCase{
            "ColumnEdit",
            {"KeyColumn", "DataTable", "Browsed", "DataField", "BrowseColWidth", "Font", "ForeColor", "BackColor"},
            {
                {"KeyColumn", "True", "True", "Boolean:True"},
                {"DataTable", "Table1", "Table1", "String:Table1"},
                {"Browsed", "True", "True", "Boolean:True"},
                {"DataField", "Name", "Name", "String:Name"},
                {"BrowseColWidth", "20", "20", "Integer:20"},
                {"BrowseColWidth", "32767", "32767", "Integer:32767"},
                {"Font", "Times New Roman, 10.5, Italic", "Times New Roman, 10.5, Italic",
                 "Font:Times New Roman, 10.5, Italic"},
                {"ForeColor", "&HFF&", "&H000000FF&", "Long:255"},
                {"BackColor", "16777215", "&H00FFFFFF&", "Long:16777215"},
            }},
        SheetCase{"ColumnNoEdit",
                  {"DataTable", "Browsed", "DataField", "BrowseColWidth", "Font", "ForeColor", "BackColor"},
                  {
                      {"DataField", "City", "City", "String:City"},
                      {"BrowseColWidth", "0", "0", "-"},
                      {"BackColor", "&H8000000F&", "&H8000000F&", "Long:-2147483633"},
                  }},
        SheetCase{"ColumnAutoID",
                  {"DataTable", "Browsed", "DataField", "BrowseColWidth", "Font", "ForeColor", "BackColor"},
                  {
                      {"DataField", "ID", "ID", "String:ID"},
                      {"Browsed", "True", "True", "Boolean:True"},
                  }},
        SheetCase{"ColumnSelect",
                  {"DirDataBase", "DirTable", "DirFldString", "DataTable", "Browsed", "DataField", "BrowseColWidth",
                   "Font", "ForeColor", "BackColor"},
                  {
                      {"DirDataBase", "dir.db", "dir.db", "String:dir.db"},
                      {"DirTable", "Cities", "Cities", "String:Cities"},
                      {"DirFldString", "City", "City", "String:City"},
                      {"DirTable", "", "", "-"},
                  }},
        SheetCase{"ColumnCode",
                  {"DirDataBase", "DirTable", "DirFldCode", "DirFldString", "DataTable", "Browsed", "DataField",
                   "BrowseColWidth", "Font", "ForeColor", "BackColor"},
                  {
                      {"DirTable", "Kinds", "Kinds", "String:Kinds"},
                      {"DirFldCode", "Code", "Code", "String:Code"},
                      {"DirFldString", "Kind", "Kind", "String:Kind"},
                  }},
        SheetCase{"Label", {"Caption"}, {{"Caption", "Name:", "Name:", "String:Name:"}, {"Caption", "", "", "-"}}},
        SheetCase{"CommandButton", {"Caption"}, {{"Caption", "&Help", "&Help", "String:&Help"}}},
        SheetCase{"TextBox", {"Text"}, {{"Text", "hello", "hello", "String:hello"}}},
        SheetCase{"CheckBox",
                  {"Caption", "Value"},
                  {
                      {"Caption", "Active", "Active", "String:Active"},
                      {"Value", "2", "2", "Long:2"},
                      {"Value", "0", "0", "-"},
                  }}),
    [](const auto& info) { return std::string(info.param.kind); });

// Driven by each kind's schema, so a property added to a kind is covered here at once: a value
// other than the default, given through the property's setter, is saved under its name and
// comes back in a control restored from the saved bag. The factory gives the same schema as
// the control, so the loader resolves the paths the designer shows.
class EverySchemaProperty : public DesignFixture, public ::testing::WithParamInterface<std::string> {};

// The Boolean sample is the opposite of the spec's default, and a missing default counts as false,
// so the sample is then true. Text and Variant give "Sample", Integer 2, Color 0x123456, and Font
// Arial 12 bold. Any type not listed yields an empty Variant.
Variant sampleFor(const PropertySpec& p)
{
    switch (p.type) {
    case PropertyType::Text:
    case PropertyType::Variant: return Variant("Sample");
    case PropertyType::Boolean: return Variant(!(p.defaultValue && p.defaultValue->toBool()));
    case PropertyType::Integer: return Variant(2);
    case PropertyType::Color: return Variant(0x123456);
    case PropertyType::Font: return Variant(ObjectPtr(std::make_shared<Font>("Arial", 12.0, true, false)));
    }
    return Variant();
}

// Values are compared as text so that Font objects are compared by content, not by pointer. A font
// shows as name, size and " bold", so the sample reads "Arial 12 bold"; italic is not part of the
// text.
std::string shown(const PropertySpec& p, const Variant& v)
{
    if (p.type != PropertyType::Font)
        return v.toString();
    const auto f = v.toObjectAs<Font>();
    return f->name + " " + numtext::formatDouble(f->size) + (f->bold ? " bold" : "");
}

// For each property, the value goes through the spec's own setter and getter, not through the
// sheet. The copy is made after each property is set, so later copies also carry the earlier
// samples.
TEST_P(EverySchemaProperty, IsSavedUnderItsNameAndRestored)
{
    Extender& e = doc.place(GetParam(), 0, 0);
    // The test stops if the kind has no schema, since the loop below needs one.
    const PropertySchema* schema = e.object().propertySchema();
    ASSERT_NE(schema, nullptr);
    // This compares pointers: the factory must hand out the very same schema object as the
    // control.
    EXPECT_EQ(factory.schema(GetParam()), schema);
    for (const PropertySpec& p : schema->properties()) {
        SCOPED_TRACE(p.name);
        const Variant sample = sampleFor(p);
        p.set(e.object(), sample);
        // The getter must return what the setter was given.
        EXPECT_EQ(shown(p, p.get(e.object())), shown(p, sample));
        // The bag is rebuilt after the set, so the property's name must appear as soon as the
        // sample is set.
        EXPECT_TRUE(bagOf(e).contains(p.name));
        // The sheet's entry for each schema property must carry the schema's type. find is
        // dereferenced, so the sheet must list the name.
        EXPECT_EQ(doc.sheet(e).find(p.name)->type, p.type);
        doc.copy({&e});
        Extender& copy = *doc.paste().at(0);
        EXPECT_EQ(shown(p, p.get(copy.object())), shown(p, sample));
    }
}

// These are the same eleven kinds as the SheetRoundTrip cases.
INSTANTIATE_TEST_SUITE_P(Kinds, EverySchemaProperty,
                         ::testing::Values("Table", "ControlBar", "ColumnEdit", "ColumnNoEdit", "ColumnAutoID",
                                           "ColumnSelect", "ColumnCode", "CommandButton", "Label", "TextBox",
                                           "CheckBox"));

// Descriptions are compared as exact strings, so any change to their wording in the schema fails
// here.
TEST_F(DesignFixture, TheTablesDescriptionsAndTypesAreTheOnesItsDevelopersKnow)
{
    auto sheet = doc.sheet(doc.place("Table", 0, 0));
    EXPECT_EQ(sheet.find("ColorActive")->description, "Returns/sets color of active borwser");
    EXPECT_EQ(sheet.find("ColorActive")->type, PropertyType::Color);
    EXPECT_EQ(sheet.find("EnableErase")->description,
              "Sets if it possible to erase all records marked 'deleted' in the table");
    EXPECT_EQ(sheet.find("EnableErase")->type, PropertyType::Boolean);
    EXPECT_EQ(
        sheet.find("Connect")->description,
        "Indicates the source of an open database, a database used in a pass-through query, or an attached table.");
    // ControlBar is listed with an empty description.
    EXPECT_EQ(sheet.find("ControlBar")->description, "");
    EXPECT_EQ(sheet.find("Font")->type, PropertyType::Font);
    // find gives nullptr for a name the sheet does not list.
    EXPECT_EQ(sheet.find("Nope"), nullptr);
}

TEST_F(DesignFixture, TheExtendersPropertiesGoThroughTheDocumentsRules)
{
    // This first Label is the form's item 0. When the second Label is given TabIndex 0, the first
    // one can be seen moved to 1.
    doc.place("Label", 0, 0);
    Extender& e = doc.place("Label", 0, 0);
    auto sheet = doc.sheet(e);
    sheet.setText("Name", "Title");
    // A text Index makes the control an array member and shows as written.
    sheet.setText("Index", "2");
    EXPECT_EQ(e.Name(), "Title");
    EXPECT_EQ(sheet.text("Index"), "2");
    // A blank Index takes the control out of its array, and the sheet then shows an empty text.
    sheet.setText("Index", " ");
    EXPECT_FALSE(e.isArrayMember());
    EXPECT_EQ(sheet.text("Index"), "");
    sheet.setText("TabIndex", "0");
    EXPECT_EQ(doc.form().item(0).TabIndex(), 1);
    sheet.setText("Left", "480");
    sheet.setText("Top", "-120");
    sheet.setText("Width", "60");
    sheet.setText("Height", "600");
    // The expected texts show the document's rules: a negative Top is kept, while a Width of 60
    // comes back as 120.
    EXPECT_EQ((std::vector<std::string>{sheet.text("TabIndex"), sheet.text("Left"), sheet.text("Top"),
                                        sheet.text("Width"), sheet.text("Height")}),
              (std::vector<std::string>{"0", "480", "-120", "120", "600"}));

    // A ControlBar's size stays its own through the sheet too.
    Extender& bar = doc.place("ControlBar", 0, 0);
    // A Width of 5000 on a ControlBar comes back as 1200.
    doc.sheet(bar).setText("Width", "5000");
    EXPECT_EQ(doc.sheet(bar).text("Width"), "1200");
}

// name is the test's name; error is the Error number that setText must throw.
struct BadText {
    const char* name;
    const char* kind;
    const char* property;
    std::string text;
    int error;
};
void PrintTo(const BadText& c, std::ostream* os) { *os << c.name; }

class SheetRefusals : public DesignFixture, public ::testing::WithParamInterface<BadText> {
protected:
    // The document is saved here, so that dirty() starts out false.
    ScratchDir dir;
};

TEST_P(SheetRefusals, LeaveTheValueAndTheDocumentAsTheyWere)
{
    const auto& c = GetParam();
    // The CommandButton's NameTaken case needs "Label1" to be in use.
    doc.place("Label", 0, 0); // Label1, a name to collide with
    Extender& e = doc.place(c.kind, 0, 0);
    auto sheet = doc.sheet(e);
    // Saving and then resetting the notices means that dirty() and the change count measure only
    // the refused write.
    doc.saveAs(dir.file("form.json"));
    resetNotices();
    // UnlistedProperty and PropertyOfAnotherKind name properties the sheet does not have, so no
    // text is read for them, before or after.
    const bool listed = sheet.find(c.property) != nullptr;
    const std::string before = listed ? sheet.text(c.property) : "";
    // Only the number of bag entries is compared, not their values.
    const auto bagBefore = bagOf(e).entries().size();

    try {
        // setText must throw an Error. Reaching the next line counts as a failure.
        sheet.setText(c.property, c.text);
        ADD_FAILURE() << "not refused";
    } catch (const Error& err) {
        EXPECT_EQ(err.number(), c.error) << err.description();
    }
    // A listed property must keep the text it showed before the refused write.
    if (listed) {
        EXPECT_EQ(sheet.text(c.property), before);
    }
    EXPECT_EQ(bagOf(e).entries().size(), bagBefore);
    EXPECT_FALSE(doc.dirty());
    EXPECT_EQ(changes, 0);
}

// Texts too large for their type (Past32Bits, Past64Bits, Past16Bits) expect 6; unknown properties
// expect 5; other malformed texts expect 380.
INSTANTIATE_TEST_SUITE_P(Cases, SheetRefusals,
                         ::testing::Values(BadText{"BooleanYes", "Table", "EnableAdd", "Yes", 380},
                                           BadText{"BooleanEmpty", "Table", "EnableAdd", "", 380},
                                           BadText{"BooleanNumber", "ControlBar", "CloseVisible", "-1", 380},
                                           BadText{"ColourNotHex", "Table", "ColorActive", "&HGG&", 380},
                                           BadText{"ColourWord", "Table", "ColorActive", "red", 380},
                                           BadText{"ColourHexEmpty", "Table", "ColorActive", "&H&", 380},
                                           BadText{"ColourPast32Bits", "Table", "ColorActive", "&H123456789&", 6},
                                           BadText{"ColourNumberPast32Bits", "ColumnEdit", "ForeColor", "4294967296",
                                                   6},
                                           BadText{"FontEmpty", "Table", "Font", "", 380},
                                           BadText{"FontWithoutName", "Table", "Font", " , 10", 380},
                                           BadText{"FontWithoutSize", "Table", "Font", "Arial", 380},
                                           BadText{"FontSizeZero", "Table", "Font", "Arial, 0", 380},
                                           BadText{"FontSizeNegative", "ColumnEdit", "Font", "Arial, -3", 380},
                                           BadText{"FontSizeWord", "ColumnEdit", "Font", "Arial, ten", 380},
                                           BadText{"FontSizeWithComma", "ColumnEdit", "Font", "Arial, 9,75", 380},
                                           BadText{"FontSizeExponent", "ColumnEdit", "Font", "Arial, 1e1", 380},
                                           BadText{"FontStyleUnknown", "Table", "Font", "Arial, 10, Heavy", 380},
                                           BadText{"IntegerTrailingLetter", "ColumnEdit", "BrowseColWidth", "12x", 380},
                                           BadText{"IntegerEmpty", "ColumnEdit", "BrowseColWidth", "", 380},
                                           BadText{"IntegerFraction", "Label", "TabIndex", "1.5", 380},
                                           BadText{"BrowseWidthPast16Bits", "ColumnEdit", "BrowseColWidth", "40000", 6},
                                           BadText{"WidthPast32Bits", "Label", "Width", "99999999999", 6},
                                           BadText{"WidthPast64Bits", "Label", "Width", "99999999999999999999", 6},
                                           BadText{"NegativeIndex", "Label", "Index", "-1", 380},
                                           BadText{"NameTaken", "CommandButton", "Name", "Label1", 380},
                                           BadText{"CheckBoxValueOutOfRange", "CheckBox", "Value", "3", 380},
                                           BadText{"UnlistedProperty", "Label", "Text", "x", 5},
                                           BadText{"PropertyOfAnotherKind", "Table", "DataField", "x", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
