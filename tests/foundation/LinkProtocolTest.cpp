/*
 * Tests the link step that runs when a form is shown. Each Table looks up the ControlBar named in
 * its ControlBar property, and each column looks up the Table named in its DataTable. FormBuilder
 * places bars, tables and columns in any order. The HeadlessHost records message boxes and started
 * programs and answers them from queued replies. A link fault is shown once per application
 * instance (the host's hInstance), with an OK button that starts the help viewer. Later faults in
 * the same instance raise ConfigurationError with no box.
 */
#include "support/FormBuilder.h"

#include "quorvex/link/ErrorReporting.h"
#include "quorvex/link/Protocol.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

using namespace qvkm;
using namespace qvkm::test;

namespace {

class LinkProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test is a fresh application instance.
        static std::int64_t instance = 1000;
        // The static counter gives each test a new hInstance, and setConfigErrorInstance(0) clears
        // the record of an earlier report, so one test's box cannot silence the next test's.
        host.setHInstance(++instance);
        setConfigErrorInstance(0);
        // The handlers log activation events by control name, so tests can check their order.
        b.form().on("Table1", "TableActivated", [this](FormEvent& e) { events.push_back(e.control.Name() + ".TableActivated"); });
        b.form().on("Table2", "TableActivated", [this](FormEvent& e) { events.push_back(e.control.Name() + ".TableActivated"); });
        b.form().on("Table1", "TableDeactivated", [this](FormEvent& e) { events.push_back(e.control.Name() + ".TableDeactivated"); });
    }

    // Calls f and returns the run-time error it raised (number 0 when none).
    static Error errorOf(const std::function<void()>& f)
    {
        // Returns the Error that f raised, or Error(0, "none") when f returns normally.
        try {
            f();
        } catch (const Error& e) {
            return e;
        }
        return Error(0, "none");
    }

    HeadlessHost host;
    FormBuilder b;
    std::vector<std::string> events;
};

TEST_F(LinkProtocol, AWholeConstructionLinksWhenShown)
{
    // A foreign CommandButton on the form, which linking has to pass over without reporting
    // anything.
    b.place(std::make_unique<PlainControl<CommandButton>>("CommandButton"), "Help", 0, {});
    Extender& bar = b.bar("Bar1");
    Extender& table = b.table("Table1", "Bar1");
    // ColLate is placed first but has TabIndex 30 against ColEarly's 20. Columns is sorted by
    // TabIndex, so ColEarly comes first.
    Extender& late = b.column("ColLate", "Table1", 30);
    Extender& early = b.column("ColEarly", "Table1", 20);
    b.form().show();

    EXPECT_TRUE(host.messageBoxes().empty());
    auto& t = control<Table>(table);
    auto& cb = control<ControlBar>(bar);
    ASSERT_EQ(cb.Tables().size(), 1u);
    EXPECT_EQ(cb.Tables()[0], &table);
    EXPECT_EQ(cb.ActiveTable(), 0);
    EXPECT_EQ(t.LinkedControlBar(), &bar);
    ASSERT_EQ(t.Columns().size(), 2u);
    EXPECT_EQ(t.Columns()[0], &early);
    EXPECT_EQ(t.Columns()[1], &late);
    EXPECT_EQ(control<ColumnEdit>(early).LinkedTable(), &table);
    // The only table on the bar becomes the active one, enters the browse state and raises one
    // TableActivated.
    EXPECT_EQ(t.QVCurrentState(), StateBrowse);
    EXPECT_EQ(events, std::vector<std::string>{"Table1.TableActivated"});
}

TEST_F(LinkProtocol, AColumnShownBeforeItsTableMakesTheTableLinkFirst)
{
    // The column, table and bar are placed in reverse order, yet linking still ends with every
    // link made and no box.
    Extender& col = b.column("Col1", "Table1");
    Extender& table = b.table("Table1", "Bar1");
    Extender& bar = b.bar("Bar1");
    b.form().show();
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(control<Table>(table).LinkedControlBar(), &bar);
    ASSERT_EQ(control<Table>(table).Columns().size(), 1u);
    EXPECT_EQ(control<Table>(table).Columns()[0], &col);
}

// One broken link: the two property values to give, the help topic expected in the viewer
// arguments, and the expected message.
struct LinkErrorCase {
    // An empty string leaves the property unset.
    const char* tableBar;    // the Table's ControlBar property
    const char* columnTable; // the column's DataTable
    const char* code;
    const char* message;
};

class LinkErrors : public LinkProtocol, public ::testing::WithParamInterface<LinkErrorCase> {};

TEST_P(LinkErrors, AreReportedOnceWithTheirHelpTopic)
{
    const auto& c = GetParam();
    b.bar("Bar1");
    b.place(std::make_unique<PlainControl<CommandButton>>("CommandButton"), "Other", -1, {});
    b.table("Table1", c.tableBar);
    b.column("Col1", c.columnTable);
    // Answering OK to the box is what starts the help viewer.
    host.queueAnswer(mb::OK);
    b.form().show();

    ASSERT_EQ(host.messageBoxes().size(), 1u);
    const auto& box = host.messageBoxes()[0];
    // The message is followed by a fixed instruction line, and the box has OK and Cancel buttons
    // and an empty title.
    EXPECT_EQ(box.text, std::string(c.message) + "\n\nClick 'OK' for more instructions");
    EXPECT_EQ(box.style, mb::OKCancel | mb::Exclamation);
    EXPECT_EQ(box.title, "");
    ASSERT_EQ(host.programsStarted().size(), 1u);
    EXPECT_EQ(host.programsStarted()[0].program, "qvhelp");
    EXPECT_EQ(host.programsStarted()[0].args,
              (std::vector<std::string>{"-I", c.code, "-W", "DError", "QVKM.HLP"}));
    EXPECT_TRUE(configErrorReported());
}

// "bar1" differs from Bar1 only by case and is not found. "Other" exists but is a CommandButton,
// not a ControlBar. "Tabel1" matches no control.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkErrors,
    ::testing::Values(
        LinkErrorCase{"", "Table1", "CONTROLBAR_NOT_DEFINED", "Table1: not linked with a ControlBar control"},
        LinkErrorCase{"bar1", "Table1", "CONTROLBAR_NOT_FOUND", "Table1: ControlBar 'bar1' not found"},
        LinkErrorCase{"Other", "Table1", "CONTROLBAR_NOT_FOUND", "Table1: ControlBar 'Other' not found"},
        LinkErrorCase{"Bar1", "", "TABLE_NOT_DEFINED", "Col1: not linked with a Table control"},
        LinkErrorCase{"Bar1", "Tabel1", "TABLE_NOT_FOUND", "Col1: Table 'Tabel1' not found"}),
    [](const ::testing::TestParamInfo<LinkErrorCase>& info) {
        // Two cases share CONTROLBAR_NOT_FOUND, so the index keeps the test names distinct.
        return std::string(info.param.code) + "_" + std::to_string(info.index);
    });

TEST_F(LinkProtocol, CancelStartsNoHelpButTheCallerStillGets32767)
{
    b.bar("Bar1");
    Extender& col = b.column("Col1", "Nowhere");
    // Cancel starts no help viewer, yet InitBounds still raises ConfigurationError with the fixed
    // description.
    host.queueAnswer(mb::Cancel);
    const Error e = errorOf([&] { as<QvControl>(col).InitBounds(); });
    EXPECT_EQ(e.number(), err::ConfigurationError);
    EXPECT_EQ(e.description(), "After the previous error QVKM cannot continue work in run-time");
    EXPECT_TRUE(host.programsStarted().empty());
    EXPECT_EQ(host.messageBoxes().size(), 1u);
}

TEST_F(LinkProtocol, ASecondBrokenColumnDisablesItselfSilently)
{
    b.bar("Bar1");
    b.table("Table1", "Bar1");
    // Both columns name a missing table. Only ColA gets a box; ColB is disabled and left without a
    // table.
    Extender& first = b.column("ColA", "Wrong");
    Extender& second = b.column("ColB", "Wrong");
    b.form().show();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("ColA: Table 'Wrong' not found"), std::string::npos);
    EXPECT_FALSE(second.Enabled());
    EXPECT_EQ(control<ColumnEdit>(second).LinkedTable(), nullptr);
    EXPECT_EQ(control<ColumnEdit>(first).LinkedTable(), nullptr);

    // Later reports in the same instance raise 32767 with no box and no description of ours.
    Extender& third = b.column("ColC", "");
    // In the same instance a later report raises ConfigurationError with a different description
    // and shows no box.
    const Error e = errorOf([&] { ReportTableLinkError("", ControlTitle(third)); });
    EXPECT_EQ(e.number(), err::ConfigurationError);
    EXPECT_NE(e.description(), kConfigErrorDescription);
    EXPECT_EQ(host.messageBoxes().size(), 1u);

    // A new application instance shows the next one again.
    host.setHInstance(host.hInstance() + 1);
    (void)errorOf([&] { ReportTableLinkError("", ControlTitle(third)); });
    // A changed hInstance counts as a new instance, so the next report shows a box again.
    EXPECT_EQ(host.messageBoxes().size(), 2u);
}

TEST_F(LinkProtocol, AFailingHelpViewerReplacesTheConfigurationError)
{
    Extender& col = b.column("Col1", "");
    host.queueAnswer(mb::OK);
    // When the help viewer fails to start, its error (53 here) is raised in place of
    // ConfigurationError.
    host.failNextStart(Error(53, "File not found: qvhelp"));
    const Error e = errorOf([&] { as<QvControl>(col).InitBounds(); });
    EXPECT_EQ(e.number(), 53);
}

TEST_F(LinkProtocol, ControlArraysAreLinkedByNameAndIndex)
{
    // A bar at array index 3 is found only as "Bar(3)". ControlTitle adds the index for an array
    // member and gives the bare name otherwise.
    b.bar("Bar", 3);
    Extender& withIndex = b.table("Table1", "Bar(3)");
    b.form().show();
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_NE(control<Table>(withIndex).LinkedControlBar(), nullptr);
    EXPECT_EQ(ControlTitle(*control<Table>(withIndex).LinkedControlBar()), "Bar(3)");
    EXPECT_EQ(ControlTitle(withIndex), "Table1");

    // A bar at index 0 is still an array member, so the bare name "Bar" does not find it.
    FormBuilder other;
    other.bar("Bar", 0);
    other.table("Table1", "Bar");
    host.queueAnswer(mb::Cancel);
    other.form().show();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("Table1: ControlBar 'Bar' not found"), std::string::npos);
}

TEST_F(LinkProtocol, HandlerErrorBoxesAreTitledWithTheControlTitle)
{
    Extender& bar = b.bar("Bar", 3);
    // The box text is the standard text of error 91 followed by the given suffix. The title is the
    // control's title and the style is OKOnly | Critical.
    ShowHandlerError(Error(91), bar, "19 ");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].title, "Bar(3)");
    EXPECT_EQ(host.messageBoxes()[0].text, Error::standardText(91) + "19 ");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::OKOnly | mb::Critical);
}

TEST_F(LinkProtocol, ColumnsWithEqualTabIndexKeepRegistrationOrder)
{
    b.bar("Bar1");
    Extender& table = b.table("Table1", "Bar1");
    // C1 and C2 share TabIndex 5 and keep the order they were placed in, while C0, with TabIndex
    // 1, goes before both.
    Extender& c1 = b.column("C1", "Table1", 5);
    Extender& c2 = b.column("C2", "Table1", 5);
    Extender& c0 = b.column("C0", "Table1", 1);
    b.form().show();
    const auto& cols = control<Table>(table).Columns();
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0], &c0);
    EXPECT_EQ(cols[1], &c1);
    EXPECT_EQ(cols[2], &c2);
}

TEST_F(LinkProtocol, TheLastTableShownIsActiveAndTheFirstIsDeactivated)
{
    // Two tables on one bar: the last one linked becomes active at position 1, and the first gets
    // TableActivated, then TableDeactivated, and ends inactive.
    Extender& bar = b.bar("Bar1");
    Extender& t1 = b.table("Table1", "Bar1");
    Extender& t2 = b.table("Table2", "Bar1");
    b.form().show();
    auto& cb = control<ControlBar>(bar);
    ASSERT_EQ(cb.Tables().size(), 2u);
    EXPECT_EQ(cb.ActiveTable(), 1);
    EXPECT_EQ(control<Table>(t1).QVCurrentState(), StateInactive);
    EXPECT_EQ(control<Table>(t2).QVCurrentState(), StateBrowse);
    EXPECT_EQ(events, (std::vector<std::string>{"Table1.TableActivated", "Table1.TableDeactivated",
                                                "Table2.TableActivated"}));
}

TEST_F(LinkProtocol, BackgroundPassesNestAndNeverCountBelowZero)
{
    Extender& bar = b.bar("Bar1");
    auto& cb = control<ControlBar>(bar);
    // The calls nest: two trues and one false leave a count of 1. A third false on a count of 0
    // leaves it at 0.
    cb.QVBackgroundProcess(true);
    cb.QVBackgroundProcess(true);
    cb.QVBackgroundProcess(false);
    EXPECT_TRUE(cb.QVIsBackgroundProcess());
    cb.QVBackgroundProcess(false);
    cb.QVBackgroundProcess(false);
    EXPECT_FALSE(cb.QVIsBackgroundProcess());
    EXPECT_EQ(cb.BackgroundCount(), 0);
}

TEST_F(LinkProtocol, ForeignControlsAnswerNoTagAnd438)
{
    // A control outside the link protocol has an empty type tag, raises MemberNotSupported for
    // TableLink members, and raises NotAnArray for Index because it was placed with index -1.
    Extender& button = b.place(std::make_unique<PlainControl<CommandButton>>("CommandButton"), "Btn", -1, {});
    EXPECT_EQ(cntTypeOf(button), "");
    EXPECT_EQ(errorOf([&] { as<TableLink>(button).QVActivate(); }).number(), err::MemberNotSupported);
    EXPECT_EQ(errorOf([&] { (void)button.Index(); }).number(), err::NotAnArray);
}

TEST_F(LinkProtocol, DesignTimeLinksNothingAndTakesLinkWritesOnlyThen)
{
    // In design mode show links nothing and setControlBar takes its value. Back in user mode a
    // setControlBar call leaves the old value.
    b.form().setUserMode(false);
    Extender& bar = b.bar("Bar1");
    Extender& table = b.table("Table1", "");
    b.form().show();
    EXPECT_TRUE(control<ControlBar>(bar).Tables().empty());
    control<Table>(table).setControlBar("Bar1");
    EXPECT_EQ(control<Table>(table).ControlBar(), "Bar1");

    b.form().setUserMode(true);
    control<Table>(table).setControlBar("Other");
    EXPECT_EQ(control<Table>(table).ControlBar(), "Bar1");
}

TEST(Helpers, AddBackslashNullToEmptyAndTitles)
{
    // AddBackslash trims blanks and adds one trailing separator, a backslash for a path with
    // backslashes and a slash otherwise. A blank path gives an empty string.
    EXPECT_EQ(AddBackslash("C:\\Data"), "C:\\Data\\");
    EXPECT_EQ(AddBackslash("C:\\Data\\"), "C:\\Data\\");
    EXPECT_EQ(AddBackslash("   "), "");
    EXPECT_EQ(AddBackslash(" /opt/app "), "/opt/app/");
    EXPECT_EQ(AddBackslash("/opt/app/"), "/opt/app/");
    EXPECT_EQ(NullToEmpty(Variant::null()), "");
    EXPECT_EQ(NullToEmpty(Variant(5)), "5");
}

} // namespace
