// What a person types into columns of each field type is stored as that type and read back
// the same over each backend. The table is made by the engine from desktop SQL, as the design
// pages make one, so each backend gets its own types for it.
#include "BackendForm.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

struct TypedCase {
    const char* field;
    const char* typed;
    const char* shown;        // in the column after the form read the record again
    const char* storedFile;   // as the file holds it
    const char* storedServer; // as the server's own type gives it
};

// Added first, then edited to the second row's values.
const std::vector<TypedCase> kAdded = {
    {"Qty", "42", "42", "42", "42"},
    {"Price", "1234.5", "1234.5", "1234.5", "1234.5"},
    {"Born", "1/2/2024", "2024-01-02", "2024-01-02", "2024-01-02"},
    {"Paid", "True", "True", "-1", "True"},
    {"Ratio", "0.25", "0.25", "0.25", "0.25"},
    {"Note", "ä'\"%_*?", "ä'\"%_*?", "ä'\"%_*?", "ä'\"%_*?"},
};
const std::vector<TypedCase> kEdited = {
    {"Qty", "-7", "-7", "-7", "-7"},
    {"Price", "0.0001", "0.0001", "0.0001", "0.0001"},
    {"Born", "3/4/2001 10:30", "2001-03-04 10:30:00", "2001-03-04 10:30:00", "2001-03-04 10:30:00"},
    {"Paid", "False", "False", "0", "False"},
    {"Ratio", "", "", "NULL", "NULL"},
    {"Note", "東京", "東京", "東京", "東京"},
};

class TypedValues : public BackendForm {
protected:
    void type(const std::vector<TypedCase>& cases)
    {
        for (const auto& c : cases)
            retype(std::string("Col") + c.field, c.typed);
        bar().EditBtn(ControlBar::BtnSave).userClick();
        bar().EditBtn(ControlBar::BtnDone).userClick();
        ASSERT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    }
    void expect(const std::vector<TypedCase>& cases, const std::string& step)
    {
        table("Table1").Refresh();
        for (const auto& c : cases) {
            SCOPED_TRACE(step + " " + c.field);
            EXPECT_EQ(edit(std::string("Col") + c.field).FieldText().Text(), c.shown);
            EXPECT_EQ(backend->rows("SELECT \"" + std::string(c.field) + "\" FROM \"" + typed + "\""),
                      std::vector<std::string>{GetParam() == "SQLite" ? c.storedFile : c.storedServer});
        }
    }
    std::string typed;
};

TEST_P(TypedValues, TypedValuesAreStoredAsTheirTypeAndShownAgain)
{
    typed = backend->tableName("Typed");
    {
        auto db = DBEngine::OpenDatabase(backend->databaseName(), false, false, backend->connect());
        db->Execute("CREATE TABLE [" + typed + "] (ID " + backend->desktopSerialKey() +
                    ", Qty LONG, Price CURRENCY, Born DATETIME, Paid YESNO, Ratio DOUBLE, Note VARCHAR(20), "
                    "DEL VARCHAR(1))");
        db->Close();
    }
    addBar();
    addTable("Table1", typed);
    for (const auto& c : kAdded)
        addEdit(std::string("Col") + c.field, "Table1", c.field, 8);
    start();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxTexts().front();

    bar().EditBtn(ControlBar::BtnAdd).userClick();
    type(kAdded);
    expect(kAdded, "added");

    // An edit of one field is checked against the whole record as read: values of every type
    // must compare equal to themselves, or the save would be refused as a conflict.
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    type({{"Note", "x", "x", "x", "x"}});
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    type(kEdited);
    expect(kEdited, "edited");
}

QV_INSTANTIATE_PER_BACKEND(TypedValues);

} // namespace
