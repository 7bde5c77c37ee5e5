// A Save writes what the person changed and nothing else, all or nothing. The file is made by
// the sqlite3 program (values stored as other tools store them) and read back byte for byte
// through a fresh connection after the person edits one field through the form.
#include "ScenarioForm.h"

#include "quorvex/controls/columns/ColumnNoEdit.h"

#include <cstdlib>
#include <fstream>

using namespace qvkm;
using namespace qvkm::test;

namespace {

// A field as another tool declared and stored it: its declared type and the SQL literal of the
// value it holds.
struct Stored {
    const char* type;
    const char* literal;
};

// Dates with zones, microseconds, Unix seconds, Julian days and US text; Booleans as 0/1;
// untyped numbers; text in number fields; numbers with more digits than the type keeps; BLOBs;
// text beyond ASCII, blanks kept; values too long or large for their declared type.
const std::vector<Stored> kStored = {
    {"DATETIME", "'2024-03-05T10:20:30+02:00'"},
    {"DATETIME", "'2024-03-05 10:20:30.123456'"},
    {"DATETIME", "'2021-01-01 00:00:00'"},
    {"DATETIME", "1709626830"},
    {"DATE", "2460374.5"},
    {"DATE", "'12/31/1999'"},
    {"INTEGER", "2.5"},
    {"NUMERIC(10,2)", "1.23456"},
    {"", "42"},
    {"", "4.0"},
    {"BOOLEAN", "1"},
    {"BIT", "0"},
    {"INTEGER", "'abc'"},
    {"SMALLINT", "40000"},
    {"REAL", "0.1"},
    {"CURRENCY", "1.23456789"},
    {"VARCHAR(3)", "'longer than three'"},
    {"TEXT", "'Brown  '"},
    {"TEXT", "'Zoë 東京 😀'"},
    {"BLOB", "x'0089504E470D0A1A0A00'"},
    {"TEXT", "NULL"},
};

class ExactSave : public ScenarioForm {
protected:
    // A Goods table with one record holding every stored value, made by the sqlite3 program, and
    // a form showing Name and every value through a column of the given kind.
    template <class ValueColumn>
    void open()
    {
        std::string create = "CREATE TABLE Goods (ID INTEGER PRIMARY KEY, Name VARCHAR(30)";
        std::string names = "Name", values = "'Widget'";
        for (std::size_t i = 0; i < kStored.size(); ++i) {
            create += ", V" + std::to_string(i) + " " + kStored[i].type;
            names += ", V" + std::to_string(i);
            values += std::string(", ") + kStored[i].literal;
        }
        create += ", DEL VARCHAR(1));";
        sqlite3Program(create + "INSERT INTO Goods (" + names + ") VALUES (" + values + ");" +
                       "INSERT INTO Goods (" + names + ") VALUES (" + values + ");");
        before_ = storedExactly();
        addBar();
        addTable("Table1", "Goods");
        addEdit("ColName", "Table1", "Name", 10);
        for (std::size_t i = 0; i < kStored.size(); ++i) {
            PropertyBag bag;
            bag.WriteProperty("DataTable", std::string("Table1"));
            bag.WriteProperty("DataField", "V" + std::to_string(i));
            b.place(std::make_unique<ValueColumn>(), "ColV" + std::to_string(i), -1, bag);
        }
        start();
    }

    // Runs the sqlite3 program on the file: the other tool that wrote it.
    void sqlite3Program(const std::string& sql)
    {
        const std::string script = db.path() + ".sql";
        std::ofstream(script) << sql;
        const std::string command = "sqlite3 '" + db.path() + "' < '" + script + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Every stored value with its storage class, as SQLite quotes it (bytes of texts and blobs
    // exact), one row per record.
    std::vector<std::string> storedExactly()
    {
        std::string select = "SELECT Name";
        for (std::size_t i = 0; i < kStored.size(); ++i)
            select += ", typeof(V" + std::to_string(i) + ") || ':' || quote(V" + std::to_string(i) + ")";
        return db.rows(select + " FROM Goods ORDER BY ID");
    }

    void editNameOfFirst(const std::string& name)
    {
        table("Table1").V_List().userClick(0);
        bar().EditBtn(ControlBar::BtnEdit).userClick();
        retype("ColName", name);
        bar().EditBtn(ControlBar::BtnSave).userClick();
        bar().EditBtn(ControlBar::BtnDone).userClick();
    }

    std::vector<std::string> before_;
};

TEST_F(ExactSave, EditingOneFieldKeepsEveryOtherStoredValueAsItWasThroughEditColumns)
{
    open<ColumnEdit>();
    editNameOfFirst("Gadget");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts()[0];
    const auto after = storedExactly();
    ASSERT_EQ(after.size(), 2u);
    std::string expected = before_[0];
    expected.replace(0, std::string("Widget").size(), "Gadget");
    EXPECT_EQ(after[0], expected);
    EXPECT_EQ(after[1], before_[1]);
}

TEST_F(ExactSave, EditingOneFieldKeepsEveryOtherStoredValueAsItWasThroughLabels)
{
    open<ColumnNoEdit>();
    editNameOfFirst("Gadget");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts()[0];
    std::string expected = before_[0];
    expected.replace(0, std::string("Widget").size(), "Gadget");
    EXPECT_EQ(storedExactly()[0], expected);
}

// The January query of an invoice table finds every invoice after a correction of another field
// (a date-time stored at midnight must not be rewritten as a bare date).
TEST_F(ExactSave, ACorrectedCityKeepsTheInvoiceDateItsQueriesFind)
{
    sqlite3Program("CREATE TABLE Invoice (InvoiceId INTEGER PRIMARY KEY, InvoiceDate DATETIME NOT NULL, "
                   "BillingCity NVARCHAR(40));"
                   "INSERT INTO Invoice VALUES (1, '2021-01-01 00:00:00', 'Stutgart');"
                   "INSERT INTO Invoice VALUES (2, '2021-01-31 00:00:00', 'Oslo');");
    addBar();
    addTable("Table1", "Invoice");
    addEdit("ColDate", "Table1", "InvoiceDate", 19);
    addEdit("ColCity", "Table1", "BillingCity", 10);
    start();
    table("Table1").V_List().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Stuttgart");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(db.rows("SELECT InvoiceDate, BillingCity FROM Invoice WHERE InvoiceId = 1"),
              std::vector<std::string>{"2021-01-01 00:00:00|Stuttgart"});
    EXPECT_EQ(db.rows("SELECT count(*) FROM Invoice WHERE InvoiceDate BETWEEN '2021-01-01' AND '2021-01-31 23:59:59'"),
              std::vector<std::string>{"2"});
}

// Values the fields refuse, each beside a valid change of another field: nothing of the record
// is written, the typing stays, the change stays pending and one box names each refused field.
class RefusedSave : public ScenarioForm {
protected:
    void SetUp() override
    {
        db.exec("CREATE TABLE Stock (ID INTEGER PRIMARY KEY, Name VARCHAR(5), Price DOUBLE, Qty SMALLINT, "
                "Shelf INTEGER, Since DATETIME, DEL VARCHAR(1));"
                "INSERT INTO Stock (Name, Price, Qty, Shelf, Since) VALUES ('Nut', 2.5, 10, 3, '2020-01-01');");
        addBar();
        addTable("Table1", "Stock");
        addEdit("ColName", "Table1", "Name", 5);
        addEdit("ColPrice", "Table1", "Price", 6);
        addEdit("ColQty", "Table1", "Qty", 6);
        addEdit("ColShelf", "Table1", "Shelf", 4);
        addEdit("ColSince", "Table1", "Since", 10);
        start();
        table("Table1").V_List().userClick(0);
        bar().EditBtn(ControlBar::BtnEdit).userClick();
    }
    std::vector<std::string> stored() { return db.rows("SELECT Name, Price, Qty, Shelf, Since FROM Stock"); }
};

TEST_F(RefusedSave, NothingOfTheRecordIsWrittenAndTheTypingStays)
{
    struct Case {
        const char* column;
        const char* typed;
        const char* field;
    };
    const std::vector<Case> cases = {
        {"ColPrice", "1,5", "Price"},
        {"ColQty", "40000", "Qty"},
        {"ColShelf", "top", "Shelf"},
    };
    const auto before = stored();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        host.clearMessageBoxes();
        retype("ColSince", "2024-06-30");
        retype(c.column, c.typed);
        bar().EditBtn(ControlBar::BtnSave).userClick();
        ASSERT_EQ(host.messageBoxes().size(), 1u);
        EXPECT_NE(host.messageBoxes()[0].text.find(c.field), std::string::npos) << host.messageBoxes()[0].text;
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(edit(c.column).FieldText().Text(), c.typed);
        EXPECT_EQ(edit("ColSince").FieldText().Text(), "2024-06-30");
        EXPECT_EQ(shownButtons(bar()), ActionChanged);
        EXPECT_EQ(table("Table1").QVCurrentState(), StateEdit);
        // The refused value put right, the next Save writes the record whole.
        retype(c.column, "7");
        bar().EditBtn(ControlBar::BtnSave).userClick();
        EXPECT_EQ(host.messageBoxes().size(), 1u);
        EXPECT_EQ(db.rows("SELECT Since FROM Stock"), std::vector<std::string>{"2024-06-30"});
        db.exec("UPDATE Stock SET Name = 'Nut', Price = 2.5, Qty = 10, Shelf = 3, Since = '2020-01-01'");
        bar().EditBtn(ControlBar::BtnDone).userClick();
        table("Table1").Refresh();
        table("Table1").V_List().userClick(0);
        bar().EditBtn(ControlBar::BtnEdit).userClick();
    }
}

TEST_F(RefusedSave, OneBoxNamesEveryRefusedField)
{
    retype("ColPrice", "cheap");
    retype("ColQty", "-40000");
    // Typing stops at the field's size; the form's code can put a longer text.
    edit("ColName").setDataValue(Variant("Hazelnut"));
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    const std::string text = host.messageBoxes()[0].text;
    for (const char* field : {"Price", "Qty", "Name"})
        EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
    EXPECT_EQ(stored(), (std::vector<std::string>{"Nut|2.5|10|3|2020-01-01"}));
    EXPECT_EQ(shownButtons(bar()), ActionChanged);
}

TEST_F(RefusedSave, AnAddWithARefusedValueAddsNothing)
{
    bar().EditBtn(ControlBar::BtnDone).userClick();
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColName", "Bolt");
    retype("ColQty", "many");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(db.rows("SELECT count(*) FROM Stock"), std::vector<std::string>{"1"});
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Bolt");
    retype("ColQty", "12");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(db.rows("SELECT Name, Qty FROM Stock WHERE ID = 2"), std::vector<std::string>{"Bolt|12"});
}

} // namespace
