// Values as other tools store them: read with the right kind and text, written back without
// loss, and found again by the find mark made from them.
#include "values/ValuesDb.h"

#include "quorvex/controls/table/RecordSourceSql.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Fields.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace qvkm;
using namespace qvkm::test;

namespace {

// Each test gets a fresh table V in its own scratch file. `at` reads it through the engine and
// `stored` reads it through plain SQLite. Members are destroyed in reverse order, so `database`
// goes before `dir` and `host`.
class StoredValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.file("values.db");
        makeValuesTable(file);
        // The table is written and its SQLite connection closed before the engine opens the file,
        // so the engine sees every row.
        database = DBEngine::OpenDatabase(file, false, false, "");
    }
    // Opens a new recordset on every call and moves it to the record whose K equals `key`. A
    // missing key only records a failure: the recordset still comes back, positioned wherever
    // FindFirst leaves it.
    std::shared_ptr<Recordset> at(int key, const std::string& order = "")
    {
        auto rs = database->OpenRecordset("SELECT * FROM V" + (order.empty() ? "" : " ORDER BY " + order));
        rs->FindFirst("[K]=" + std::to_string(key));
        EXPECT_FALSE(rs->NoMatch()) << key;
        return rs;
    }
    // A stored value as "text/storage class" (1 integer, 2 real, 3 text), read by plain SQLite.
    std::string stored(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        std::string out = "<none>";
        if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            out = std::string(t ? reinterpret_cast<const char*>(t) : "NULL") + "/" +
                  std::to_string(sqlite3_column_type(st, 0));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    HeadlessHost host;
    ScratchDir dir;
    std::string file;
    std::shared_ptr<Database> database;
};

// Each case names a record and field, the Variant kind expected and its text. Stored -1 and 2 in B
// both read as True, '12x' in the INTEGER column L stays a String, and 1577836800 in T reads as
// the date 2020-01-01.
TEST_F(StoredValues, AreReadWithTheirKindAndShownAsPeopleWriteThem)
{
    struct Case {
        int key;
        const char* field;
        VarType type;
        const char* text;
    };
    const Case cases[] = {
        {1, "B", VarType::Boolean, "True"},  // SQLite's TRUE
        {2, "B", VarType::Boolean, "True"},  // the desktop's True
        {3, "B", VarType::Boolean, "False"},
        {5, "B", VarType::Boolean, "True"},
        {1, "L", VarType::LongLong, "9999999999"},
        {2, "L", VarType::LongLong, "9007199254740993"},
        {3, "L", VarType::Long, "-5"},
        {4, "L", VarType::String, "12x"},
        {2, "S", VarType::String, "abc"},
        {4, "S", VarType::Double, "2.5"},
        {1, "C", VarType::Currency, "0.3"},
        {5, "C", VarType::Currency, "-0.0001"},
        {4, "C", VarType::String, "n/a"},
        {1, "D", VarType::Double, "100000"},
        {5, "D", VarType::Double, "3000000000"},
        {6, "D", VarType::Double, "1E+15"},
        {4, "D", VarType::Double, "1E-20"},
        {2, "D", VarType::String, "1.5x"},
        {1, "T", VarType::Date, "2020-01-05 10:00:00.123"},
        {2, "T", VarType::Date, "2020-01-05 10:00:00"},
        {3, "T", VarType::Date, "2020-05-31"},             // a Julian day number
        {4, "T", VarType::Date, "2020-01-01"},             // a Unix time
        {5, "T", VarType::Date, "2020-01-01"},             // the desktop's day count
        {7, "T", VarType::Date, "2020-01-05"},
        {8, "T", VarType::String, "not a date"},
        {1, "U", VarType::Long, "1"},
        {2, "U", VarType::String, "1"},
        {3, "U", VarType::Double, "1.5"},
        {2, "X", VarType::String, "日本語"},
    };
    // EXPECT rather than ASSERT, so every case is checked and each failure names its key and
    // field.
    for (const auto& c : cases) {
        const Variant v = at(c.key)->Fields(c.field)->Value();
        EXPECT_EQ(v.type(), c.type) << c.key << " " << c.field;
        EXPECT_EQ(v.toString(), c.text) << c.key << " " << c.field;
    }
}

TEST_F(StoredValues, SixtyFourBitKeysAndFractionsOfSecondsSurviveEditing)
{
    auto rs = at(1);
    // Every field is first rewritten with its own displayed text, so any loss in that text shows
    // up as changed stored values.
    rs->Edit();
    // What a form does on save: every column writes back the text it shows.
    const auto fields = rs->Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        auto f = fields->Item(i);
        if (f->Type() != 11 && f->Name() != "K")
            f->setValue(Variant(f->Value().toString()));
    }
    // X is then set to a new value, and the check on X confirms that the row was really written.
    rs->Fields("X")->setValue("changed");
    ASSERT_NO_THROW(rs->Update());
    // After the text round trip, L must remain integer class 1, T text class 3 and D real class 2.
    // SQLite prints the real as "100000.0".
    EXPECT_EQ(stored("SELECT L FROM V WHERE K = 1"), "9999999999/1");
    EXPECT_EQ(stored("SELECT T FROM V WHERE K = 1"), "2020-01-05 10:00:00.123/3");
    EXPECT_EQ(stored("SELECT D FROM V WHERE K = 1"), "100000.0/2");
    EXPECT_EQ(stored("SELECT X FROM V WHERE K = 1"), "changed/3");

    rs = at(2);
    rs->Edit();
    // 9007199254740995 is 2^53+3, which no double can hold. Storing it exactly shows the value
    // went through as a 64-bit integer.
    rs->Fields("L")->setValue(Variant(std::int64_t{9007199254740995}));
    rs->Fields("T")->setValue(Variant(*Date::parse("2021-02-03 04:05:06.789")));
    rs->Update();
    EXPECT_EQ(stored("SELECT L FROM V WHERE K = 2"), "9007199254740995/1");
    EXPECT_EQ(stored("SELECT T FROM V WHERE K = 2"), "2021-02-03 04:05:06.789/3") << "dates are written as ISO text";
    rs = at(3);
    rs->Edit();
    // The smallest 64-bit integer, given as text, must still be stored as integer class 1.
    rs->Fields("L")->setValue("-9223372036854775808");
    rs->Update();
    EXPECT_EQ(stored("SELECT L FROM V WHERE K = 3"), "-9223372036854775808/1");
}

// Every record is found again by the mark made from it, in the table's order and in another
// one, whatever the storage class and form of its values.
TEST_F(StoredValues, FindMarksFindTheRecordTheyWereMadeFrom)
{
    // Rows 6, 7 and 8 match in every column but T, and they tie on D in the second order. A mark
    // must tell them apart in both orders.
    for (const char* order : {"", "D DESC, K DESC"}) {
        auto rs = database->OpenRecordset(std::string("SELECT * FROM V") + (*order ? " ORDER BY " : "") + order);
        // A second recordset does the searching, so `rs` keeps its place while it walks.
        auto finder = database->OpenRecordset(std::string("SELECT * FROM V") + (*order ? " ORDER BY " : "") + order);
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
            const std::string mark = RecordSourceSql::GetFindmark(*rs);
            SCOPED_TRACE(mark);
            ASSERT_FALSE(mark.empty());
            EXPECT_EQ(mark.find("[M]="), std::string::npos) << "memos take no part but for a null";
            EXPECT_EQ(mark.find("[O]="), std::string::npos) << "nor do blobs";
            finder->FindFirst(mark);
            ASSERT_FALSE(finder->NoMatch());
            // Equal positions show the very record was found, not just one with equal values.
            EXPECT_EQ(finder->AbsolutePosition(), rs->AbsolutePosition());
        }
    }
}

// The criterion quotes the stored value, not its display. C of record 1 gives 0.30000000000000004
// where the value reads as "0.3". Julian day 2459000.5 stays a number, and the blob in U, the memo
// and O give no criterion.
TEST_F(StoredValues, FieldCriteriaCompareWithTheStoredValue)
{
    struct Case {
        int key;
        const char* field;
        const char* criterion;
    };
    const Case cases[] = {
        {1, "B", "[B]=True"},
        {3, "B", "[B]=False"},
        {1, "L", "[L]= 9999999999"},
        {2, "S", "[S]='abc'"},
        {1, "C", "[C]= 0.30000000000000004"},
        {2, "D", "[D]='1.5x'"},
        {5, "D", "[D]= 3000000000"},
        {1, "T", "[T]='2020-01-05 10:00:00.123'"},
        {2, "T", "[T]='2020-01-05T10:00:00'"},
        {3, "T", "[T]= 2459000.5"},
        {6, "T", "[T]=#1/5/2020 0:0:0#"},
        {7, "T", "[T]='2020-01-05 00:00:00'"},
        {2, "X", "[X]='日本語'"},
        {4, "X", "[X]='a'+\"'\"+'b'"},
        {3, "X", "[X] IS NULL"},
        {1, "U", "[U]= 1"},
        {2, "U", "[U]='1'"},
        {4, "U", ""},
        {1, "M", ""},
        {1, "O", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordSourceSql::FieldCriterion(*at(c.key), c.field), c.criterion) << c.key << " " << c.field;
}

// B holds 1, -1, 0, NULL, 2, 0, 0, 0 for keys 1 to 8. True matches every nonzero value, and key
// 4's NULL matches neither True nor <>True.
TEST_F(StoredValues, YesNoCriteriaCompareByTruth)
{
    struct Case {
        const char* criterion;
        std::vector<int> keys; // every match, in key order
    };
    const std::vector<Case> cases = {
        {"B=True", {1, 2, 5}},
        {"[B] = true", {1, 2, 5}},
        {"True = [B]", {1, 2, 5}},
        {"[B]<>True", {3, 6, 7, 8}},
        {"B=False", {3, 6, 7, 8}},
        {"[B]<>False AND K > 1", {2, 5}},
        {"(B=True) OR K = 3", {1, 2, 3, 5}},
        {"B = -1", {2}}, // a number is compared as the number it is
        {"B + 0 = True", {2}},
    };
    for (const auto& c : cases) {
        auto rs = database->OpenRecordset("SELECT * FROM V ORDER BY K");
        std::vector<int> found;
        // Collects every match by starting with FindFirst and stepping with FindNext until
        // NoMatch.
        for (rs->FindFirst(c.criterion); !rs->NoMatch(); rs->FindNext(c.criterion))
            found.push_back(rs->Fields("K")->Value().toInt32());
        EXPECT_EQ(found, c.keys) << c.criterion;
    }
    // Where "=" assigns, True stays the desktop's -1.
    database->Execute("UPDATE V SET B = True WHERE K = 3");
    EXPECT_EQ(stored("SELECT B FROM V WHERE K = 3"), "-1/1");
}

} // namespace
