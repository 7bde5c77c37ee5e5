// ColumnNoEdit: a read-only label whose text is written back on save.
#include "columns/ColumnFixture.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// Fixture with one row holding an integer, a date and a text, each field shown by a ColumnNoEdit
// label.
class NoEdit : public ColumnFixture {
protected:
    void open()
    {
        sql("CREATE TABLE T (ID INTEGER PRIMARY KEY, Qty INTEGER, Born DATETIME, Note VARCHAR(20));"
            "INSERT INTO T VALUES (1, 42, '1925-03-04', 'old');");
        placeTable("T");
        qty = &addColumn<ColumnNoEdit>("ColQty", "Qty");
        born = &addColumn<ColumnNoEdit>("ColBorn", "Born");
        note = &addColumn<ColumnNoEdit>("ColNote", "Note");
        start();
        ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    }
    ColumnNoEdit* qty = nullptr;
    ColumnNoEdit* born = nullptr;
    ColumnNoEdit* note = nullptr;
};

// Saving in Edit mode writes each caption back in its field's type. Qty stays an integer and the
// date text comes back unchanged.
TEST_F(NoEdit, SavingAnEditedRecordWritesTheShownTextBackInTheFieldsType)
{
    open();
    EXPECT_EQ(qty->FieldLabel().Caption(), "42");
    table().QVAction(ActionEdit);
    EXPECT_FALSE(qty->extender().Enabled()) << "never takes the focus, in any state";
    save();
    EXPECT_EQ(scalar("SELECT typeof(Qty) || Qty || '/' || Born || '/' || Note FROM T"), "integer42/1925-03-04/old");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

// After ActionAdd, the columns are cleared inside a table pass, so clearing counts as no user
// change, as the false QVCheckFieldValid confirms. The new row gets ID 2 from INTEGER PRIMARY KEY.
// Born is never set and is stored as NULL.
TEST_F(NoEdit, AnAddedRecordStoresNullUnlessDataValueWasSet)
{
    open();
    table().QVAction(ActionAdd);
    asTablePass([&] {
        for (Column* c : {static_cast<Column*>(qty), static_cast<Column*>(born), static_cast<Column*>(note)})
            c->QVClear();
    });
    ASSERT_FALSE(table().QVCheckFieldValid());
    table().fieldChanged = 0;
    note->setDataValue("new");
    EXPECT_EQ(note->FieldLabel().Caption(), "new");
    EXPECT_EQ(table().fieldChanged, 1) << "setting the value marks the record as changed";
    EXPECT_TRUE(table().QVCheckFieldValid());
    // This is the second DataValue write on the record, so no further notice is sent.
    qty->setDataValue(7);
    EXPECT_EQ(table().fieldChanged, 1);
    save();
    EXPECT_EQ(scalar("SELECT Qty || '/' || ifnull(Born, 'null') || '/' || Note FROM T WHERE ID = 2"), "7/null/new");
}

// The program is started with "DATAVALUE_CANNOT_BE_ASSIGNED", a different argument from the one
// ColumnEdit uses. The label keeps "old".
TEST_F(NoEdit, DataValueWhileBrowsingIsAConfigurationErrorAndChangesNothing)
{
    open();
    EXPECT_EQ(errorOf([&] { note->setDataValue("x"); }), err::ConfigurationError);
    EXPECT_EQ(host.programsStarted().at(0).args.at(1), "DATAVALUE_CANNOT_BE_ASSIGNED");
    EXPECT_EQ(note->DataValue().toString(), "old");
}

} // namespace
