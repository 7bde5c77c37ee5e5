// The contract all columns share, shown on ColumnEdit (and each kind where it differs):
// persistence, the browse segment, binding errors, the error box, Valid.
#include "columns/ColumnFixture.h"

#include "quorvex/controls/columns/ColumnKinds.h"
#include "quorvex/host/ControlFactory.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// Keys are collected in the order entries yields them, so comparing vectors checks both which
// properties were stored and their order.
std::vector<std::string> keysOf(const PropertyBag& bag)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : bag.entries())
        keys.push_back(k);
    return keys;
}

class Persistence : public ColumnFixture {
protected:
    // A column of that kind placed at design time, restored from bag.
    Column& designed(const std::string& kind, PropertyBag bag)
    {
        // Turning user mode off makes this a design-time placement. The factory knows every column
        // kind, and the control placed as Col1 is restored from bag before its Column is returned.
        b.form().setUserMode(false);
        ControlFactory f;
        addColumnKinds(f);
        return control<Column>(b.place(f.create(kind), "Col1", -1, std::move(bag)));
    }
};

// Each of the five kinds, loaded with no bag at design time, writes just Font, ForeColor and
// BackColor, in that order. The font defaults to Courier New at 9.75.
TEST_F(Persistence, ANewColumnStoresOnlyItsFontAndColours)
{
    ControlFactory f;
    addColumnKinds(f);
    for (const std::string kind : {"ColumnEdit", "ColumnNoEdit", "ColumnAutoID", "ColumnSelect", "ColumnCode"}) {
        b.form().setUserMode(false);
        Extender& e = b.form().add(f.create(kind), kind + "1");
        b.form().loadControl(e, nullptr);
        PropertyBag out;
        e.object().WriteProperties(out);
        EXPECT_EQ(keysOf(out), (std::vector<std::string>{"Font", "ForeColor", "BackColor"})) << kind;
        auto& c = control<Column>(e);
        EXPECT_EQ(c.Font()->name, "Courier New") << kind;
        EXPECT_EQ(c.Font()->size, 9.75) << kind;
        // Both colour constants have the top bit set, so the bag holds them as negative int32
        // values, and the comparison casts them to match.
        EXPECT_EQ(out.ReadProperty("ForeColor").toInt32(), static_cast<std::int32_t>(0x80000008u)) << kind;
        EXPECT_EQ(out.ReadProperty("BackColor").toInt32(), static_cast<std::int32_t>(0x80000005u)) << kind;
    }
}

// A column kind paired with the exact key order its WriteProperties must produce.
struct KeyOrderCase {
    std::string kind;
    std::vector<std::string> keys;
};

class KeyOrder : public Persistence, public ::testing::WithParamInterface<KeyOrderCase> {};

TEST_P(KeyOrder, EveryPropertyRoundTripsInTheKindsOrder)
{
    const auto& c = GetParam();
    PropertyBag in;
    // Written in reverse so that the order of the saved bag is the column's own.
    for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) {
        const std::string& k = *it;
        // Each key gets a value of a type its property accepts: a font object, colour 255, true
        // for the two flags, a width of 12, and for any other key a string such as
        // "DirTableValue".
        if (k == "Font")
            in.WriteProperty(k, Variant(ObjectPtr(std::make_shared<qvkm::Font>("Arial", 12, true))));
        else if (k == "ForeColor" || k == "BackColor")
            in.WriteProperty(k, 255);
        else if (k == "Browsed" || k == "KeyColumn")
            in.WriteProperty(k, true);
        else if (k == "BrowseColWidth")
            in.WriteProperty(k, std::int16_t{12});
        else
            in.WriteProperty(k, k + "Value");
    }
    Column& col = designed(c.kind, in);
    PropertyBag out;
    col.WriteProperties(out);
    EXPECT_EQ(keysOf(out), c.keys);
    // Each value read back equals the one written. The font, being an object, is compared with
    // sameAs instead of operator==.
    for (const auto& [k, v] : in.entries()) {
        if (k == "Font")
            EXPECT_TRUE(out.ReadProperty(k).toObjectAs<qvkm::Font>()->sameAs(qvkm::Font("Arial", 12, true)));
        else
            EXPECT_EQ(out.ReadProperty(k), v) << k;
    }
    // ForeColor is checked through the getter as well, not only through the saved bag.
    EXPECT_EQ(col.ForeColor(), 255);
    EXPECT_FALSE(col.extender().Enabled()) << "restoring ends by disabling the column";
}

// common holds the keys every kind writes after its own. For example, with({"KeyColumn"}) gives
// KeyColumn, DataTable, Browsed, DataField, BrowseColWidth, Font, ForeColor and BackColor.
const std::vector<std::string> common = {"DataTable", "Browsed", "DataField", "BrowseColWidth", "Font", "ForeColor", "BackColor"};
std::vector<std::string> with(std::vector<std::string> first)
{
    first.insert(first.end(), common.begin(), common.end());
    return first;
}

// The name generator makes each instance's test name its kind.
INSTANTIATE_TEST_SUITE_P(Kinds, KeyOrder,
                         ::testing::Values(KeyOrderCase{"ColumnEdit", with({"KeyColumn"})},
                                           KeyOrderCase{"ColumnNoEdit", with({})},
                                           KeyOrderCase{"ColumnAutoID", with({})},
                                           KeyOrderCase{"ColumnSelect", with({"DirDataBase", "DirTable", "DirFldString"})},
                                           KeyOrderCase{"ColumnCode", with({"DirDataBase", "DirTable", "DirFldCode", "DirFldString"})}),
                         [](const auto& info) { return info.param.kind; });

// In user mode, a ForeColor of "red" stops restoring with a Type mismatch box showing code 13 and
// OK only. The column stays enabled, and although the bag marks it a key column, it stays visible.
TEST_F(Persistence, AStoredForeColorThatIsNoNumberIsReportedAndLeavesTheColumnEnabled)
{
    PropertyBag bag;
    bag.WriteProperty("KeyColumn", true);
    bag.WriteProperty("ForeColor", "red");
    b.form().setUserMode(true);
    auto& col = addColumn<ColumnEdit>("Col1", "Name", bag);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Type mismatch Code  13");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::OKOnly);
    EXPECT_TRUE(col.extender().Enabled());
    EXPECT_TRUE(col.extender().Visible()) << "a key column is not hidden when restoring stopped";
}

// A string where a font object belongs gives the same Type mismatch box, and restoring stops
// before the column is disabled.
TEST_F(Persistence, AStoredFontThatIsNoFontIsReported)
{
    PropertyBag bag;
    bag.WriteProperty("Font", "Courier");
    auto& col = designed("ColumnNoEdit", bag);
    EXPECT_EQ(lastBox(), "Type mismatch Code  13");
    EXPECT_TRUE(col.extender().Enabled());
}

// Without a Font key no box appears and the widget keeps Courier New. The BackColor restored on
// ColumnSelect also reaches its combo. A restore that completes ends with the column disabled.
TEST_F(Persistence, AMissingFontKeepsTheWidgetsFontSilently)
{
    PropertyBag bag;
    bag.WriteProperty("BackColor", 0x00FF00);
    auto& col = designed("ColumnSelect", bag);
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(col.Font()->name, "Courier New");
    auto& sel = dynamic_cast<ColumnSelect&>(col);
    EXPECT_EQ(sel.SelectCombo().BackColor(), 0x00FF00) << "copied from the label to the combo box";
    EXPECT_FALSE(col.extender().Enabled());
}

// Once the form has started, each design-time setter is ignored. DataField stays Name and
// DataTable stays Table1, while Browsed, BrowseColWidth and KeyColumn keep their unset values of
// false, 0 and false.
TEST_F(Persistence, DesignTimePropertiesIgnoreWritesWhileTheFormRuns)
{
    sql("CREATE TABLE T (ID INTEGER, Name VARCHAR(10));");
    placeTable("T");
    auto& col = addColumn<ColumnEdit>("Col1", "Name");
    start();
    col.setDataField("Other");
    col.setDataTable("Other");
    col.setBrowsed(true);
    col.setBrowseColWidth(9);
    col.setKeyColumn(true);
    EXPECT_EQ(col.DataField(), "Name");
    EXPECT_EQ(col.DataTable(), "Table1");
    EXPECT_FALSE(col.Browsed());
    EXPECT_EQ(col.BrowseColWidth(), 0);
    EXPECT_FALSE(col.KeyColumn());
}

// ---- the browse segment ----------------------------------------------------------------

struct SegmentCase {
    // name becomes the instance's test name, and expected is what QVBrowseString must return for
    // value at width.
    const char* name;
    const char* value; // nullptr: null
    int width;
    const char* expected;
};

class Segment : public ColumnFixture, public ::testing::WithParamInterface<SegmentCase> {};

// One row holds the value, the column is browsed at c.width, and the whole segment is compared
// byte for byte.
TEST_P(Segment, IsFittedToTheWidthInCharacters)
{
    const auto& c = GetParam();
    sql("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(20));");
    if (c.value)
        sql(std::string("INSERT INTO T VALUES (1, '") + c.value + "');");
    else
        sql("INSERT INTO T VALUES (1, NULL);");
    placeTable("T");
    PropertyBag bag;
    bag.WriteProperty("Browsed", true);
    bag.WriteProperty("BrowseColWidth", static_cast<std::int16_t>(c.width));
    auto& col = addColumn<ColumnEdit>("Col1", "Name", bag);
    start();
    EXPECT_EQ(col.QVBrowseString(), c.expected);
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

// A value of exactly the width is kept as it is, blanks included. Any other value is trimmed on
// both sides, then cut or padded with blanks, so " ab" at 4 gives "ab  ". Widths count characters,
// not bytes, and a control character becomes a one-place multi-byte mark.
INSTANTIATE_TEST_SUITE_P(
    Widths, Segment,
    ::testing::Values(SegmentCase{"NullGivesBlanks", nullptr, 4, "    "},
                      SegmentCase{"LongerIsCut", "abcdef", 4, "abcd"},
                      SegmentCase{"LeadingBlankIsTrimmedThenPadded", " ab", 4, "ab  "},
                      SegmentCase{"ExactLengthIsKeptWithItsBlanks", "  abc", 5, "  abc"},
                      SegmentCase{"BlanksOnBothSidesAreTrimmedThenCut", "  abcdef  ", 4, "abcd"},
                      SegmentCase{"TrailingBlanksAreTrimmedThenPadded", "ab    ", 3, "ab "},
                      SegmentCase{"OnlyBlanksGiveBlanks", "     ", 2, "  "},
                      SegmentCase{"AControlCharacterIsShownAsAMark", "a\tbc", 3, "a\xC2\xB7" "b"},
                      SegmentCase{"WidthZeroGivesNothing", "abc", 0, ""},
                      SegmentCase{"CodePointsNotBytes", "\xC3\xA4\xC3\xB6\xE2\x82\xAC\xC3\xBC\xC3\x9F", 3, "\xC3\xA4\xC3\xB6\xE2\x82\xAC"},
                      SegmentCase{"CodePointsArePadded", "\xE2\x82\xAC", 3, "\xE2\x82\xAC  "}),
    [](const auto& info) { return std::string(info.param.name); });

class BrowseSegment : public ColumnFixture {
protected:
    // One row with Name 'Smith', and a column that is browsed or not at the given width.
    ColumnEdit& open(int width, bool browsed = true)
    {
        sql("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(20));"
            "INSERT INTO T VALUES (1, 'Smith');");
        placeTable("T");
        PropertyBag bag;
        bag.WriteProperty("Browsed", browsed);
        bag.WriteProperty("BrowseColWidth", static_cast<std::int16_t>(width));
        auto& col = addColumn<ColumnEdit>("Col1", "Name", bag);
        start();
        return col;
    }
};

// The handler receives the field text in args[0], and whatever it leaves there is fitted. "Dr.
// Smith" is cut to 6 as "Dr. Sm", and " abcd ", already 6 long, keeps its blanks.
TEST_F(BrowseSegment, ABrowseStrHandlerReplacesTheTextBeforeItIsFitted)
{
    auto& col = open(6);
    std::string seen;
    b.form().on("Col1", "BrowseStr", [&](FormEvent& e) {
        seen = e.args[0].toString();
        e.args[0] = "Dr. " + seen;
    });
    EXPECT_EQ(col.QVBrowseString(), "Dr. Sm");
    EXPECT_EQ(seen, "Smith");
    b.form().on("Col1", "BrowseStr", [&](FormEvent& e) { e.args[0] = " abcd "; });
    EXPECT_EQ(col.QVBrowseString(), " abcd ") << "exactly the width: unchanged";
}

// The second column is never placed on a form or bound, and it still answers with an empty string.
TEST_F(BrowseSegment, AColumnNotBrowsedOrNotBoundGivesNothing)
{
    auto& col = open(8, false);
    EXPECT_EQ(col.QVBrowseString(), "");
    ColumnEdit unbound;
    EXPECT_EQ(unbound.QVBrowseString(), "");
}

// A width of -2 makes every call return nothing, but only the first shows a box: titled Col1, with
// OK and the critical icon. Error 5 stays as the column's last error.
TEST_F(BrowseSegment, ANegativeWidthFailsOnceInTheErrorBox)
{
    auto& col = open(-2);
    EXPECT_EQ(col.QVBrowseString(), "");
    EXPECT_EQ(col.QVBrowseString(), "");
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxes();
    EXPECT_EQ(host.messageBoxes()[0].title, "Col1");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::OKOnly | mb::Critical);
    EXPECT_EQ(col.LastErrorNumber(), 5);
}

TEST_F(BrowseSegment, AFieldMissingFromTheRecordSourceIsReportedOnceAndGivesNothing)
{
    auto& col = open(6);
    // The record source reopened without the field behind the column's back (the Table is not
    // told, so the first to meet the missing field is the row building).
    table().T_Data().setOnReposition(nullptr);
    // The new source drops Name, so the bound field is gone while the column still refers to it.
    table().T_Data().setRecordSource("SELECT ID FROM T");
    table().T_Data().Refresh();
    EXPECT_EQ(col.QVBrowseString(), "");
    EXPECT_EQ(col.QVBrowseString(), "");
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxes();
    EXPECT_EQ(host.messageBoxes()[0].text, "Field 'Name' not found in 'T'");
    col.QVRefresh(); // the same error number again: no second box
    EXPECT_EQ(host.messageBoxes().size(), 1u);
}

// ---- binding ---------------------------------------------------------------------------

struct BindingCase {
    // message is the first box's text without the instructions line that the test appends.
    const char* name;
    const char* field;
    const char* databaseName; // nullptr: the fixture's file
    bool openTable;
    const char* message;
};

class Binding : public ColumnFixture, public ::testing::WithParamInterface<BindingCase> {};

// The table sits on c.databaseName or on the fixture's db, and is shown but not started. With
// openTable the source is opened by hand. QVInit must then fail with ConfigurationError, and the
// column must end unbound.
TEST_P(Binding, ErrorsAreConfigurationErrorsWithTheirMessages)
{
    const auto& c = GetParam();
    sql("CREATE TABLE T (ID INTEGER, Name VARCHAR(10));");
    placeTable("T", c.databaseName ? c.databaseName : db);
    auto& col = addColumn<ColumnEdit>("Col1", c.field);
    b.form().show(); // linked, not opened
    if (c.openTable) {
        table().T_Data().setRecordSource("T");
        table().T_Data().Refresh();
    }
    EXPECT_EQ(errorOf([&] { col.QVInit(); }), err::ConfigurationError);
    ASSERT_FALSE(host.messageBoxes().empty());
    EXPECT_EQ(host.messageBoxes()[0].text, std::string(c.message) + "\n\nClick 'OK' for more instructions");
    EXPECT_FALSE(col.Bound());
}

// An empty and a blank field name give the same message, double blank included. The two database
// cases fail at the table, named Table1, while its source stays unopened.
INSTANTIATE_TEST_SUITE_P(
    Cases, Binding,
    ::testing::Values(BindingCase{"EmptyField", "", nullptr, true, "Col1: not bound with  a Data Field"},
                      BindingCase{"BlankField", "  ", nullptr, true, "Col1: not bound with  a Data Field"},
                      BindingCase{"MisspeltField", "Nmae", nullptr, true, "Col1: Data Field 'Nmae' not found."},
                      BindingCase{"NoDatabaseOpened", "Name", "missing.db", false, "Table1: Database 'missing.db' not found"},
                      BindingCase{"NoDatabaseName", "Name", " ", false, "Table1: DatabaseName not defined"}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid is true with no handler. A Validate handler receives true in args[0], and setting it to
// false makes Valid false.
TEST_F(ColumnFixture, ValidAsksTheFormThroughValidate)
{
    sql("CREATE TABLE T (ID INTEGER, Name VARCHAR(10));");
    placeTable("T");
    auto& col = addColumn<ColumnEdit>("Col1", "Name");
    start();
    EXPECT_TRUE(col.Valid().toBool());
    b.form().on("Col1", "Validate", [](FormEvent& e) {
        EXPECT_TRUE(e.args[0].toBool());
        e.args[0] = false;
    });
    EXPECT_FALSE(col.Valid().toBool());
}

// Each kind the factory creates is a QvControl whose type tag is its kind name with the QVKM_
// prefix.
TEST_F(ColumnFixture, TheFactoryMakesEveryKindWithItsTypeTag)
{
    ControlFactory f;
    addColumnKinds(f);
    EXPECT_EQ(dynamic_cast<QvControl&>(*f.create("ColumnEdit")).QVCntType(), "QVKM_ColumnEdit");
    EXPECT_EQ(dynamic_cast<QvControl&>(*f.create("ColumnNoEdit")).QVCntType(), "QVKM_ColumnNoEdit");
    EXPECT_EQ(dynamic_cast<QvControl&>(*f.create("ColumnAutoID")).QVCntType(), "QVKM_ColumnAutoID");
    EXPECT_EQ(dynamic_cast<QvControl&>(*f.create("ColumnSelect")).QVCntType(), "QVKM_ColumnSelect");
    EXPECT_EQ(dynamic_cast<QvControl&>(*f.create("ColumnCode")).QVCntType(), "QVKM_ColumnCode");
}

} // namespace
