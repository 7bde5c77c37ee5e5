// A person erases the marked records of a Clients form while someone else changes the marks
// between the question and the answer: the erase removes exactly the records the person was
// asked about, or nothing.
#include "scenario/ScenarioForm.h"

#include "quorvex/engine/Database.h"

#include <functional>
#include <ostream>

using namespace qvkm;
using namespace qvkm::test;

namespace {

// How the Table came to know the marked records before the question: the opening read them,
// the person marked the record, or the question read them again (another program wrote to the
// file after the opening).
enum class Known { AtOpening, OwnMark, ReadForTheQuestion };
// Who changes the marks while the person reads the question: another program on its own
// handle, or the form's code on the Table's own connection.
enum class Changer { OtherProgram, FormCode };

struct SwapCase {
    const char* what;
    Known known;
    Changer changer;
    int secondAnswer; // to "Other users have changed the deletion marks ..."
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class MarksSwapped : public ScenarioForm, public ::testing::WithParamInterface<SwapCase> {
protected:
    void open(const std::string& adamsMark)
    {
        makeClients("Clients", {"'Adams','Oslo'," + adamsMark, "'Brown','Rome',NULL", "'Clark','Bern',NULL",
                                "'Davis','Kyiv',NULL"});
        addBar();
        addTable("Table1", "Clients");
        addEdit("ColName", "Table1", "Name", 10);
        start();
    }
    Table& t() { return table("Table1"); }
    void change(const std::string& sql)
    {
        if (GetParam().changer == Changer::OtherProgram)
            db.exec(sql);
        else
            t().Database()->Execute(sql);
    }
    std::vector<std::string> stored() { return db.rows("SELECT Name, ifnull(DEL, '-') FROM Clients ORDER BY ID"); }
};

// Adams is marked and the question names 1 record. Before the person answers, Adams is
// recalled and Davis marked: the number is still 1, the record is not Adams. Nothing is erased
// and the person is asked again; Yes then erases Davis (the record now asked about), No nothing.
TEST_P(MarksSwapped, NothingIsErasedAndThePersonIsAskedAgainAboutTheRecordsMarkedNow)
{
    const SwapCase& c = GetParam();
    open(c.known == Known::OwnMark ? "NULL" : "'*'");
    if (c.known == Known::OwnMark) {
        t().V_List().userClick(0);
        bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    } else if (c.known == Known::ReadForTheQuestion) {
        db.exec("UPDATE Clients SET City = 'Lyon' WHERE ID = 2");
    }
    ASSERT_EQ(db.rows("SELECT Name FROM Clients WHERE DEL IS NOT NULL"), std::vector<std::string>{"Adams"});
    int boxes = 0;
    host.onMessageBox = [&](const HeadlessHost::MessageBox&) {
        if (++boxes == 1) {
            change("UPDATE Clients SET DEL = NULL WHERE ID = 1");
            change("UPDATE Clients SET DEL = '*' WHERE ID = 4");
        }
    };
    host.queueAnswer(mb::Yes);
    host.queueAnswer(c.secondAnswer);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Do You want to remove all 1 deleted records from Data Base?",
                              "Other users have changed the deletion marks. Do You want to remove all 1 deleted "
                              "records from Data Base?"}));
    if (c.secondAnswer == mb::Yes)
        EXPECT_EQ(stored(), (std::vector<std::string>{"Adams|-", "Brown|-", "Clark|-"}));
    else
        EXPECT_EQ(stored(), (std::vector<std::string>{"Adams|-", "Brown|-", "Clark|-", "Davis|*"}));
    // The list shows the records as stored.
    EXPECT_EQ(t().V_List().ListCount(), c.secondAnswer == mb::Yes ? 3 : 4);
}

INSTANTIATE_TEST_SUITE_P(
    Erase, MarksSwapped,
    ::testing::Values(SwapCase{"OpeningOtherProgramNo", Known::AtOpening, Changer::OtherProgram, mb::No},
                      SwapCase{"OpeningOtherProgramYes", Known::AtOpening, Changer::OtherProgram, mb::Yes},
                      SwapCase{"OwnMarkOtherProgramNo", Known::OwnMark, Changer::OtherProgram, mb::No},
                      SwapCase{"OwnMarkOtherProgramYes", Known::OwnMark, Changer::OtherProgram, mb::Yes},
                      SwapCase{"ReadOtherProgramNo", Known::ReadForTheQuestion, Changer::OtherProgram, mb::No},
                      SwapCase{"ReadOtherProgramYes", Known::ReadForTheQuestion, Changer::OtherProgram, mb::Yes},
                      SwapCase{"OpeningFormCodeNo", Known::AtOpening, Changer::FormCode, mb::No},
                      SwapCase{"OwnMarkFormCodeYes", Known::OwnMark, Changer::FormCode, mb::Yes}),
    [](const auto& info) { return std::string(info.param.what); });

class Erase : public ScenarioForm {
protected:
    Table& t() { return table("Table1"); }
};

// The marks change again while the person reads the second question: asked a third time, and
// the records erased are those of the last question.
TEST_F(Erase, EveryChangeOfTheMarkedRecordsWhileAskedAsksAgain)
{
    makeClients("Clients", {"'Adams','Oslo','*'", "'Brown','Rome',NULL", "'Clark','Bern',NULL", "'Davis','Kyiv',NULL"});
    addBar();
    addTable("Table1", "Clients");
    addEdit("ColName", "Table1", "Name", 10);
    start();
    const std::vector<std::string> swaps = {
        "UPDATE Clients SET DEL = NULL WHERE ID = 1; UPDATE Clients SET DEL = '*' WHERE ID = 4",
        "UPDATE Clients SET DEL = NULL WHERE ID = 4; UPDATE Clients SET DEL = 'x' WHERE ID = 3",
    };
    std::size_t boxes = 0;
    host.onMessageBox = [&](const HeadlessHost::MessageBox&) {
        if (boxes < swaps.size())
            db.exec(swaps[boxes]);
        ++boxes;
    };
    for (int i = 0; i < 3; ++i)
        host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    ASSERT_EQ(boxTexts().size(), 3u);
    EXPECT_EQ(db.rows("SELECT Name FROM Clients ORDER BY ID"), (std::vector<std::string>{"Adams", "Brown", "Davis"}));
}

// Many marked records: one of them is swapped for an unmarked one at the same count; the
// erase of the thousands asked about removes nothing, and the next question is right.
TEST_F(Erase, ASwapAmongThousandsOfMarkedRecordsIsSeen)
{
    db.exec("CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(30), City VARCHAR(20), DEL VARCHAR(1))");
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO Clients (ID, Name, DEL) SELECT i, 'N' || i, CASE WHEN i % 4 = 0 THEN '*' END FROM n");
    addBar();
    addTable("Table1", "Clients");
    addEdit("ColName", "Table1", "Name", 10);
    start();
    bool swapped = false;
    host.onMessageBox = [&](const HeadlessHost::MessageBox&) {
        if (!swapped) {
            swapped = true;
            db.exec("UPDATE Clients SET DEL = NULL WHERE ID = 12000; UPDATE Clients SET DEL = '*' WHERE ID = 12001");
        }
    };
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::No);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Do You want to remove all 5000 deleted records from Data Base?",
                              "Other users have changed the deletion marks. Do You want to remove all 5000 deleted "
                              "records from Data Base?"}));
    EXPECT_EQ(db.rows("SELECT count(*) FROM Clients"), std::vector<std::string>{"20000"});
    host.clearMessageBoxes();
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do You want to remove all 5000 deleted records from Data Base?"});
    EXPECT_EQ(db.rows("SELECT count(*), sum(ID = 12000), sum(ID = 12001) FROM Clients"),
              std::vector<std::string>{"15000|1|0"});
}

} // namespace
