/*
 * Exercises a Recordset opened on the `clients()` fixture database, whose Clients table holds five
 * rows with IDs 1 to 5 and seven fields. Each test drives one area: navigation, typed reads,
 * conversion on assignment, adding and deleting, read-only sources, opening errors, finds, filters
 * and clones, optimistic updates, reposition announcements and the DataControl. `errorOf` runs a
 * lambda and returns the error number it raised, so most checks compare that number. Tests that
 * write leave the shared keyset with holes until a requery, and later steps in the same test rely
 * on that state.
 */
#include "EngineFixture.h"

#include "quorvex/engine/DataControl.h"

using namespace qvkm;
using qvkm::test::EngineTest;
using qvkm::test::errorOf;

namespace {

using RecordsetTest = EngineTest;

// Collects the IDs from the first record to EOF and leaves the set at EOF; the set must hold a
// record, since MoveFirst on an empty set raises 3021.
std::vector<long> ids(Recordset& rs)
{
    std::vector<long> out;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        out.push_back(rs.Fields("ID")->Value().toInt32());
    return out;
}

// Reads the first field of the first row through a snapshot, turning a null into "<null>" so that
// a null can be told apart from empty text.
std::string stored(Database& db, const std::string& sql)
{
    auto rs = db.OpenRecordset(sql, dbOpenSnapshot);
    const Variant v = rs->Fields(0)->Value();
    return v.isNull() ? "<null>" : v.toString();
}

TEST_F(RecordsetTest, NavigationFollowsCurrentRecordRules)
{
    auto db = clients();
    // Sorted by Name descending, the IDs come as 3, 5, 4, 2, 1, which the positions and values
    // checked below rely on.
    auto rs = db->OpenRecordset("SELECT * FROM [Clients] ORDER BY [Name] DESC");
    EXPECT_EQ(rs->Type(), dbOpenDynaset);
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(ids(*rs), (std::vector<long>{3, 5, 4, 2, 1}));
    EXPECT_TRUE(rs->Eof());
    // Past the last record there is no position, so AbsolutePosition answers -1, and moving on,
    // reading a field or taking a bookmark raise 3021.
    EXPECT_EQ(rs->AbsolutePosition(), -1);
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), 3021);
    EXPECT_EQ(errorOf([&] { rs->Fields("ID")->Value(); }), 3021);
    EXPECT_EQ(errorOf([&] { rs->Bookmark(); }), 3021);
    rs->MoveLast();
    EXPECT_EQ(rs->AbsolutePosition(), 4);
    // From position 4, a move of -3 lands on position 1, which is ID 5 in this order.
    rs->Move(-3);
    EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 5);
    // A move past the start stops at BOF rather than raising, but from BOF any further backward
    // move raises 3021.
    rs->Move(-10);
    EXPECT_TRUE(rs->Bof());
    EXPECT_EQ(errorOf([&] { rs->MovePrevious(); }), 3021);
    EXPECT_EQ(errorOf([&] { rs->Move(-1); }), 3021);
    // BOF counts as the place before the first record, so a move of 2 lands on position 1 rather
    // than 2.
    rs->Move(2); // from BOF: the second record
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    rs->Move(40);
    EXPECT_TRUE(rs->Eof());
    rs->setAbsolutePosition(2);
    const Variant mark = rs->Bookmark();
    EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 4);
    rs->MoveFirst();
    rs->setBookmark(mark);
    EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 4);
    // Valid positions run from 0 to 4 here, so 5 raises 3001. A bookmark that was never issued,
    // whether a number or text, raises 3159.
    EXPECT_EQ(errorOf([&] { rs->setAbsolutePosition(5); }), 3001);
    EXPECT_EQ(errorOf([&] { rs->setBookmark(Variant(99)); }), 3159);
    EXPECT_EQ(errorOf([&] { rs->setBookmark(Variant("x")); }), 3159);
    EXPECT_EQ(errorOf([&] { rs->Fields("Nope"); }), 3265);

    auto none = db->OpenRecordset("SELECT * FROM Clients WHERE ID > 100");
    EXPECT_TRUE(none->Bof());
    EXPECT_TRUE(none->Eof());
    EXPECT_EQ(none->RecordCount(), 0);
    EXPECT_EQ(errorOf([&] { none->MoveFirst(); }), 3021);
    EXPECT_EQ(errorOf([&] { none->MoveLast(); }), 3021);
    rs->Close();
    // After Close, every navigation call raises 3420.
    EXPECT_EQ(errorOf([&] { rs->MoveFirst(); }), 3420);
}

TEST_F(RecordsetTest, ValuesReadInTheirFieldTypes)
{
    auto db = clients();
    // Opening by a bare table name returns a dynaset whose fields read back as Long, String, Date,
    // Boolean, Currency, memo text and a null DEL.
    auto rs = db->OpenRecordset("Clients");
    rs->FindFirst("[ID] = 3");
    ASSERT_FALSE(rs->NoMatch());
    struct Case {
        const char* field;
        VarType type;
        const char* text;
    };
    const Case cases[] = {
        {"ID", VarType::Long, "3"},
        {"Name", VarType::String, "O'Brien"},
        {"Born", VarType::Date, "1980-03-04 13:04:05"},
        {"Active", VarType::Boolean, "True"},
        {"Amount", VarType::Currency, "2.25"},
        {"Notes", VarType::String, "memo"},
        {"DEL", VarType::Null, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const Variant v = rs->Fields(c.field)->Value();
        EXPECT_EQ(v.type(), c.type);
        if (!v.isNull()) {
            EXPECT_EQ(v.type() == VarType::Date ? v.toDate().toIsoDateTime() : v.toString(), c.text);
        }
    }
    // A true Boolean reads as -1 when taken as an integer.
    EXPECT_EQ(rs->Fields("Active")->Value().toInt32(), -1);
}

TEST_F(RecordsetTest, AssignedValuesAreConvertedOrRefused)
{
    auto db = clients();
    auto rs = db->OpenRecordset("SELECT * FROM Clients WHERE ID = 1");
    // Before Edit or AddNew, there is no edit buffer, so assigning, Update and CancelUpdate each
    // raise 3020.
    EXPECT_EQ(errorOf([&] { rs->Fields("Name")->setValue(Variant("x")); }), 3020);
    EXPECT_EQ(errorOf([&] { rs->Update(); }), 3020);
    EXPECT_EQ(errorOf([&] { rs->CancelUpdate(); }), 3020);
    struct Bad {
        const char* field;
        Variant value;
        int error;
    };
    // Text that does not convert to the field type raises 3421, while text longer than the field
    // raises 3163. Name accepts 20 characters and refuses 21, so its limit is 20.
    const Bad bad[] = {
        {"ID", Variant("abc"), 3421},
        {"ID", Variant(1e20), 3421}, // beyond the 64 bits of an INTEGER
        {"Born", Variant("not a date"), 3421},
        {"Active", Variant("maybe"), 3421},
        {"Amount", Variant("1,5x"), 3421},
        {"Name", Variant("123456789012345678901"), 3163},
    };
    rs->Edit();
    for (const auto& b : bad) {
        SCOPED_TRACE(b.field);
        EXPECT_EQ(errorOf([&] { rs->Fields(b.field)->setValue(b.value); }), b.error);
    }
    // Text converted to each type; lengths count characters, not bytes.
    rs->Fields("Name")->setValue(Variant("ÄÖÜäöüßÄÖÜäöüßÄÖÜäöü")); // 20 characters, 40 bytes
    rs->Fields("Born")->setValue(Variant("1/2/2003"));
    rs->Fields("Active")->setValue(Variant("False"));
    rs->Fields("Amount")->setValue(Variant("12.3456"));
    rs->Fields("Notes")->setValue(Variant::null());
    rs->Fields("ID")->setValue(Variant("1"));
    rs->Update();
    // "1/2/2003" is read month first and stored as the ISO date text 2003-01-02.
    EXPECT_EQ(stored(*db, "SELECT Born FROM Clients WHERE ID = 1"), "2003-01-02");
    // Booleans are stored so that they read back as "False", while the stored value cast to text
    // gives 0.
    EXPECT_EQ(stored(*db, "SELECT Active FROM Clients WHERE ID = 1"), "False");
    EXPECT_EQ(stored(*db, "SELECT CAST(Active AS TEXT) FROM Clients WHERE ID = 1"), "0");
    EXPECT_EQ(stored(*db, "SELECT Notes FROM Clients WHERE ID = 1"), "<null>");
    // Twelve point three four five six survives the round trip exactly as the Currency made from
    // that double.
    EXPECT_EQ(rs->Fields("Amount")->Value().toCurrency(), Currency::fromDouble(12.3456));
    EXPECT_EQ(rs->Fields("Name")->Value().toString(), "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöü");
    // A #date# criterion matches the stored ISO text.
    rs->FindFirst("[Born] = #1/2/03# AND [Active] = False");
    EXPECT_FALSE(rs->NoMatch());
}

TEST_F(RecordsetTest, AddNewJoinsTheEndAndDeleteLeavesAHole)
{
    auto db = clients();
    // In Name order the keyset is 1, 2, 4, 5, 3, and AddNew appends the new row at the end instead
    // of placing it by sort.
    auto rs = db->OpenRecordset("SELECT * FROM Clients ORDER BY Name");
    rs->MoveFirst();
    rs->AddNew();
    EXPECT_EQ(rs->EditMode(), dbEditAdd);
    rs->Fields("Name")->setValue(Variant("Aaron")); // sorts first, still joins the end
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), 6);
    // After Update the current record is the one that was current before AddNew, at position 0;
    // the new row is reached through LastModified or MoveLast.
    EXPECT_EQ(rs->AbsolutePosition(), 0); // back on the record current before AddNew
    rs->MoveLast();
    EXPECT_EQ(rs->Fields("Name")->Value().toString(), "Aaron");
    EXPECT_EQ(rs->LastModified(), rs->Bookmark());

    // Position 1 is Brown, ID 2. Deleting it leaves a hole: reading, Edit and Delete on it raise
    // 3167, and RecordCount still counts it until Requery.
    rs->setAbsolutePosition(1); // Brown
    rs->Delete();
    EXPECT_EQ(errorOf([&] { rs->Fields("Name")->Value(); }), 3167);
    EXPECT_EQ(errorOf([&] { rs->Edit(); }), 3167);
    EXPECT_EQ(errorOf([&] { rs->Delete(); }), 3167);
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("Name")->Value().toString(), "Clark");
    rs->MovePrevious(); // the hole stays until requery
    EXPECT_EQ(errorOf([&] { rs->Fields("ID")->Value(); }), 3167);
    EXPECT_EQ(rs->RecordCount(), 6);
    rs->Requery();
    EXPECT_EQ(rs->RecordCount(), 5);
    // Requery sorts the new row Aaron, ID 6, first and drops the deleted row, leaving five rows.
    EXPECT_EQ(ids(*rs), (std::vector<long>{6, 1, 4, 5, 3}));

    // Constraint failures keep the buffer for correction; CancelUpdate drops it.
    rs->AddNew();
    rs->Fields("ID")->setValue(Variant(1));
    rs->Fields("Name")->setValue(Variant("Dup"));
    // ID 1 already exists, so Update raises 3022 and the buffer stays in add mode, which is what
    // lets the next assignments correct it.
    EXPECT_EQ(errorOf([&] { rs->Update(); }), 3022);
    EXPECT_EQ(rs->EditMode(), dbEditAdd);
    rs->Fields("ID")->setValue(Variant::null());
    rs->Fields("Name")->setValue(Variant::null());
    // With ID and Name both null, the row breaks a required-value rule and Update raises 3314.
    // CancelUpdate then discards the buffer without adding anything.
    EXPECT_EQ(errorOf([&] { rs->Update(); }), 3314);
    rs->CancelUpdate();
    EXPECT_EQ(rs->RecordCount(), 5);
}

TEST_F(RecordsetTest, SnapshotsAndNonUpdatableSourcesAreReadOnly)
{
    auto db = clients();
    db->Execute("CREATE TABLE Towns (ID INTEGER, Town TEXT)");
    db->Execute("INSERT INTO Towns VALUES (1, 'Oslo')");
    // DISTINCT, joins, aggregates, computed columns and a * beside a named field can't map each
    // row back to one table row, so they open as read-only snapshots.
    const char* sources[] = {
        "SELECT DISTINCT Name FROM Clients",
        "SELECT Clients.ID, Towns.ID, Town FROM Clients INNER JOIN Towns ON Clients.ID = Towns.ID",
        "SELECT count(*) AS N FROM Clients",
        "SELECT Name & '!' AS Shout FROM Clients",
        "SELECT ID, * FROM Clients", // a * beside a field: all of them, as a copy
    };
    for (const char* s : sources) {
        SCOPED_TRACE(s);
        auto rs = db->OpenRecordset(s);
        EXPECT_EQ(rs->Type(), dbOpenSnapshot);
        EXPECT_FALSE(rs->Updatable());
        EXPECT_EQ(errorOf([&] { rs->Edit(); }), 3027);
        EXPECT_EQ(errorOf([&] { rs->AddNew(); }), 3027);
        EXPECT_EQ(errorOf([&] { rs->Delete(); }), 3027);
    }
    auto join = db->OpenRecordset(sources[1]);
    // A second column with the same name is named with a ":1" suffix, so both columns stay
    // reachable by name.
    EXPECT_EQ(join->Fields(1)->Name(), "ID:1");
    EXPECT_EQ(join->Fields("Town")->Value().toString(), "Oslo");
    auto both = db->OpenRecordset(sources[4]);
    // ID plus the seven fields from * gives eight, and the repeated ID again becomes "ID:1".
    EXPECT_EQ(both->Fields()->Count(), 8);
    EXPECT_EQ(both->Fields(1)->Name(), "ID:1");
    EXPECT_EQ(both->Fields("Name")->Value().toString(), "Adams");
    auto count = db->CreateSnapshot(sources[2]);
    EXPECT_EQ(count->Fields("N")->Value().toInt32(), 5);
    // A snapshot keeps its rows when the table changes.
    auto snap = db->CreateSnapshot("SELECT ID FROM CLIENTS");
    db->Execute("DELETE FROM Clients");
    snap->MoveLast();
    EXPECT_EQ(snap->RecordCount(), 5);
    snap->FindFirst("ID= 4");
    EXPECT_FALSE(snap->NoMatch());
    snap->FindFirst("ID= 6");
    EXPECT_TRUE(snap->NoMatch());
}

TEST_F(RecordsetTest, OpeningErrorsCarryTheirNumbers)
{
    auto db = clients();
    struct Case {
        const char* source;
        int type;
        int error;
    };
    // An empty name gives 3450, an unknown table gives 3078 (3011 when opened as a table), an
    // unknown field gives 3061, extra words after an alias give 3131 and a dotted name gives 3125.
    const Case cases[] = {
        {"SELECT * FROM []", dbOpenDynaset, 3450},
        {"", dbOpenDynaset, 3450},
        {"Nowhere", dbOpenDynaset, 3078},
        {"SELECT * FROM [Nowhere]", dbOpenDynaset, 3078},
        {"Nowhere", dbOpenTable, 3011},
        {"SELECT Nope FROM Clients", dbOpenDynaset, 3061},
        {"SELECT Nothing FROM Clients", dbOpenDynaset, 3061},
        {"SELECT * FROM Clients Clients2 Clients3", dbOpenDynaset, 3131},
        {"SELECT * FROM [Bad.Name]", dbOpenDynaset, 3125},
        {"Bad.Name", dbOpenDynaset, 3125},
        {"DELETE FROM Clients", dbOpenDynaset, 3219},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(errorOf([&] { db->OpenRecordset(c.source, c.type); }), c.error);
    }
    // A DELETE given as a source raises 3219 before it can run, so all five rows remain.
    EXPECT_EQ(db->OpenRecordset("Clients")->RecordCount(), 5); // nothing was deleted
}

TEST_F(RecordsetTest, FindRunsCriteriaInAllDirections)
{
    auto db = clients();
    for (const char* source : {"SELECT * FROM Clients", "SELECT * FROM Clients ORDER BY Name DESC"}) {
        SCOPED_TRACE(source);
        auto rs = db->OpenRecordset(source);
        auto at = [&] { return rs->Fields("ID")->Value().toInt32(); };
        // Exactly two rows, IDs 2 and 5, have DEL set, so a third FindNext finds nothing and the
        // current record stays on the second match.
        rs->FindFirst("NOT DEL IS NULL");
        ASSERT_FALSE(rs->NoMatch());
        const int first = at();
        rs->FindNext("NOT DEL IS NULL");
        ASSERT_FALSE(rs->NoMatch());
        const int second = at();
        EXPECT_NE(first, second);
        rs->FindNext("NOT DEL IS NULL");
        EXPECT_TRUE(rs->NoMatch());
        EXPECT_EQ(at(), second); // the current record stays
        // FindLast and FindPrevious search the same rows backwards, so the last match is the
        // second one found going forward.
        rs->FindLast("DEL IS NOT NULL");
        EXPECT_EQ(at(), second);
        rs->FindPrevious("DEL IS NOT NULL");
        EXPECT_EQ(at(), first);
        // Criteria accept string concatenation with either quote style and #date# literals with
        // unpadded time parts.
        rs->FindFirst("[ID]= 3 AND [Name]='O'+\"'\"+'Brien' AND [Born]=#3/4/80 13:4:5# AND [Amount]= 2.25");
        EXPECT_FALSE(rs->NoMatch());
        EXPECT_EQ(at(), 3);
        // In LIKE, * is the wildcard, so 'C*' matches Clark, ID 4.
        rs->FindFirst("[Name] LIKE 'C*'");
        EXPECT_EQ(at(), 4);
        rs->FindFirst("[Name] = 'Nobody'");
        EXPECT_TRUE(rs->NoMatch());
        EXPECT_EQ(errorOf([&] { rs->FindFirst("[Nope] = 1"); }), 3070);
        EXPECT_EQ(errorOf([&] { rs->FindFirst("[ID] = = 1"); }), 3077);
    }
    // A deleted row is never found; a source without DEL answers 3070, as the table relies on.
    auto rs = db->OpenRecordset("Clients");
    // After row 2 is deleted, the first marked row found is 5, because a deleted row is skipped by
    // Find.
    rs->FindFirst("[ID] = 2");
    rs->Delete();
    rs->MoveFirst();
    rs->FindFirst("NOT DEL IS NULL");
    EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 5);
    auto noDel = db->OpenRecordset("SELECT ID, Name FROM Clients");
    // The error is the same for a clone, so a source without DEL answers 3070 as well.
    EXPECT_EQ(errorOf([&] { noDel->Clone()->FindFirst("NOT DEL IS NULL"); }), 3070);
}

TEST_F(RecordsetTest, FilterAndCloneWorkOnTheSameRows)
{
    auto db = clients();
    // With ID above 1 in Name order, the rows are 2, 4, 5, 3. A filter takes effect only in a
    // record set opened from this one, and an unknown name in it raises 3070 at that open.
    auto rs = db->OpenRecordset("SELECT * FROM Clients WHERE ID > 1 ORDER BY Name");
    rs->setFilter("DEL IS NOT NULL");
    auto marked = rs->OpenRecordset(dbOpenSnapshot);
    EXPECT_EQ(marked->Type(), dbOpenSnapshot);
    marked->MoveLast();
    EXPECT_EQ(marked->RecordCount(), 2);
    EXPECT_EQ(ids(*marked), (std::vector<long>{2, 5}));
    rs->setFilter("[Name] > 'C'");
    auto dyn = rs->OpenRecordset(dbOpenDynaset);
    EXPECT_EQ(dyn->Type(), dbOpenDynaset);
    EXPECT_EQ(ids(*dyn), (std::vector<long>{4, 5, 3}));
    rs->setFilter("[Nope] = 1");
    EXPECT_EQ(errorOf([&] { rs->OpenRecordset(dbOpenSnapshot); }), 3070);

    // A clone shares the keyset and bookmarks, not the current record.
    rs->MoveLast();
    auto clone = rs->Clone();
    // A fresh clone has no current record. Setting it to rs's bookmark reaches the same row, and
    // moving the clone leaves rs where it was.
    EXPECT_EQ(clone->AbsolutePosition(), -1);
    clone->setBookmark(rs->Bookmark());
    EXPECT_EQ(clone->Fields("ID")->Value().toInt32(), 3);
    clone->MoveFirst();
    EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 3);
    // The clone deletes ID 2, the first row of the shared keyset, so rs finds a hole there. The
    // row the clone adds is counted by rs as well: four rows plus the hole make five.
    clone->Delete();
    rs->MoveFirst();
    EXPECT_EQ(errorOf([&] { rs->Fields("ID")->Value(); }), 3167);
    clone->AddNew();
    clone->Fields("Name")->setValue(Variant("New"));
    clone->Update();
    EXPECT_EQ(rs->RecordCount(), 5);
}

TEST_F(RecordsetTest, OptimisticUpdateRefusesToOverwriteAnotherUsersChange)
{
    auto mine = clients();
    // A second connection to the same file stands in for another user editing the same row.
    auto theirs = DBEngine::OpenDatabase(path("clients.db"));
    auto a = mine->OpenRecordset("SELECT * FROM Clients WHERE ID = 1");
    auto b = theirs->OpenRecordset("SELECT * FROM Clients WHERE ID = 1");

    a->Edit();
    b->Edit();
    b->Fields("Notes")->setValue(Variant("theirs"));
    b->Update();
    a->Fields("Name")->setValue(Variant("Mine"));
    // The other user changed only Notes, yet Update still raises 3197 because the row no longer
    // matches what this set read. Neither field is overwritten.
    EXPECT_EQ(errorOf([&] { a->Update(); }), 3197);
    EXPECT_EQ(stored(*theirs, "SELECT Name FROM Clients WHERE ID = 1"), "Adams");
    EXPECT_EQ(stored(*theirs, "SELECT Notes FROM Clients WHERE ID = 1"), "theirs");
    a->CancelUpdate();

    // Editing again from the row as stored now succeeds; without reading it again the base
    // stays what was read before, and the conflict stays.
    EXPECT_EQ(errorOf([&] {
                  a->Edit();
                  a->Fields("Name")->setValue(Variant("Mine"));
                  a->Update();
              }),
              3197);
    a->CancelUpdate();
    // Resync rereads the stored row as the new base, after which the same edit succeeds.
    a->Resync();
    a->Edit();
    a->Fields("Name")->setValue(Variant("Mine"));
    a->Update();
    EXPECT_EQ(stored(*theirs, "SELECT Name FROM Clients WHERE ID = 1"), "Mine");

    // A row the other user deleted reports 3167.
    a->Edit();
    // When the row is deleted between Edit and Update, Update raises 3167, and so does reading it
    // after the edit is cancelled.
    theirs->Execute("DELETE FROM Clients WHERE ID = 1");
    a->Fields("Name")->setValue(Variant("Gone"));
    EXPECT_EQ(errorOf([&] { a->Update(); }), 3167);
    a->CancelUpdate();
    EXPECT_EQ(errorOf([&] { a->Fields("Name")->Value(); }), 3167);
}

TEST_F(RecordsetTest, EveryChangeOfTheCurrentRecordIsAnnounced)
{
    auto db = clients();
    auto rs = db->OpenRecordset("Clients");
    int count = 0;
    // The token returned here is what removeRepositionListener needs to stop the announcements.
    const int token = rs->addRepositionListener([&] { ++count; });
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"MoveLast", [&] { rs->MoveLast(); }},
        {"MovePrevious", [&] { rs->MovePrevious(); }},
        {"MoveNext", [&] { rs->MoveNext(); }},
        {"MoveFirst", [&] { rs->MoveFirst(); }},
        {"Move", [&] { rs->Move(2); }},
        {"AbsolutePosition", [&] { rs->setAbsolutePosition(1); }},
        {"Bookmark", [&] { rs->setBookmark(Variant(3)); }},
        {"FindFirst", [&] { rs->FindFirst("ID = 5"); }},
        {"AddNew+Update", [&] {
             rs->AddNew();
             rs->Fields("Name")->setValue(Variant("Z"));
             rs->Update();
         }},
        {"Requery", [&] { rs->Requery(); }},
    };
    // Each move, including AddNew with Update and Requery, must announce exactly once.
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        const int before = count;
        move();
        EXPECT_EQ(count, before + 1);
    }
    const int before = count;
    // A find without a match, Edit and CancelUpdate leave the current record where it is, so none
    // of them announces.
    rs->FindFirst("ID = 999"); // no match: no move
    rs->Edit();
    rs->CancelUpdate();
    EXPECT_EQ(count, before);
    rs->removeRepositionListener(token);
    rs->MoveFirst();
    EXPECT_EQ(count, before);
}

TEST_F(RecordsetTest, DataControlOpensItsSourceAndRelaysReposition)
{
    // Creating and closing the fixture writes clients.db to disk for the DataControl to open by
    // name.
    clients()->Close();
    DataControl data;
    int repositions = 0;
    data.setOnReposition([&] { ++repositions; });
    data.Refresh(); // no database name: nothing opened
    EXPECT_EQ(data.Recordset(), nullptr);
    EXPECT_EQ(data.Database(), nullptr);
    // With no record set open, requireRecordset raises 91.
    EXPECT_EQ(errorOf([&] { data.requireRecordset(); }), 91);

    data.setConnect("Access");
    data.setDatabaseName(path("clients.db"));
    data.setRecordSource("SELECT * FROM [Clients] ORDER BY [Name]");
    data.Refresh();
    ASSERT_NE(data.Recordset(), nullptr);
    EXPECT_EQ(data.Recordset()->RecordCount(), 5);
    // Refresh announces once for the first record. Moves made directly on the record set are
    // relayed through the control too.
    EXPECT_EQ(repositions, 1);
    data.Recordset()->MoveLast(); // the application moves the record set itself
    EXPECT_EQ(repositions, 2);
    EXPECT_EQ(data.Database()->Name(), path("clients.db"));

    struct Case {
        const char* source;
        int error;
    };
    const Case cases[] = {{"SELECT * FROM []", 3450}, {"Nowhere", 3078}, {"SELECT Nope FROM Clients", 3061}};
    // A failing source raises its usual opening error, and the control is left with no record set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        data.setRecordSource(c.source);
        EXPECT_EQ(errorOf([&] { data.Refresh(); }), c.error);
        EXPECT_EQ(data.Recordset(), nullptr);
    }
    data.setConnect("dBASE IV;");
    // Any connect text other than "Access" or an empty one is refused with 3170, and a database
    // file that doesn't exist gives 3024.
    EXPECT_EQ(errorOf([&] { data.Refresh(); }), 3170);
    data.setConnect("");
    data.setDatabaseName(path("missing.db"));
    EXPECT_EQ(errorOf([&] { data.Refresh(); }), 3024);
}

} // namespace
