/*
 * Tests the Table's browse mode through TableFixture, mostly over the generated Clients table
 * opened by open, which shows the form and lets the start-up timer load the source. The tests
 * drive the list with keys and clicks, move the scroll bar or the record set directly, and call
 * Refresh. They then check that the window, the current position, the list selection, the probe
 * column's shown text and the scroll bar agree. The parameterised RefreshErrors suite feeds bad
 * databases and record sources to Refresh and checks the single message box and the error number
 * each one produces.
 */
#include "table/TableFixture.h"

#include "quorvex/host/Keys.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class Browse : public TableFixture {};

TEST_F(Browse, OpensOnTheLastRecordWithAFullWindowAndTheScrollBarSetUp)
{
    makeClients(1000);
    open("Clients");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
    // A window of 10 follows from open's default of 10 rows, since the fixture sizes the Table to
    // exactly that many list rows plus the border.
    EXPECT_EQ(table().WindowSize(), 10);
    ASSERT_EQ(list().ListCount(), 10);
    // A row is one leading character, blank here and '*' for a marked record, then the name fitted
    // to the probe's 10 cells, then a blank; the last ten records start at Name0991.
    EXPECT_EQ(list().List(0), " Name0991   ");
    EXPECT_EQ(selectedRow(), " Name1000   ");
    // Positions count from zero, so with 1000 records the last one is 999, the record whose ID is
    // 1000.
    EXPECT_EQ(table().CurrentPosition(), 999);
    EXPECT_EQ(name->shown, "Name1000");
    EXPECT_TRUE(table().S_Position().Visible());
    // While the records fit in the scroll units, the bar's range is one unit per record, 0 to the
    // last position.
    EXPECT_EQ(table().S_Position().Max(), 999);
    EXPECT_EQ(table().S_Position().Value(), 999);
    EXPECT_EQ(table().QVCurrentState(), StateBrowse);
    // With a current record, add, edit and delete are all offered; an empty source offers only
    // add.
    EXPECT_EQ(table().StateFlags(), ActionAdd | ActionEdit | ActionDelete);
    // repositions counts the TableReposition events caught by the fixture's handler, and opening
    // must raise at least one.
    EXPECT_GE(repositions, 1);
}

TEST_F(Browse, KeysMoveTheWindowOverALargeRecordSource)
{
    makeClients(1000);
    open("Clients");
    list().SetFocus();
    list().userKey(key::Home);
    EXPECT_EQ(table().CurrentPosition(), 0);
    EXPECT_EQ(list().ListIndex(), 0);
    EXPECT_EQ(list().List(0), " Name0001   ");

    list().userKey(key::Up); // nothing above record 0
    EXPECT_EQ(table().CurrentPosition(), 0);

    for (int i = 0; i < 9; ++i)
        list().userKey(key::Down); // inside the window: the list moves the selection
    EXPECT_EQ(list().ListIndex(), 9);
    EXPECT_EQ(table().CurrentPosition(), 9);
    // rowsCurrentId reads the record set's ID field, which proves the record set moved with the
    // list: position 9 is ID 10.
    EXPECT_EQ(rowsCurrentId(), 10);

    list().userKey(key::Down); // on the last row: the window scrolls by one record
    EXPECT_EQ(table().WindowStart(), 1);
    EXPECT_EQ(list().ListIndex(), 9);
    EXPECT_EQ(selectedRow(), " Name0011   ");
    EXPECT_EQ(rowsCurrentId(), 11);

    list().userKey(key::PageDown); // 10 records on, shown in the last row
    EXPECT_EQ(table().CurrentPosition(), 20);
    EXPECT_EQ(list().ListIndex(), 9);
    EXPECT_EQ(selectedRow(), " Name0021   ");

    list().userKey(key::End);
    EXPECT_EQ(table().CurrentPosition(), 999);
    EXPECT_EQ(list().ListIndex(), 9);
    EXPECT_EQ(rowsCurrentId(), 1000);
    list().userKey(key::Down); // nothing below the last record
    list().userKey(key::PageDown);
    EXPECT_EQ(table().CurrentPosition(), 999);

    // From 999, PageUp goes back 10 to 989 and shows it in the top row. The bar follows to 989,
    // and the probe shows Name0990 because ID is position + 1.
    list().userKey(key::PageUp);
    EXPECT_EQ(table().CurrentPosition(), 989);
    EXPECT_EQ(list().ListIndex(), 0);
    EXPECT_EQ(table().S_Position().Value(), 989);
    EXPECT_EQ(name->shown, "Name0990");
}

// From position 4, a page of ten back would reach -6, so the move is held at the first record,
// shown in row 0.
TEST_F(Browse, PageUpNearTheTopStopsAtTheFirstRecord)
{
    makeClients(100);
    open("Clients");
    list().userKey(key::Home);
    for (int i = 0; i < 4; ++i)
        list().userKey(key::Down);
    list().userKey(key::PageUp);
    EXPECT_EQ(table().CurrentPosition(), 0);
    EXPECT_EQ(list().ListIndex(), 0);
}

// Four records are fewer than the ten rows, so the bar stays hidden. Opening selects the last
// record (position 3), Up moves to position 2 (ID 3), and a click on row 0 moves the Table to
// position 0.
TEST_F(Browse, ASmallRecordSourceLeavesTheKeysToTheListAndClicksMove)
{
    makeClients(4);
    open("Clients");
    EXPECT_EQ(list().ListCount(), 4);
    EXPECT_FALSE(table().S_Position().Visible());
    list().SetFocus();
    list().userKey(key::Up);
    EXPECT_EQ(table().CurrentPosition(), 2);
    EXPECT_EQ(rowsCurrentId(), 3);
    list().userClick(0);
    EXPECT_EQ(table().CurrentPosition(), 0);
    EXPECT_EQ(name->shown, "Name0001");
}

// With no records, no row is selected (-1), the position is -1, the probe is cleared, and only add
// is offered.
TEST_F(Browse, AnEmptyRecordSourceShowsNothing)
{
    makeClients(0);
    open("Clients");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(list().ListCount(), 0);
    EXPECT_EQ(list().ListIndex(), -1);
    EXPECT_FALSE(table().S_Position().Visible());
    EXPECT_EQ(table().CurrentPosition(), -1);
    EXPECT_EQ(name->shown, "");
    EXPECT_EQ(table().StateFlags(), ActionAdd);
}

TEST_F(Browse, MoreRecordsThanScrollUnitsAreSpreadOverTheBar)
{
    makeClients(40001);
    open("Clients");
    EXPECT_EQ(table().S_Position().Max(), 32767);
    // With 40001 records the last position is 40000, beyond the bar's 32767 units. Each unit
    // therefore stands for 40000 / 32767 ≈ 1.2207 positions: unit 0 lands on record 0 in the top
    // row, and unit 32767 lands on record 40000 in the bottom row.
    EXPECT_FLOAT_EQ(table().ScrollRatio(), 40000.0f / 32767.0f);
    table().S_Position().userScrollTo(0);
    EXPECT_EQ(table().CurrentPosition(), 0);
    EXPECT_EQ(list().ListIndex(), 0);
    table().S_Position().userScrollTo(32767);
    EXPECT_EQ(table().CurrentPosition(), 40000);
    EXPECT_EQ(list().ListIndex(), 9);
    EXPECT_EQ(selectedRow().substr(0, 9), " Name4000"); // Name40001 cut to the 10-character segment
}

TEST_F(Browse, MovesThroughTheRecordsetAreFollowed)
{
    makeClients(50);
    open("Clients");
    // The count is taken here so that only the moves made below are compared against it.
    const int before = repositions;
    rs().MoveFirst();
    EXPECT_EQ(table().CurrentPosition(), 0);
    EXPECT_EQ(list().ListIndex(), 0);
    EXPECT_EQ(list().List(0), " Name0001   ");
    EXPECT_EQ(name->shown, "Name0001");
    EXPECT_EQ(table().S_Position().Value(), 0);
    EXPECT_GT(repositions, before);
    // Move(25) from position 0 gives position 25, whose ID and name are 26.
    rs().Move(25);
    EXPECT_EQ(table().CurrentPosition(), 25);
    EXPECT_EQ(selectedRow(), " Name0026   ");
}

TEST_F(Browse, ReopeningInAnotherOrderKeepsTheCurrentRecord)
{
    makeClients(30);
    // A new Table already holds one order, so the first order added below gets index 1. That is
    // the order the opened source uses.
    b.bar("Bar0"); // the orders are declared before the form is shown
    open("Clients", 10, false);
    table().AddOrder("By city", "[City], [Name]");
    table().AddOrder("By name", "[Name] DESC");
    b.form().show();
    host.advance(100);
    EXPECT_EQ(table().OrderIndex(), 1);
    EXPECT_EQ(table().T_Data().RecordSource(), "SELECT * FROM [Clients] ORDER BY [City], [Name]");
    rs().FindFirst("[ID]=12");
    EXPECT_EQ(name->shown, "Name0012");
    // Choosing index 2 reopens the source ordered by [Name] DESC and keeps ID 12 current. Counting
    // down from Name0030, Name0012 is the 19th record, so it sits at position 30 - 12 = 18.
    table().QVSetOrder(2);
    EXPECT_EQ(table().T_Data().RecordSource(), "SELECT * FROM [Clients] ORDER BY [Name] DESC");
    EXPECT_EQ(rowsCurrentId(), 12);
    EXPECT_EQ(selectedRow(), " Name0012   ");
    EXPECT_EQ(table().CurrentPosition(), 18);
}

// code only names the test instance. In message, "<db>" is replaced by the database name actually
// set.
struct RefreshErrorCase {
    const char* databaseName; // "<db>" for the fixture's database
    const char* recordSource;
    const char* code;
    const char* message;
};

class RefreshErrors : public TableFixture, public ::testing::WithParamInterface<RefreshErrorCase> {};

TEST_P(RefreshErrors, AreReportedAsConfigurationErrors)
{
    const auto& c = GetParam();
    makeClients(3);
    open(c.recordSource, 10, false);
    // "<db>" means the fixture's own database file, so cases can name it without knowing its
    // scratch path.
    const std::string dbName = std::string(c.databaseName) == "<db>" ? db : c.databaseName;
    table().setDatabaseName(dbName);
    b.form().show();
    // The Cancel answer is queued before the box appears; Refresh still throws after the report.
    host.queueAnswer(mb::Cancel);
    try {
        table().Refresh();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // Every case expects the same error number, 32767, whatever its message.
        EXPECT_EQ(e.number(), 32767);
    }
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    std::string expected = c.message;
    const auto at = expected.find("<db>");
    if (at != std::string::npos)
        expected.replace(at, 4, dbName);
    // Each report is the message, a blank line, and the fixed hint to click OK.
    EXPECT_EQ(host.messageBoxes()[0].text, expected + "\n\nClick 'OK' for more instructions");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshErrors,
    ::testing::Values(
        RefreshErrorCase{"<db>", "", "RECORDSOURCE_NOT_DEFINED", "Table1: Recordsource not defined"},
        RefreshErrorCase{"<db>", "Nowhere", "RECORDSOURCE_NOT_FOUND",
                         "Table1: Recordsource 'Nowhere' not found in database '<db>'"},
        RefreshErrorCase{"<db>", "SELECT Nothing FROM Clients", "ERROR_IN_SQL",
                         "Table1: Error in SQL 'SELECT Nothing FROM Clients'"},
        RefreshErrorCase{"/no/such/folder/x.db", "Clients", "DATABASE_NOT_FOUND",
                         "Table1: Database '/no/such/folder/x.db' not found"},
        RefreshErrorCase{"", "Clients", "DATABASE_NOT_DEFINED", "Table1: DatabaseName not defined"}),
    [](const ::testing::TestParamInfo<RefreshErrorCase>& info) { return std::string(info.param.code); });

// In design mode the list reads no records; each of the 4 rows is a numbered placeholder, and the
// first one also states the row count.
TEST_F(Browse, DesignTimeRowsNameTheirCount)
{
    b.form().setUserMode(false);
    open("Clients", 4, false);
    ASSERT_EQ(list().ListCount(), 4);
    EXPECT_EQ(list().List(0), "String  1 of  4 visible");
    EXPECT_EQ(list().List(1), "String  2");
    EXPECT_EQ(list().List(3), "String  4");
}

TEST_F(Browse, RefreshInAddModeIsAConfigurationError)
{
    makeClients(3);
    open("Clients");
    // QVAction(ActionAdd) puts the Table in add mode, where Refresh is refused with a report and
    // an Error.
    table().QVAction(ActionAdd);
    host.queueAnswer(mb::Cancel);
    EXPECT_THROW(table().Refresh(), Error);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("Method 'Refresh' cannot be used in ADD or EDIT mode"),
              std::string::npos);
}

} // namespace
