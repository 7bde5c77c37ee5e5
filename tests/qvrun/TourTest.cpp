// The genres example run by the built qvrun program, as CI runs it: the tour script drives
// the form over a copy of Chinook with a DEL field; the transcript and the database show
// what it did.
#include "QvrunFixture.h"

using namespace qvkm::test;

namespace {

class GenresTour : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path examples(QVKM_EXAMPLES_DIR);
        std::filesystem::copy_file(examples / "genres" / "genres.json", dir.file("genres.json"));
        std::filesystem::copy_file(examples / "genres" / "tour.qvs", dir.file("tour.qvs"));
        // What make-db.sh does: a copy of the sample with the DEL field.
        std::filesystem::rename(dir.copyOfSample("Chinook_Sqlite.sqlite"), db);
        execSql(db, "ALTER TABLE Genre ADD COLUMN DEL VARCHAR(1);");
    }

    ScratchDir dir;
    const std::string db = dir.file("genres.db");
};

TEST_F(GenresTour, RunsToItsEndAndLeavesTheGenresAsTheyWere)
{
    const RunResult r = runProgram(dir, {"--headless", "--script", dir.file("tour.qvs"), "--transcript",
                                         dir.file("tour.txt"), dir.file("genres.json")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    const std::string transcript = readFile(dir.file("tour.txt"));
    EXPECT_TRUE(inOrder(transcript,
                        {"event Table1 TableActivated", "row 0 \" 1    Rock", "show ColName.FieldText TextBox text=\"Metal\"",
                         "event Table1 ControlBarAdd", "event ColName Validate(True)", "event Table1 ValidSave(True)",
                         "show ColID.FieldAutoID Label caption=\"26\"", "event Table1 ValidDone(True)",
                         "row 9 \" 26   Polka ", "event Table1 ControlBarEdit", "event Table1 ValidSave(False)",
                         "event Table1 ValidSave(True)", "row 9 \" 26   Polka & Waltz ", "event Table1 ValidDelete(True)",
                         "event Table1 ValidRecall(True)", "event Table1 ValidDelete(True)",
                         "box title=\"Quorvex\" icon=Question buttons=Yes,No text=\"Do You want to remove all 1 "
                         "deleted records from Data Base?\" answer=Yes",
                         "call Table1 Recordset.RecordCount -> 25", "row 0 \" 23   Alternative ",
                         "call ColName DataValue -> \"Alternative\"", "event Table1 ValidClose(True)",
                         "form unloaded"}));
    // The new genre was added, renamed, marked, recalled, marked again and erased.
    EXPECT_EQ(queryText(db, "SELECT COUNT(*) || ' ' || MAX(GenreId) FROM Genre"), "25 25");
    EXPECT_EQ(queryText(db, "SELECT COUNT(*) FROM Genre WHERE DEL IS NOT NULL OR Name LIKE 'Polka%'"), "0");
    EXPECT_EQ(queryText(db, "SELECT group_concat(Name, '|') FROM (SELECT Name FROM Genre WHERE GenreId IN (1, 3, 25) "
                            "ORDER BY GenreId)"),
              "Rock|Metal|Opera");
}

TEST_F(GenresTour, AFailingLineEndsTheProgramWithStatus1)
{
    writeFile(dir.file("tour.qvs"), "show Table1.V_List\nexpect Polka\n");
    const RunResult r = runProgram(dir, {"--headless", "--script", dir.file("tour.qvs"), dir.file("genres.json")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, dir.file("tour.qvs") + ":2: expected the last transcript entry to contain \"Polka\"; the last "
                                            "entry is: row 9 \" 25   Opera                          \" selected\n");
    EXPECT_TRUE(inOrder(r.out, {"show Table1.V_List ListBox count=10 selected=9", "row 9 \" 25   Opera"}));
}

// A script drives a headless or rendered run; in a window the person does.
TEST_F(GenresTour, TheProgramRefusesAScriptInAWindowWithStatus2)
{
    const RunResult r = runProgram(dir, {"--script", dir.file("tour.qvs"), dir.file("genres.json")});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--headless or --screenshot"), std::string::npos) << r.err;
}

} // namespace
