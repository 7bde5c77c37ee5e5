// Done after a Save shows the record as stored: without a second read while nothing was written
// to the database since the Save read it back, and as stored now whenever anything was, by
// another user or by the form's own code.
#include "table/TableFixture.h"

#include "quorvex/engine/Database.h"
#include "quorvex/engine/SqliteRecordset.h"
#include "quorvex/host/Keys.h"

#include <functional>

using namespace qvkm;
using namespace qvkm::test;

namespace {

class WriteSteps : public TableFixture {
public:
    using TableFixture::db;
    using TableFixture::table;

protected:
    void type(const std::string& value)
    {
        table().QVSetActiveField(*b.form().find("NameCol"));
        name->toSave = Variant(value);
        if (!table().QVCheckFieldValid())
            table().QVFieldChanged();
    }
    void command(std::int16_t action)
    {
        if (table().QVActionValid(action))
            table().QVAction(action);
    }
    std::size_t rowsRead() { return dynamic_cast<SqliteRecordset&>(rs()).rowsRead(); }
    std::string row(const std::string& name) { return " " + text::fit(name, 10) + " "; }
};

struct Between {
    const char* what;
    // Runs between the Save and Done (or in the form's ValidDone handler); returns the name now
    // stored, "" when the record is gone.
    std::function<std::string(WriteSteps&, long id, const std::string& typed)> run;
    bool inHandler = false;
    bool readAgain = true;
};

const std::vector<Between>& betweens()
{
    static const std::vector<Between> cases = {
        {"nothing", [](WriteSteps&, long, const std::string& typed) { return typed; }, false, false},
        {"another user changed the record", [](WriteSteps& t, long id, const std::string&) {
             execSql(t.db, "UPDATE Clients SET Name = 'Élise 東' WHERE ID = " + std::to_string(id));
             return std::string("Élise 東");
         }},
        {"another user changed another record", [](WriteSteps& t, long id, const std::string& typed) {
             execSql(t.db, "UPDATE Clients SET City = 'Zürich' WHERE ID = " + std::to_string(id == 1 ? 2 : 1));
             return typed;
         }},
        {"another user deleted the record", [](WriteSteps& t, long id, const std::string&) {
             execSql(t.db, "DELETE FROM Clients WHERE ID = " + std::to_string(id));
             return std::string();
         }},
        {"the form's code changed it on its own connection", [](WriteSteps& t, long id, const std::string&) {
             t.table().Database()->Execute("UPDATE Clients SET Name = 'Ågot' WHERE ID = " + std::to_string(id));
             return std::string("Ågot");
         }, true},
    };
    return cases;
}

class DoneAfterSave : public WriteSteps, public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(DoneAfterSave, ShowsTheRecordAsStoredWhateverHappenedInBetween)
{
    const bool adding = std::get<0>(GetParam());
    const Between& c = betweens()[static_cast<std::size_t>(std::get<1>(GetParam()))];
    SCOPED_TRACE(std::string(adding ? "add, " : "edit, ") + c.what);
    makeClients(30);
    open("Clients");
    list().SetFocus();
    list().userKey(key::Home);
    for (int i = 0; i < 3; ++i)
        list().userKey(key::Down);
    const std::string typed = adding ? "Nouvelle" : "Édité";
    command(adding ? ActionAdd : ActionEdit);
    type(typed);
    command(ActionSave);
    ASSERT_EQ(selectedRow(), row(typed)) << boxes();
    const long id = rowsCurrentId();
    std::string expected;
    if (c.inHandler)
        b.form().on("Table1", "ValidDone", [&](FormEvent&) { expected = c.run(*this, id, typed); });
    else
        expected = c.run(*this, id, typed);
    const std::size_t before = rowsRead();
    command(ActionDone);
    EXPECT_EQ(table().QVCurrentState(), StateBrowse);
    if (c.readAgain)
        EXPECT_GT(rowsRead(), before);
    else
        EXPECT_EQ(rowsRead(), before);
    EXPECT_EQ(selectedRow(), expected.empty() ? std::string(" #Deleted") : row(expected));
    EXPECT_EQ(name->shown, expected);
    EXPECT_EQ(table().invariantBroken(), "");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
    if (expected.empty())
        return;

    // What Done showed is the base of the next write: another user's change after it is never
    // overwritten.
    execSql(db, "UPDATE Clients SET City = 'Theirs' WHERE ID = " + std::to_string(id));
    command(ActionEdit);
    type("Mine");
    host.queueAnswer(mb::Cancel);
    EXPECT_THROW(command(ActionSave), Error);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("Another user changed the record"), std::string::npos) << boxes();
    EXPECT_EQ(queryText(db, "SELECT Name || '|' || City FROM Clients WHERE ID = " + std::to_string(id)),
              expected + "|Theirs");
}

INSTANTIATE_TEST_SUITE_P(EditAndAdd, DoneAfterSave,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, 5)));

// A mark is written through the statement kept for it, checked against the record as shown,
// and the row shows the mark as stored.
TEST_F(WriteSteps, MarksKeepCheckingTheRecordAsShown)
{
    makeClients(30);
    open("Clients");
    list().SetFocus();
    list().userKey(key::Home);
    for (int i = 0; i < 5; ++i) {
        command(ActionDelete);
        EXPECT_EQ(selectedRow(), "*" + row("Name000" + std::to_string(i + 1)).substr(1)) << i;
        list().userKey(key::Down);
    }
    EXPECT_EQ(queryText(db, "SELECT group_concat(ID) FROM Clients WHERE DEL IS NOT NULL"), "1,2,3,4,5");
    execSql(db, "UPDATE Clients SET Name = 'Öther' WHERE ID = 6");
    command(ActionDelete);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("Another user changed the record"), std::string::npos) << boxes();
    EXPECT_EQ(selectedRow(), row("Öther"));
    EXPECT_EQ(queryText(db, "SELECT coalesce(DEL, '-') FROM Clients WHERE ID = 6"), "-");
    command(ActionDelete);
    EXPECT_EQ(selectedRow(), "*" + row("Öther").substr(1));
    EXPECT_EQ(queryText(db, "SELECT DEL FROM Clients WHERE ID = 6"), "*");
}

// A Save and a mark show the record as stored. Where nothing but the values written can change
// the row, the row and the columns show them without reading the record back; a trigger that
// changes what was written (created while the form is open, by another program) is read back.
TEST_F(WriteSteps, ASaveShowsWhatATriggerStoredAndReadsNothingWithoutOne)
{
    makeClients(30);
    open("Clients");
    list().SetFocus();
    list().userKey(key::Home);
    list().userKey(key::Down);
    const long id = rowsCurrentId();
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "with the trigger" : "without a trigger");
        if (trigger)
            execSql(db, "CREATE TRIGGER Tick AFTER UPDATE ON Clients BEGIN "
                        "UPDATE Clients SET Name = new.Name || ' ✓', City = 'Stamped' WHERE ID = new.ID; END");
        const std::string typed = trigger ? "Zoë" : "Édité";
        const std::string stored = trigger ? "Zoë ✓" : typed;
        const std::size_t before = rowsRead();
        command(ActionEdit);
        type(typed);
        command(ActionSave);
        if (!trigger) {
            EXPECT_EQ(rowsRead(), before);
        }
        EXPECT_EQ(selectedRow(), row(stored)) << boxes();
        EXPECT_EQ(name->shown, stored);
        command(ActionDone);
        EXPECT_EQ(name->shown, stored);
        EXPECT_EQ(queryText(db, "SELECT Name FROM Clients WHERE ID = " + std::to_string(id)), stored);

        // The mark: the trigger stamps the row again, and the record shown is the base of the
        // recall, which lands without a conflict.
        command(ActionDelete);
        EXPECT_EQ(selectedRow(), "*" + row(trigger ? stored + " ✓" : stored).substr(1)) << boxes();
        command(ActionRecall);
        EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
        const std::string after = trigger ? stored + " ✓ ✓" : stored;
        EXPECT_EQ(selectedRow(), row(after));
        EXPECT_EQ(queryText(db, "SELECT Name || '|' || coalesce(DEL, '-') FROM Clients WHERE ID = " + std::to_string(id)),
                  after + "|-");
        EXPECT_EQ(table().invariantBroken(), "");
        if (trigger)
            execSql(db, "DROP TRIGGER Tick");
    }
}

} // namespace
