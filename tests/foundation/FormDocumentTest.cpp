/*
 * Tests FormDocument, the JSON form format, and the default rule of PropertyBag. parse turns a
 * text into a FormSpec, naming the file in any error, and build makes a Form from it through a
 * ControlFactory. capture turns a Form back into a spec, toJson writes it, and save and load do
 * the same through a file. A capture, toJson, parse and toJson round trip must give the same text
 * again. Broken documents must raise DocumentError with the file name first and the fault's place
 * in the message.
 */
#include "support/FormBuilder.h"

#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/ControlName.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvkm;
using namespace qvkm::test;

namespace {

// A factory for the four kinds kDocument uses. parse takes it to check each control's kind, so an
// unknown kind such as 'Tabel' is refused.
ControlFactory linkFactory()
{
    ControlFactory f;
    f.add("Table", [] { return std::make_unique<Table>(); });
    f.add("ControlBar", [] { return std::make_unique<ControlBar>(); });
    f.add("ColumnEdit", [] { return std::make_unique<ColumnEdit>(); });
    f.add("ColumnCode", [] { return std::make_unique<ColumnCode>(); });
    return f;
}

const char* kDocument = R"J({
  "format": "qvkm-form", "version": 1,
  "caption": "Clients", "width": 9600, "height": 6000,
  "controls": [
    { "kind": "ControlBar", "name": "Bar", "index": 2, "tabIndex": 0,
      "left": 120, "top": 120, "width": 1200, "height": 3975, "properties": {} },
    { "kind": "Table", "name": "Table1", "tabIndex": 1,
      "left": 1500, "top": 120, "width": 6000, "height": 3000,
      "properties": { "ControlBar": "Bar(2)" } },
    { "kind": "ColumnEdit", "name": "ColName", "tabIndex": 2,
      "left": 1500, "top": 3300, "width": 3000, "height": 360,
      "properties": { "DataTable": "Table1", "DataField": "Name", "Browsed": true, "BrowseColWidth": 20 } },
    { "kind": "ColumnCode", "name": "ColCity", "tabIndex": 3,
      "left": 1500, "top": 3700, "width": 3000, "height": 360,
      "properties": { "DataTable": "Table1", "DataField": "Name \u00e9" } }
  ],
  "orders": { "Table1": [ ["By name", "[Name]"], ["By city", "[City], [Name]"] ] }
})J";

TEST(FormDocument, ASavedFormReloadsWithTheSameControlsAndProperties)
{
    HeadlessHost host;
    const ControlFactory factory = linkFactory();
    // The second argument is the name put in front of any error message.
    const FormSpec spec = FormDocument::parse(kDocument, "clients.json", &factory);
    auto form = FormDocument::build(spec, factory);

    ASSERT_EQ(form->count(), 4);
    // Items keep the document's order, and Bar's "index" of 2 becomes its array Index.
    EXPECT_EQ(form->item(0).Index(), 2);
    EXPECT_EQ(control<Table>(form->item(1)).ControlBar(), "Bar(2)");
    auto& name = control<ColumnEdit>(form->item(2));
    EXPECT_EQ(name.DataField(), "Name");
    EXPECT_TRUE(name.Browsed());
    EXPECT_EQ(name.BrowseColWidth(), 20);
    EXPECT_EQ(form->item(3).Left(), 1500);
    EXPECT_EQ(form->item(3).Top(), 3700);

    // capture is handed the parsed spec's orders, so they reach the second document.
    const FormSpec again = FormDocument::capture(*form, spec.orders);
    const std::string json = FormDocument::toJson(again);
    // Defaults are left out of the bags, so the ControlBar's bag is empty.
    EXPECT_TRUE(again.controls[0].properties.empty());
    const FormSpec reread = FormDocument::parse(json, "again.json", &factory);
    // Parsing the written text and writing it again gives the same text, so the format is stable
    // after one round trip.
    EXPECT_EQ(FormDocument::toJson(reread), json);
    ASSERT_EQ(reread.orders.size(), 1u);
    // The first table's second order keeps its expression, commas and brackets included.
    EXPECT_EQ(reread.orders[0].second[1].second, "[City], [Name]");
    EXPECT_EQ(reread.controls[3].properties.ReadProperty("DataField").toString(), "Name \xC3\xA9");

    // Through a file too.
    const auto dir = std::filesystem::temp_directory_path() / "qvkm_formdoc_test";
    // A throwaway folder under the system temp directory, created before the save and removed at
    // the end.
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "clients.json").string();
    FormDocument::save(again, path);
    const FormSpec loaded = FormDocument::load(path, &factory);
    EXPECT_EQ(FormDocument::toJson(loaded), json);
    // load records the directory the file was read from as the spec's folder.
    EXPECT_EQ(loaded.folder, dir.string());
    std::filesystem::remove_all(dir);
}

TEST(FormDocument, UnreadableDocumentsAreRefusedWithTheFileAndTheFault)
{
    const ControlFactory factory = linkFactory();
    struct Case {
        const char* json;
        const char* fault;
    };
    // Each case is a broken document and a fragment its message must contain. 1e999 is too large
    // for a double, so the JSON reader refuses the whole text rather than the field.
    // 18446744073709551615 is 2^64-1, far past any width. An index of -1 falls below the range 0
    // to 32767. The name 'T2345678901234567890123456789012345678901' has 41 characters, one over
    // the limit.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {R"({"format":"other","version":1,"controls":[]})", "\"format\" must be \"qvkm-form\""},
        {R"({"format":"qvkm-form","version":2,"controls":[]})", "\"version\" must be 1"},
        {R"({"format":"qvkm-form","version":1})", "\"controls\" must be a list"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Tabel","name":"T"}]})",
         "controls[0]: unknown control kind 'Tabel'"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"1T"}]})",
         "controls[0].name: \"name\" must be"},
        // The designer's rule: a letter first, at most 40 characters.
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"_T"}]})",
         "controls[0].name: \"name\" must be"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T2345678901234567890123456789012345678901"}]})",
         "at most 40 characters"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T"},{"kind":"Table","name":"T"}]})",
         "controls[1]: the name T is used twice"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","width":"wide"}]})",
         "controls[0].width: a number is expected"},
        // Faults of type and range, each named by its place (none may stop the reader).
        {R"({"format":5,"version":1,"controls":[]})", "format: \"qvkm-form\" is expected"},
        {R"({"format":[],"version":1,"controls":[]})", "format: \"qvkm-form\" is expected"},
        {R"({"format":"qvkm-form","version":"1","controls":[]})", "version: 1 is expected"},
        {R"({"format":"qvkm-form","version":1,"controls":[],"width":1e999})", "not valid JSON"},
        {R"({"format":"qvkm-form","version":1,"caption":7,"controls":[]})", "caption: a text is expected"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T"},{"kind":"Table","name":"U"},{"kind":"Table","name":"V","left":"x"}]})",
         "controls[2].left: a number is expected"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","top":1.5}]})",
         "controls[0].top: a whole number is expected"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","left":1e300}]})",
         "controls[0].left: a number from"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","width":18446744073709551615}]})",
         "controls[0].width: a number from 0"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","height":-1}]})",
         "controls[0].height: a number from 0"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","index":-1}]})",
         "controls[0].index: a number from 0 to 32767"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":7,"name":"T"}]})", "controls[0].kind:"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","properties":[]}]})",
         "controls[0].properties: a JSON object is expected"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","properties":{"Font":{"name":"A","size":1e308}}}]})",
         "controls[0].properties.Font.size: a font size"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","properties":{"Font":{"name":"A","bold":1}}}]})",
         "controls[0].properties.Font.bold: true or false"},
        {R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","properties":{"Font":{"size":9}}}]})",
         "a font with a \"name\""},
        {R"({"format":"qvkm-form","version":1,"controls":[],"orders":{"T":[["By name"]]}})",
         "orders.T: each order must be a pair"},
    };
    // parse must throw for every case. rfind(..., 0) == 0 checks that the message starts with
    // "bad.json: ", and find checks that it names the fault.
    for (const auto& c : cases) {
        try {
            (void)FormDocument::parse(c.json, "bad.json", &factory);
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const DocumentError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("bad.json: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
        }
    }
    // A path that cannot be opened raises the same DocumentError type as a bad text.
    EXPECT_THROW((void)FormDocument::load("/nonexistent/form.json"), DocumentError);
    // Tools that write every number as a double are read all the same.
    const FormSpec doubles = FormDocument::parse(
        R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":"T","left":120.0,"width":2400.0}]})",
        "doubles.json", &factory);
    // 120.0 and 2400.0 have no fractional part, so they are read as the whole numbers 120 and
    // 2400.
    EXPECT_EQ(doubles.controls[0].left, 120);
    EXPECT_EQ(doubles.controls[0].width, 2400);
}

TEST(FormDocument, AcceptsEveryNameTheDesignerAccepts)
{
    const ControlFactory factory = linkFactory();
    // Names at the edges of the rule: one letter, an inner underscore, a trailing underscore, and
    // exactly 40 characters ("A" and 39 nines). isValidControlName must accept each of them too,
    // so the reader and that check agree.
    for (const std::string& name : std::vector<std::string>{"T", "t_1", "Table_", "A" + std::string(39, '9')}) {
        const std::string json =
            R"({"format":"qvkm-form","version":1,"controls":[{"kind":"Table","name":")" + name + R"("}]})";
        EXPECT_NO_THROW((void)FormDocument::parse(json, "good.json", &factory)) << name;
        EXPECT_TRUE(isValidControlName(name)) << name;
    }
}

TEST(FormDocument, ColoursAndFontsKeepTheirValues)
{
    PropertyBag bag;
    // The colour is written as the signed int with the bits 0x80000008, and must read back with
    // the same value after JSON.
    bag.WriteProperty("ForeColor", Variant(static_cast<int>(0x80000008u)));
    // The font has a fractional size (9.75) and bold set, and all three fields must survive.
    bag.WriteProperty("Font", Variant(ObjectPtr(std::make_shared<Font>("Courier New", 9.75, true))));
    FormSpec spec;
    // A spec built by hand: kind, name and index -1, then the placement numbers and the bag.
    spec.controls.push_back({"ColumnEdit", "C", -1, 0, 0, 0, 100, 100, bag});
    // Parsed with no factory, so the kind is not checked against one.
    const FormSpec back = FormDocument::parse(FormDocument::toJson(spec), "x.json");
    const auto& props = back.controls[0].properties;
    EXPECT_EQ(props.ReadProperty("ForeColor").toInt32(), static_cast<std::int32_t>(0x80000008u));
    auto font = props.ReadProperty("Font").toObjectAs<Font>();
    EXPECT_EQ(font->name, "Courier New");
    EXPECT_DOUBLE_EQ(font->size, 9.75);
    EXPECT_TRUE(font->bold);
    // Written unsigned by another tool, a system colour reads back as the same word.
    const FormSpec unsignedColour = FormDocument::parse(
        R"({"format":"qvkm-form","version":1,"controls":[{"kind":"ColumnEdit","name":"C","properties":{"ForeColor":2147483656}}]})",
        "y.json");
    // 2147483656 is the unsigned reading of the same 32 bits, and toInt32 must give back the
    // signed value written above.
    EXPECT_EQ(unsignedColour.controls[0].properties.ReadProperty("ForeColor").toInt32(),
              static_cast<std::int32_t>(0x80000008u));
}

TEST(PropertyBag, DefaultsAreNotStoredAndMissingKeysFailWith327)
{
    // WriteProperty(name, value, default) stores the value only when it differs from the default,
    // so EnableAdd and Name are not stored.
    PropertyBag bag;
    bag.WriteProperty("EnableAdd", true, true);
    bag.WriteProperty("Name", "", "");
    bag.WriteProperty("Width", 5, 0);
    EXPECT_FALSE(bag.contains("EnableAdd"));
    EXPECT_FALSE(bag.contains("Name"));
    EXPECT_EQ(bag.ReadProperty("Width").toInt32(), 5);
    // ReadProperty with a default returns that default for a missing key, where the one-argument
    // form would throw.
    EXPECT_EQ(bag.ReadProperty("EnableAdd", true).toBool(), true);
    bag.WriteProperty("Width", 0, 0); // back to its default: the stored value goes
    EXPECT_FALSE(bag.contains("Width"));
    // Without a default, a missing key raises error 327.
    try {
        (void)bag.ReadProperty("Font");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 327);
    }
}

} // namespace
