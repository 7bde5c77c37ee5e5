// An SQL record source over one table that renames or computes fields is worked on through its
// table; one the engine cannot map back to a table is browsed only.
#include "ScenarioForm.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class AliasedSource : public ScenarioForm {
protected:
    void open(const std::string& source, const std::string& nameField = "Name")
    {
        makeClients("Clients", {"'Adams','Oslo',NULL", "'Brown','Rome',NULL", "'Clark','Bern',NULL"});
        addBar();
        addTable("Table1", source);
        addEdit("ColName", "Table1", nameField, 12);
        start();
    }
    Table& t() { return table("Table1"); }
};

struct SourceCase {
    const char* source;
    bool updatable;
};

class SourceKind : public AliasedSource, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceKind, OffersTheCommandsThatCanWork)
{
    open(GetParam().source);
    ASSERT_TRUE(host.messageBoxes().empty()) << host.messageBoxes()[0].text;
    EXPECT_GT(t().V_List().ListCount(), 0);
    if (GetParam().updatable)
        EXPECT_EQ(shownButtons(bar()), ActionAdd | ActionEdit | ActionDelete);
    else
        EXPECT_EQ(shownButtons(bar()), 0); // browse only
    EXPECT_EQ(t().invariantBroken(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceKind,
    ::testing::Values(
        SourceCase{"SELECT ID AS Nr, [Name], City AS Town, DEL FROM Clients WHERE City <> 'Oslo'", true},
        SourceCase{"SELECT Clients.Name AS Name, UPPER(City) & ID AS Code, DEL FROM Clients ORDER BY City", true},
        SourceCase{"SELECT Name, DEL, ID * 2 AS Twice FROM Clients WHERE ID > 1", true},
        SourceCase{"SELECT c.Name AS Name, c.DEL AS DEL FROM Clients c", false},
        SourceCase{"SELECT DISTINCT City AS Name, DEL FROM Clients", false},
        SourceCase{"SELECT City AS Name, COUNT(*) AS N FROM Clients GROUP BY City", false},
        SourceCase{"SELECT MAX(Name) AS Name, MAX(DEL) AS DEL FROM Clients", false},
        SourceCase{"SELECT Name AS Name, DEL FROM Clients UNION SELECT City, DEL FROM Clients", false},
        SourceCase{"SELECT Name AS Name, DEL FROM (SELECT * FROM Clients)", false},
        SourceCase{"SELECT a.Name AS Name, b.DEL AS DEL FROM Clients a, Clients b WHERE a.ID = b.ID", false},
        SourceCase{"SELECT x.Name AS Name FROM Clients x INNER JOIN Clients y ON x.ID = y.ID", false},
        SourceCase{"SELECT (SELECT MAX(Name) FROM Clients) AS Name, DEL FROM Clients", false},
        // An alias that is another column's name would change what the condition and the
        // writes name.
        SourceCase{"SELECT City AS Name, Name AS City, DEL FROM Clients", false}));

// A person edits, adds and marks through a source that renames its fields; the table
// holds every change, in any script, and the computed field cannot be assigned.
TEST_F(AliasedSource, EditsAndAddsReachTheBaseTable)
{
    open("SELECT ID AS Nr, Name AS [Client Name], City AS Town, UPPER(City) AS Loud, DEL FROM Clients "
         "WHERE City <> 'Oslo' ORDER BY Name",
         "Client Name");
    ASSERT_TRUE(host.messageBoxes().empty()) << host.messageBoxes()[0].text;
    ASSERT_EQ(rowsOf(t().V_List()), (std::vector<std::string>{" Brown        ", " Clark        "}));

    t().V_List().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "Brøndum 東京 Ωμέγα");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    ASSERT_TRUE(host.messageBoxes().empty()) << host.messageBoxes()[0].text;

    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColName", "Łukasz");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    ASSERT_TRUE(host.messageBoxes().empty()) << host.messageBoxes()[0].text;

    EXPECT_EQ(db.rows("SELECT Name, COALESCE(City, ''), COALESCE(DEL, '-') FROM Clients ORDER BY ID"),
              (std::vector<std::string>{"Adams|Oslo|-", "Brøndum 東京 Ωμέγα|Rome|-", "Clark|Bern|-",
                                        "Łukasz||-"}));

    // The computed field is read-only: assigning it is the engine's read-only-field error.
    auto rs = t().Recordset();
    rs->MoveFirst();
    rs->Edit();
    try {
        rs->Fields()->Item("Loud")->setValue(Variant(std::string("X")));
        ADD_FAILURE() << "a computed field took a value";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::FieldNotUpdatable);
    }
    rs->CancelUpdate();

    // Delete marks the record in the table. (The record added last has no town, so the source's
    // WHERE no longer reads it: the first one is marked.)
    t().V_List().userClick(0);
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM Clients WHERE DEL IS NOT NULL"), std::vector<std::string>{"1"});
    EXPECT_EQ(t().invariantBroken(), "");

    // Erase removes the marked record from the table, after the question.
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    ASSERT_FALSE(host.messageBoxes().empty());
    EXPECT_EQ(host.messageBoxes().back().text, "Do You want to remove all 1 deleted records from Data Base?");
    EXPECT_EQ(db.rows("SELECT Name FROM Clients ORDER BY ID"),
              (std::vector<std::string>{"Adams", "Clark", "Łukasz"}));
    EXPECT_EQ(t().invariantBroken(), "");
}

} // namespace
