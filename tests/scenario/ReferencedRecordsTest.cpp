// Records that rows of other tables refer to through the foreign keys a file declares (Chinook
// declares them; SQLite does not enforce them unless asked): a person's erase never leaves those
// rows pointing at nothing, and an auto-number never gives a new record the number they still
// point at.
#include "scenario/ScenarioForm.h"
#include "support/SqliteFixture.h"

#include "quorvex/controls/columns/ColumnAutoID.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// The other program, and the check of what is stored.
class Handle : public SqliteHandle {
public:
    using SqliteHandle::SqliteHandle;
    std::string one(const std::string& sql)
    {
        const auto r = rows(sql);
        return r.empty() ? std::string() : r.front();
    }
};

// The box of an erase refused because one record is referred to.
std::string referredTo(const std::string& by)
{
    return "1 of the deleted records is referred to by " + by +
           "; nothing was erased. Change or delete the records that refer to it, or recall it, and erase again.";
}

class Referenced : public ScenarioForm {
protected:
    // A form over one table of the file: the bar, the Table and a ColumnEdit on `field`.
    void open(const std::string& file, const std::string& source, const std::string& field)
    {
        addBar();
        PropertyBag bag;
        bag.WriteProperty("ControlBar", std::string("Bar1"));
        bag.WriteProperty("DatabaseName", file);
        bag.WriteProperty("RecordSource", source);
        b.place(std::make_unique<Table>(), "Table1", -1, bag).Move(1500, 120, 4000, 1200);
        addEdit("ColName", "Table1", field, 12);
        start();
        ASSERT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    }
    Table& t() { return table("Table1"); }
    ListBox& list() { return t().V_List(); }
    void markRow(int row)
    {
        list().userClick(row);
        bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    }
    // A key on the list (Home, End), then a button of the bar's Delete group.
    void press(int listKey, int button)
    {
        list().SetFocus();
        list().userKey(listKey);
        bar().DeleteBtn(button).userClick();
    }
    std::vector<std::string> erase()
    {
        host.clearMessageBoxes();
        host.queueAnswer(mb::Yes); // a refusal's box is answered OK, its only answer
        bar().DeleteBtn(ControlBar::BtnErase).userClick();
        return boxTexts();
    }

    ScratchDir dir;
};

// Rock is referred to by 1,297 tracks; Polka by none. Both are marked: the erase removes
// neither, says which table refers, and leaves every track as it was. Once Rock is recalled,
// Polka is erased.
TEST_F(Referenced, AGenreTracksReferToIsNotErasedAndNothingElseIsEither)
{
    const std::string file = dir.copyOfSample("Chinook_Sqlite.sqlite");
    Handle other(file);
    other.exec("ALTER TABLE Genre ADD COLUMN DEL VARCHAR(1); INSERT INTO Genre (GenreId, Name) VALUES (26, 'Polka')");
    open(file, "Genre", "Name");
    press(key::Home, ControlBar::BtnDelete);
    press(key::End, ControlBar::BtnDelete);
    ASSERT_EQ(other.rows("SELECT Name FROM Genre WHERE DEL IS NOT NULL ORDER BY GenreId"),
              (std::vector<std::string>{"Rock", "Polka"}));
    EXPECT_EQ(erase(), (std::vector<std::string>{"Do You want to remove all 2 deleted records from Data Base?",
                                                 referredTo("table Track (GenreId)")}));
    EXPECT_EQ(other.one("SELECT count(*) FROM Genre"), "26");
    EXPECT_EQ(other.one("SELECT count(*) FROM Track WHERE GenreId = 1"), "1297");
    EXPECT_EQ(other.one("SELECT count(*) FROM Track WHERE GenreId NOT IN (SELECT GenreId FROM Genre)"), "0");
    EXPECT_EQ(other.one("PRAGMA foreign_keys"), "0") << "the file's setting is left as it was";

    // The marks stay; Rock is recalled and the erase goes on with Polka alone.
    press(key::Home, ControlBar::BtnRecall);
    EXPECT_EQ(erase(), std::vector<std::string>{"Do You want to remove all 1 deleted records from Data Base?"});
    EXPECT_EQ(other.rows("SELECT GenreId FROM Genre WHERE GenreId IN (1, 26)"), std::vector<std::string>{"1"});
    EXPECT_EQ(other.one("PRAGMA foreign_key_check"), "");
}

// A track on invoices and in playlists: both referring tables are named, with their fields.
TEST_F(Referenced, EveryReferringTableIsNamed)
{
    const std::string file = dir.copyOfSample("Chinook_Sqlite.sqlite");
    Handle other(file);
    other.exec("ALTER TABLE Track ADD COLUMN DEL VARCHAR(1)");
    open(file, "SELECT * FROM Track WHERE TrackId <= 3", "Name");
    markRow(0);
    markRow(1);
    const auto texts = erase();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "2 of the deleted records are referred to by table InvoiceLine (TrackId) and table "
                        "PlaylistTrack (TrackId); nothing was erased. Change or delete the records that refer to "
                        "them, or recall them, and erase again.");
    EXPECT_EQ(other.one("SELECT count(*) FROM Track WHERE TrackId <= 3"), "3");
}

// Names beyond ASCII; a reference from the table itself (a boss and the staff under them); a key
// declared ON DELETE CASCADE, which the erase does not carry out.
TEST_F(Referenced, SelfReferencesAndDeclaredCascadesAreCheckedAlike)
{
    const std::string file = dir.file("staff.db");
    Handle other(file);
    other.exec("CREATE TABLE \"Zaměstnanec\" (ID INTEGER PRIMARY KEY, \"Jméno\" VARCHAR(20), "
               "\"Šéf\" INTEGER REFERENCES \"Zaměstnanec\"(ID), DEL VARCHAR(1));"
               "CREATE TABLE \"Úkol\" (ID INTEGER PRIMARY KEY, \"Kdo\" INTEGER REFERENCES \"zaměstnanec\" "
               "ON DELETE CASCADE);"
               "INSERT INTO \"Zaměstnanec\" VALUES (1, 'Šárka', NULL, NULL), (2, 'Jiří', 1, NULL), "
               "(3, 'Øyvind', 2, NULL), (4, 'Zoë', NULL, NULL);"
               "INSERT INTO \"Úkol\" VALUES (1, 4)");
    open(file, "Zaměstnanec", "Jméno");

    // Jiří's only report is Øyvind: erased together, they leave nothing behind.
    markRow(1);
    markRow(2);
    EXPECT_EQ(erase(), std::vector<std::string>{"Do You want to remove all 2 deleted records from Data Base?"});
    EXPECT_EQ(other.rows("SELECT \"Jméno\" FROM \"Zaměstnanec\" ORDER BY ID"), (std::vector<std::string>{"Šárka", "Zoë"}));

    // Šárka is still the boss of nobody now; Zoë has a task (declared to cascade): not erased.
    markRow(1);
    EXPECT_EQ(erase(), (std::vector<std::string>{"Do You want to remove all 1 deleted records from Data Base?",
                                                 referredTo("table Úkol (Kdo)")}));
    EXPECT_EQ(other.one("SELECT count(*) FROM \"Úkol\""), "1");
    EXPECT_EQ(other.one("SELECT count(*) FROM \"Zaměstnanec\""), "2");
    // A reference that is null refers to nothing.
    other.exec("UPDATE \"Úkol\" SET \"Kdo\" = NULL");
    EXPECT_EQ(erase(), std::vector<std::string>{"Do You want to remove all 1 deleted records from Data Base?"});
    EXPECT_EQ(other.rows("SELECT \"Jméno\" FROM \"Zaměstnanec\""), std::vector<std::string>{"Šárka"});
}

// Another program erased the genre Rock without regard to the tracks that refer to it. A new
// genre added through the form does not receive Rock's number: the tracks keep pointing at a
// genre that is gone, never at "Polka".
TEST_F(Referenced, ANewRecordNeverReceivesANumberThatRowsStillReferTo)
{
    const std::string file = dir.copyOfSample("Chinook_Sqlite.sqlite");
    Handle other(file);
    other.exec("DELETE FROM Genre WHERE GenreId IN (1, 3, 25)"); // Opera (25) had the highest number
    addBar();
    PropertyBag bag;
    bag.WriteProperty("ControlBar", std::string("Bar1"));
    bag.WriteProperty("DatabaseName", file);
    bag.WriteProperty("RecordSource", std::string("Genre"));
    b.place(std::make_unique<Table>(), "Table1", -1, bag).Move(1500, 120, 4000, 1200);
    PropertyBag idBag;
    idBag.WriteProperty("DataTable", std::string("Table1"));
    idBag.WriteProperty("DataField", std::string("GenreId"));
    auto& id = control<ColumnAutoID>(b.place(std::make_unique<ColumnAutoID>(), "ColID", -1, idBag));
    addEdit("ColName", "Table1", "Name", 12);
    start();
    const auto add = [&](const std::string& name) {
        bar().EditBtn(ControlBar::BtnAdd).userClick();
        retype("ColName", name);
        bar().EditBtn(ControlBar::BtnSave).userClick();
        bar().EditBtn(ControlBar::BtnDone).userClick();
        return id.FieldAutoID().Caption();
    };
    EXPECT_EQ(add("Polka"), "26");
    EXPECT_EQ(add("Ska"), "27");
    // Once nothing refers to a number, it is free again (after the records are opened again,
    // as for any number another program frees).
    other.exec("UPDATE Track SET GenreId = 2 WHERE GenreId = 3");
    t().Refresh();
    EXPECT_EQ(add("Fado"), "3");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    EXPECT_EQ(other.rows("SELECT GenreId, Name FROM Genre WHERE GenreId IN (1, 3, 25, 26, 27) ORDER BY GenreId"),
              (std::vector<std::string>{"3|Fado", "26|Polka", "27|Ska"}));
}

} // namespace
