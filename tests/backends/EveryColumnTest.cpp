// A form with every kind of column over each backend: the next free number, a pick list and a
// code list read from directory tables (their deleted rows left out), a read-only column.
#include "BackendForm.h"

#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// Collects a combo's entries in list order, from index 0 to ListCount() - 1; an empty combo gives
// an empty vector.
std::vector<std::string> entries(ComboBox& combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo.ListCount(); ++i)
        out.push_back(combo.List(i));
    return out;
}

// Builds three tables for each backend (a genres directory, a media directory and the items) and a
// form whose columns bind the items to the directories.
class EveryColumn : public BackendForm {
protected:
    // Creates and fills all tables first, then places the bar, the table and the five columns, and
    // only then calls start().
    void open()
    {
        genres = backend->tableName("Genres");
        media = backend->tableName("Media");
        items = backend->tableName("Items");
        backend->exec("CREATE TABLE \"" + genres + "\" (\"ID\" " + backend->serialKey() +
                      ", \"Name\" VARCHAR(20), \"DEL\" VARCHAR(1))");
        // A duplicate Jazz and a marked Polka are here so the combo check below can show each name
        // once and no marked row.
        backend->exec("INSERT INTO \"" + genres + "\" (\"Name\", \"DEL\") VALUES ('Rock', NULL), ('Jazz', NULL), "
                      "('Polka', '*'), ('Blues', NULL), ('Jazz', NULL), ('Música', NULL)");
        backend->exec("CREATE TABLE \"" + media + "\" (\"Code\" INTEGER PRIMARY KEY, \"Name\" VARCHAR(20), "
                      "\"DEL\" VARCHAR(1))");
        // The codes have a gap (3, 4) and a marked 7. Items store the code, and the list shows the
        // matching name.
        backend->exec("INSERT INTO \"" + media + "\" VALUES (1, 'MPEG', NULL), (2, 'AAC', NULL), (5, 'Ogg Vorbis', NULL), "
                      "(7, 'Old', '*')");
        // The key is numbered by the form (ColumnAutoID), not by the database.
        backend->exec("CREATE TABLE \"" + items + "\" (\"ID\" INTEGER PRIMARY KEY, \"Name\" VARCHAR(20), "
                      "\"Genre\" VARCHAR(20), \"Media\" INTEGER, \"Note\" VARCHAR(20), \"DEL\" VARCHAR(1))");
        // IDs 1 and 3 leave 2 free, so the first Add fills the gap and the second gets 4.
        backend->exec("INSERT INTO \"" + items + "\" VALUES (1, 'first', 'Rock', 1, 'kept', NULL), "
                      "(3, 'third', 'Jazz', 2, NULL, NULL)");

        addBar();
        addTable("Table1", items);
        place<ColumnAutoID>("ColID", "ID", 3);
        addEdit("ColName", "Table1", "Name", 8);
        PropertyBag select;
        select.WriteProperty("DirTable", genres);
        select.WriteProperty("DirFldString", std::string("Name"));
        place<ColumnSelect>("ColGenre", "Genre", 8, select);
        PropertyBag code;
        code.WriteProperty("DirTable", media);
        code.WriteProperty("DirFldCode", std::string("Code"));
        code.WriteProperty("DirFldString", std::string("Name"));
        place<ColumnCode>("ColMedia", "Media", 10, code);
        place<ColumnNoEdit>("ColNote", "Note", 6);
        start();
    }
    // The bag is taken by value, so the binding properties written here join any directory
    // properties the caller passed without changing the caller's bag. Every column placed this way
    // is browsed with its given width.
    template <class C>
    C& place(const std::string& name, const std::string& field, int width, PropertyBag bag = {})
    {
        bag.WriteProperty("DataTable", std::string("Table1"));
        bag.WriteProperty("DataField", field);
        bag.WriteProperty("Browsed", true);
        bag.WriteProperty("BrowseColWidth", width);
        return control<C>(b.place(std::make_unique<C>(), name, -1, bag));
    }
    template <class C>
    C& column(const std::string& name)
    {
        return control<C>(*b.form().find(name));
    }
    // Leaves out DEL and orders by ID, so the comparison does not depend on the row order the
    // backend returns.
    std::vector<std::string> stored()
    {
        return backend->rows("SELECT \"ID\", \"Name\", \"Genre\", \"Media\", \"Note\" FROM \"" + items +
                             "\" ORDER BY \"ID\"");
    }

    // Set by open() from backend->tableName.
    std::string genres, media, items;
};

TEST_P(EveryColumn, AddsRecordsWithTheNextFreeNumberAndPickedValues)
{
    open();
    // Any message box raised while opening fails the test and prints the first text.
    ASSERT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    ListBox& list = table("Table1").V_List();
    // Widths 3, 8, 8, 10 and 6 follow the mark, each with one space after it. The NULL Note of
    // record 3 shows as blanks.
    EXPECT_EQ(rowsOf(list), (std::vector<std::string>{" 1   first    Rock     MPEG       kept   ",
                                                      " 3   third    Jazz     AAC               "}));
    // The directories' values, each once, sorted, without their deleted rows.
    EXPECT_EQ(entries(column<ColumnSelect>("ColGenre").SelectCombo()),
              (std::vector<std::string>{"Blues", "Jazz", "Música", "Rock"}));

    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColName", "second");
    column<ColumnSelect>("ColGenre").SelectCombo().userPick("Música");
    ComboBox& codes = column<ColumnCode>("ColMedia").SelectCodeCombo();
    EXPECT_EQ(entries(codes), (std::vector<std::string>{"AAC", "MPEG", "Ogg Vorbis"}));
    codes.userPick("Ogg Vorbis");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    // After the save, ID shows 2, the smallest number free between 1 and 3.
    EXPECT_EQ(column<ColumnAutoID>("ColID").FieldAutoID().Caption(), "2"); // the gap is used first

    retype("ColName", "fourth");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    // Only the name was retyped, so the genre and media picked before carry over. With 1, 2 and 3
    // taken, the next number is 4.
    EXPECT_EQ(column<ColumnAutoID>("ColID").FieldAutoID().Caption(), "4");
    bar().EditBtn(ControlBar::BtnDone).userClick();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|first|Rock|1|kept", "2|second|Música|5|NULL", "3|third|Jazz|2|NULL",
                                                   "4|fourth|Música|5|NULL"}));
    // Media shows the directory name for code 5, not the stored number.
    EXPECT_EQ(list.List(list.ListIndex()), " 4   fourth   Música   Ogg Vorbis        ");

    // A code changed to one the directory does not hold shows as unknown.
    backend->exec("UPDATE \"" + items + "\" SET \"Media\" = 9 WHERE \"ID\" = 1");
    list.userKey(key::Home);
    // Code 9 is not in Media, so after Home moves onto record 1 the label shows "[unknown]".
    EXPECT_EQ(column<ColumnCode>("ColMedia").SelectCodeLabel().Caption(), "[unknown]");
}

// Runs each EveryColumn test once for every backend.
QV_INSTANTIATE_PER_BACKEND(EveryColumn);

} // namespace
