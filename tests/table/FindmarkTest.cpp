/*
 * Tests RecordSourceSql::GetFindmark, which turns the current record of a recordset into a
 * condition, against FindFirst on a second recordset. A hand-made table checks the text of a mark:
 * quoting, NULL and leaving out memo fields. The sample databases check that sampled records are
 * found again with equal values. A dates table checks that early dates and fractional numbers
 * match exactly.
 */
#include "support/SqliteFixture.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Fields.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/controls/table/RecordSourceSql.h"

#include <gtest/gtest.h>

using namespace qvkm;
using namespace qvkm::test;

namespace {

TEST(Findmark, NamesEveryFieldButMemos)
{
    HeadlessHost host;
    ScratchDir dir;
    const std::string db = dir.file("people.db");
    execSql(db, "CREATE TABLE People (ID INTEGER, Name VARCHAR(30), Born DATETIME, Notes TEXT);"
                "INSERT INTO People VALUES (7, 'O''Brien', NULL, 'long text');");
    auto database = DBEngine::OpenDatabase(db, false, false, "");
    auto rs = database->OpenRecordset("People");
    // The TEXT column Notes is left out. The quote in O'Brien is written as 'O'+"'"+'Brien', the
    // NULL date becomes IS NULL, and the number keeps a leading blank.
    EXPECT_EQ(RecordSourceSql::GetFindmark(*rs), "[ID]= 7 AND [Name]='O'+\"'\"+'Brien' AND [Born] IS NULL");
    rs->MoveNext();
    EXPECT_EQ(RecordSourceSql::GetFindmark(*rs), ""); // no current record
}

// Every record of the table is found again by the mark made from it: the first record with
// the same values, which is the record itself where the values are unique.
void expectMarksFindTheirRecords(Database& db, const std::string& source, int step)
{
    // A separate finder recordset runs FindFirst, so the search never moves rs, which the loop is
    // walking.
    auto rs = db.OpenRecordset(source);
    auto finder = db.OpenRecordset(source);
    long checked = 0;
    // Stepping by step records samples large tables; the loop stops at Eof after the last step.
    for (rs->MoveFirst(); !rs->Eof(); rs->Move(step)) {
        const std::string mark = RecordSourceSql::GetFindmark(*rs);
        ASSERT_FALSE(mark.empty()) << source;
        finder->FindFirst(mark);
        ASSERT_FALSE(finder->NoMatch()) << source << ": " << mark;
        const auto fields = rs->Fields();
        for (int i = 0; i < fields->Count(); ++i) {
            if (fields->Item(i)->Type() == 11 || fields->Item(i)->Type() == 12)
                continue;
            EXPECT_TRUE(finder->Fields(i)->Value() == rs->Fields(i)->Value()) << source << ": " << mark;
        }
        ++checked;
    }
    // At least one record must be checked, so an empty source fails rather than passing vacuously.
    EXPECT_GT(checked, 0) << source;
}

TEST(Findmark, FindsItsRecordAgainInTheSampleDatabases)
{
    HeadlessHost host;
    ScratchDir dir;
    auto chinook = DBEngine::OpenDatabase(dir.copyOfSample("Chinook_Sqlite.sqlite"), false, true, "");
    for (const char* t : {"Album", "Artist", "Customer", "Employee", "Genre", "Invoice", "InvoiceLine",
                          "MediaType", "Playlist", "Track"})
        expectMarksFindTheirRecords(*chinook, t, 37);
    auto northwind = DBEngine::OpenDatabase(dir.copyOfSample("northwind.db"), false, true, "");
    for (const char* t : {"Categories", "Customers", "Employees", "Orders", "Products", "Shippers", "Suppliers"})
        expectMarksFindTheirRecords(*northwind, t, 13);
}

TEST(Findmark, DatesBefore1930AndFractionalNumbersMatchExactly)
{
    HeadlessHost host;
    ScratchDir dir;
    const std::string db = dir.file("dates.db");
    // Each column type appears with one value from 1925 and one from 2025, plus fractions such as
    // 0.1 and 1e-20, which only match if written exactly.
    execSql(db, "CREATE TABLE D (Born DATETIME, Seen DATETIME, Ratio SINGLE, Price CURRENCY, Amount DOUBLE, Ok BOOLEAN);"
                "INSERT INTO D VALUES ('1925-03-04', '1925-03-04 13:14:15', 0.1, 12.3456, 0.1, -1);"
                "INSERT INTO D VALUES ('2025-03-04', '2025-03-04 00:00:00', 2.5, 1, 1e-20, 0);");
    auto database = DBEngine::OpenDatabase(db, false, false, "");
    auto rs = database->OpenRecordset("D");
    // The one record made in 1925 must not be taken for the one of 2025, and back.
    const std::string first = RecordSourceSql::GetFindmark(*rs);
    // The 1925 date carries its full year and an explicit zero time in the mark.
    EXPECT_NE(first.find("#3/4/1925 0:0:0#"), std::string::npos) << first;
    rs->MoveLast();
    const std::string last = RecordSourceSql::GetFindmark(*rs);
    auto finder = database->OpenRecordset("D");
    finder->FindFirst(last);
    ASSERT_FALSE(finder->NoMatch()) << last;
    // AbsolutePosition counts from zero, so the second, 2025 record is at 1.
    EXPECT_EQ(finder->AbsolutePosition(), 1);
    finder->FindFirst(first);
    ASSERT_FALSE(finder->NoMatch()) << first;
    EXPECT_EQ(finder->AbsolutePosition(), 0);
}

} // namespace
