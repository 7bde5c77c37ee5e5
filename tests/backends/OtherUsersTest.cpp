// Another user changes the data under a person's Clients form, through a connection of their
// own, over each backend: what the person sees and what ends in the database.
#include "BackendForm.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class OtherUsers : public BackendForm {
protected:
    void open(const std::vector<std::string>& values = {"'Adams','Oslo',NULL", "'Brown','Rome',NULL",
                                                        "'Clark','Bern',NULL"})
    {
        clients = makeClientsTable(values);
        addBar();
        addTable("Table1", clients);
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        start();
    }
    // What the other user runs; "@" stands for the Clients table.
    void other(std::string sql)
    {
        sql.replace(sql.find('@'), 1, "\"" + clients + "\"");
        backend->exec(sql);
    }
    Table& t() { return table("Table1"); }
    ListBox& list() { return t().V_List(); }
    std::string shown(const char* column) { return edit(column).FieldText().Text(); }

    std::string clients;
};

TEST_P(OtherUsers, MovingOntoARecordShowsItAsStoredNow)
{
    open();
    other("UPDATE @ SET \"City\" = 'Paris' WHERE \"ID\" = 1");
    list().userClick(0);
    EXPECT_EQ(shown("ColCity"), "Paris");
    EXPECT_EQ(list().List(0), " Adams      Paris    ");
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_P(OtherUsers, RowsDeletedElsewhereShowAsDeletedAndBrowsingGoesOn)
{
    std::vector<std::string> values;
    for (int i = 0; i < 12; ++i)
        values.push_back("'N" + std::to_string(i + 10) + "','C',NULL");
    open(values);
    const int window = list().ListCount();
    ASSERT_GT(window, 2);
    ASSERT_LT(window, 10);
    other("DELETE FROM @ WHERE \"ID\" IN (2, 3, 11)");
    other("INSERT INTO @ (\"Name\", \"City\") VALUES ('New','C')");

    list().userKey(key::Home);
    for (int i = 0; i < 11; ++i)
        list().userKey(key::Down);
    list().userKey(key::PageUp);
    list().userKey(key::Home);
    list().userKey(key::Down); // onto a vanished record
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    EXPECT_EQ(list().ListCount(), window);
    EXPECT_EQ(list().ListIndex(), 1);
    EXPECT_EQ(list().List(1), " #Deleted");
    EXPECT_EQ(shown("ColName"), "");
    EXPECT_EQ(shownButtons(bar()), ActionAdd); // nothing to edit or mark

    list().userKey(key::Down);
    list().userKey(key::Down);
    EXPECT_EQ(shown("ColName"), "N13");
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();

    // Refresh drops the vanished rows and shows the ones added elsewhere.
    t().Refresh();
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    list().userKey(key::End);
    EXPECT_EQ(shown("ColName"), "New");
    EXPECT_EQ(backend->rows("SELECT COUNT(*) FROM \"" + clients + "\"")[0], "10");
    EXPECT_EQ(backend->rows("SELECT \"Name\" FROM \"" + clients + "\" WHERE \"DEL\" IS NOT NULL"),
              std::vector<std::string>{"N13"});
}

TEST_P(OtherUsers, EraseAsksAgainWhenOthersChangedTheMarksBeforeItRuns)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL", "'Clark','Bern',NULL"});
    bool marked = false;
    host.onMessageBox = [&](const HeadlessHost::MessageBox&) {
        if (!marked) { // while the person reads the first question
            marked = true;
            other("UPDATE @ SET \"DEL\" = '*' WHERE \"ID\" = 2");
        }
    };
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Do You want to remove all 1 deleted records from Data Base?",
                              "Other users have changed the deletion marks. Do You want to remove all 2 deleted "
                              "records from Data Base?"}));
    EXPECT_EQ(stored(clients), std::vector<std::string>{"3|Clark|Bern|NULL"});
}

// The other user recalls the record the question is about and marks another: the same number,
// other records. Nothing is erased, and the person is asked again about the record marked now.
TEST_P(OtherUsers, EraseErasesOnlyTheRecordsItAskedAbout)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL", "'Clark','Bern',NULL"});
    bool swapped = false;
    host.onMessageBox = [&](const HeadlessHost::MessageBox&) {
        if (!swapped) {
            swapped = true;
            other("UPDATE @ SET \"DEL\" = NULL WHERE \"ID\" = 1");
            other("UPDATE @ SET \"DEL\" = '*' WHERE \"ID\" = 3");
        }
    };
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::No);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Do You want to remove all 1 deleted records from Data Base?",
                              "Other users have changed the deletion marks. Do You want to remove all 1 deleted "
                              "records from Data Base?"}));
    EXPECT_EQ(stored(clients), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Rome|NULL", "3|Clark|Bern|*"}));
    host.clearMessageBoxes();
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do You want to remove all 1 deleted records from Data Base?"});
    EXPECT_EQ(stored(clients), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Rome|NULL"}));
}

// Another table's rows refer to a marked record through a declared key: nothing is erased and
// the person is told which table refers (on a server, the server's own refusal).
TEST_P(OtherUsers, ARecordThatRowsOfAnotherTableReferToIsNotErased)
{
    const std::string orders = backend->tableName("Orders"); // dropped before the clients
    open({"'Adams','Oslo','*'", "'Brown','Rome','*'", "'Clark','Bern',NULL"});
    backend->exec("CREATE TABLE \"" + orders + "\" (\"ID\" " + backend->serialKey() + ", \"Client\" INTEGER REFERENCES \"" +
                  clients + "\" (\"ID\"))");
    backend->exec("INSERT INTO \"" + orders + "\" (\"Client\") VALUES (2)");
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::OK);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    const auto texts = boxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find("referred to by table " + orders), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("; nothing was erased."), std::string::npos) << texts[1];
    EXPECT_EQ(stored(clients), (std::vector<std::string>{"1|Adams|Oslo|*", "2|Brown|Rome|*", "3|Clark|Bern|NULL"}));
    // Without the reference the erase goes on.
    backend->exec("DELETE FROM \"" + orders + "\"");
    host.clearMessageBoxes();
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do You want to remove all 2 deleted records from Data Base?"});
    EXPECT_EQ(stored(clients), std::vector<std::string>{"3|Clark|Bern|NULL"});
}

TEST_P(OtherUsers, MarkingARecordDeletedElsewhereSaysSoAndMarksNothing)
{
    open();
    list().userClick(1);
    other("DELETE FROM @ WHERE \"ID\" = 2");
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{
                              "The record \"Brown Rome\" was deleted by another user; nothing was changed."});
    EXPECT_EQ(stored(clients), (std::vector<std::string>{"1|Adams|Oslo|NULL", "3|Clark|Bern|NULL"}));
}

// The other user holds the record locked (a transaction left open): the save waits a moment,
// then asks; Cancel keeps the typing pending, Retry after the lock is gone writes it.
TEST_P(OtherUsers, ALockedRecordAsksRetryOrCancelAndNothingIsLost)
{
    open();
    list().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");
    auto lock = backend->lockRecord(clients, 1);

    host.queueAnswer(mb::Cancel);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].style & 7, mb::RetryCancel);
    EXPECT_EQ(host.messageBoxes()[0].text.rfind("The database is busy", 0), 0u) << host.messageBoxes()[0].text;
    EXPECT_EQ(shownButtons(bar()), ActionChanged);
    EXPECT_EQ(shown("ColCity"), "Lyon");

    host.onMessageBox = [&](const HeadlessHost::MessageBox&) { lock->release(); };
    host.queueAnswer(mb::Retry);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 2u);
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(stored(clients), (std::vector<std::string>{"1|Adams|Lyon|NULL", "2|Brown|Rome|NULL", "3|Clark|Bern|NULL"}));
}

QV_INSTANTIATE_PER_BACKEND(OtherUsers);

} // namespace
