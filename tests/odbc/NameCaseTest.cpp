// A database server keeps names in the spelling they were created with and matches quoted names
// exactly; desktop statements match names without regard to case. Sources, finds, filters and
// statements written in another case reach the stored names.
#include "PgServer.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/TableDefs.h"
#include "quorvex/base/Text.h"

using namespace qvkm;

namespace {

TEST(ServerNameCase, SourcesFindsFiltersAndStatementsInAnotherCaseReachTheStoredNames)
{
    QV_REQUIRE_PG_SERVER();
    auto admin = qvtest::connectPg();
    qvtest::DropTables drop(admin);
    const std::string table = drop.add(qvtest::uniqueName("Kunden"));
    admin->execute("CREATE TABLE \"" + table + "\" (\"KundenNr\" INTEGER PRIMARY KEY, \"Straße\" VARCHAR(40))");
    admin->execute("INSERT INTO \"" + table + "\" VALUES (1, 'Hauptstraße'), (2, 'Ölweg'), (3, 'Ring')");

    auto db = DBEngine::OpenDatabase("", false, false, qvtest::pgConnect());
    const std::string lower = text::lower(table);

    // A table named in lower case opens the stored table, updatable.
    auto rs = db->OpenRecordset(lower);
    EXPECT_TRUE(rs->Updatable());
    EXPECT_EQ(rs->RecordCount(), 3);

    // A find and a filter name the fields in another case.
    rs->FindFirst("straße = 'Ölweg'");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("KundenNr")->Value().toInt32(), 2);
    rs->setFilter("KUNDENNR >= 2");
    EXPECT_EQ(rs->OpenRecordset()->RecordCount(), 2);

    // A SELECT and an action statement written in lower case.
    auto sel = db->OpenRecordset("SELECT kundennr, straße FROM " + lower + " WHERE kundennr = 3");
    ASSERT_EQ(sel->RecordCount(), 1);
    EXPECT_EQ(sel->Fields(1)->Value().toString(), "Ring");
    EXPECT_EQ(db->Execute("UPDATE " + lower + " SET straße = 'Kreuzgasse' WHERE kundennr = 3"), 1);

    // A field the structure pages rename is found by its new name at once.
    db->TableDefs()->Item(table)->Fields()->Item("Straße")->setName("Gasse");
    auto after = db->OpenRecordset(lower);
    after->FindFirst("GASSE = 'Kreuzgasse'");
    EXPECT_FALSE(after->NoMatch());

    // A name the catalog does not hold is the server's unknown field.
    EXPECT_EQ(qvtest::errorOf([&] { after->FindFirst("Straße = 'Ring'"); }), err::UnknownNameInCriterion);
}

} // namespace
