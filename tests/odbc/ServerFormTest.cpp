// A person uses a Clients form whose Table reads a PostgreSQL table through ODBC: the same
// form, bar and columns as over a SQLite file; only the Table's Connect differs. The server's
// table is checked afterwards through a connection of its own.
#include "PgServer.h"
#include "scenario/ScenarioForm.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// The bar buttons expected in browse state: add, edit and delete together.
constexpr int kBrowse = ActionAdd | ActionEdit | ActionDelete;

// Each test gets a freshly named Clients table with three rows. A bar, a Table bound to that table
// through Connect, and Name and City edit columns are placed, and then the form is started.
class ServerClientsForm : public ScenarioForm {
protected:
    void SetUp() override
    {
        QV_REQUIRE_PG_SERVER();
        server = qvtest::connectPg();
        // Table names come from drop->add, and TearDown resets drop once the test ends.
        drop = std::make_unique<qvtest::DropTables>(server);
        clients = drop->add(qvtest::uniqueName("Clients"));
        // The serial ID numbers the rows 1, 2, 3 in insert order, which the stored() checks rely
        // on. DEL stays NULL until a row is marked deleted, when it holds '*'.
        server->execute("CREATE TABLE \"" + clients + "\" (\"ID\" serial PRIMARY KEY, \"Name\" varchar(30), "
                        "\"City\" varchar(20), \"DEL\" varchar(1))");
        for (const char* row : {"('Adams','Oslo')", "('Brown','Rome')", "('Clark','Bern')"})
            server->execute("INSERT INTO \"" + clients + "\" (\"Name\", \"City\") VALUES " + std::string(row));
        addBar();
        PropertyBag bag;
        bag.WriteProperty("ControlBar", std::string("Bar1"));
        bag.WriteProperty("Connect", qvtest::pgConnect());
        // DatabaseName is left empty because the Connect string alone picks the server database.
        bag.WriteProperty("DatabaseName", std::string());
        bag.WriteProperty("RecordSource", clients);
        b.place(std::make_unique<Table>(), "Table1", -1, bag).Move(1500, 120, 4000, 1200);
        // The widths set the list layout: one mark character, then Name padded to 10 plus a space,
        // then City padded to 8 plus a space, giving " Adams      Oslo     ".
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        start();
    }
    void TearDown() override { drop.reset(); }

    Table& t() { return table("Table1"); }
    ListBox& list() { return t().V_List(); }
    // The server's rows as "ID|Name|City|DEL", by ID.
    std::vector<std::string> stored()
    {
        // This reads through the test's own connection rather than the Table, so it shows only
        // what reached the server.
        auto st = server->statement();
        st->run("SELECT \"ID\", \"Name\", \"City\", \"DEL\" FROM \"" + clients + "\" ORDER BY \"ID\"");
        std::vector<std::string> out;
        while (st->fetch()) {
            std::string row;
            for (std::size_t i = 0; i < 4; ++i) {
                const Variant v = st->value(i);
                // NULL is spelled out so an unmarked DEL can be told apart from '*'.
                row += (i ? "|" : "") + (v.isNull() ? std::string("NULL") : v.toString());
            }
            out.push_back(row);
        }
        return out;
    }

    std::shared_ptr<odbc::Connection> server;
    std::unique_ptr<qvtest::DropTables> drop;
    std::string clients;
};

} // namespace

TEST_F(ServerClientsForm, BrowsesEditsAndAddsOnTheServer)
{
    EXPECT_EQ(rowsOf(list()), (std::vector<std::string>{" Adams      Oslo     ", " Brown      Rome     ",
                                                         " Clark      Bern     "}));
    // After opening, the last record (Clark, index 2) is current.
    EXPECT_EQ(list().ListIndex(), 2);
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Clark");
    EXPECT_EQ(shownButtons(bar()), kBrowse);
    // gtest evaluates the streamed message only on failure, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();

    list().userClick(1);
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Brown");
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    // Padding counts characters, not bytes: "Bäker" takes the same width as "Brown".
    retype("ColName", "Bäker");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(list().List(1), " Bäker      Rome     ");
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(t().QVCurrentState(), StateBrowse);
    // Done returns the Table to browse state before the server is read.
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Bäker|Rome|NULL", "3|Clark|Bern|NULL"}));

    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColName", "Dunn");
    retype("ColCity", "Graz");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    // The added row gets ID 4 from the serial column.
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Bäker|Rome|NULL", "3|Clark|Bern|NULL",
                                                  "4|Dunn|Graz|NULL"}));
    EXPECT_EQ(rowsOf(list()).back(), " Dunn       Graz     ");
}

TEST_F(ServerClientsForm, AnotherUsersChangeIsNotOverwritten)
{
    list().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lund");
    // The update goes through a separate connection between Edit and Save, acting as another user.
    server->execute("UPDATE \"" + clients + "\" SET \"City\" = 'Kiel' WHERE \"ID\" = 1");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    // The person is told; the other user's value stays on the server.
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("Another user changed the record"), std::string::npos)
        << host.messageBoxes()[0].text;
    EXPECT_NE(host.messageBoxes()[0].text.find("City"), std::string::npos);
    // Lund was not written, and the other user's Kiel remains.
    EXPECT_EQ(stored().front(), "1|Adams|Kiel|NULL");
}

TEST_F(ServerClientsForm, DeleteMarksRecallUnmarksAndEraseRemovesOnTheServer)
{
    list().userClick(1);
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    // Delete only marks the row: the list shows '*' in the mark column, and the row stays on the
    // server with DEL set.
    EXPECT_EQ(list().List(1), "*Brown      Rome     ");
    list().userClick(0);
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|*", "2|Brown|Rome|*", "3|Clark|Bern|NULL"}));

    // Recall unmarks only the current row, leaving Brown as the one marked row.
    bar().DeleteBtn(ControlBar::BtnRecall).userClick(); // Adams is current
    EXPECT_EQ(list().List(0), " Adams      Oslo     ");

    // The answer is queued before the click because the confirmation box is shown during Erase.
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts().back(), "Do You want to remove all 1 deleted records from Data Base?");
    EXPECT_EQ(rowsOf(list()), (std::vector<std::string>{" Adams      Oslo     ", " Clark      Bern     "}));
    // Erase removes Brown from the server, and IDs 1 and 3 keep their gap.
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "3|Clark|Bern|NULL"}));
}
