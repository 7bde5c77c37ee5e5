// The erase's two engine steps: the rows a DELETE would remove, told by their keys, and the
// DELETE itself, which tells the rows it removed the same way and removes nothing while a row it
// would remove is referred to through a foreign key the file declares.
#include "EngineFixture.h"

#include "quorvex/engine/Database.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// The same rows, the same digest, whichever order and however they were found.
TEST_F(EngineTest, TheRowsToEraseAreTheRowsTheEraseRemoves)
{
    auto db = clients();
    const std::string erase = "DELETE * FROM [Clients] WHERE DEL IS NOT NULL";
    const KeyDigest before = db->RowsToErase(erase);
    EXPECT_EQ(before.count, 2);
    KeyDigest expected;
    expected.add(5);
    expected.add(2);
    EXPECT_EQ(before, expected);
    db->BeginTrans();
    const KeyDigest removed = db->EraseRows(erase);
    EXPECT_EQ(removed, before);
    EXPECT_EQ(db->RecordsAffected(), 2);
    db->Rollback();

    // Another record marked instead of one of them: the number holds, the keys do not.
    db->Execute("UPDATE Clients SET DEL = NULL WHERE ID = 2");
    db->Execute("UPDATE Clients SET DEL = '*' WHERE ID = 3");
    const KeyDigest swapped = db->RowsToErase(erase);
    EXPECT_EQ(swapped.count, before.count);
    EXPECT_NE(swapped, before);
    // The record source's own condition is kept.
    EXPECT_EQ(db->RowsToErase("DELETE * FROM Clients WHERE (Name LIKE 'D*') AND DEL IS NOT NULL").count, 1);
    db->Close();
}

// A trigger of the file that deletes a row the erase was about to remove: the rows told are the
// rows the erase's statement itself removed, not those it met.
TEST_F(EngineTest, TheRowsToldAreTheRowsTheStatementRemoved)
{
    auto db = clients();
    db->Close();
    rawSql(path("clients.db"), "CREATE TRIGGER NextGoes BEFORE DELETE ON Clients BEGIN "
                               "DELETE FROM Clients WHERE ID = old.ID + 3; END;");
    db = DBEngine::OpenDatabase(path("clients.db"));
    db->BeginTrans();
    const KeyDigest removed = db->EraseRows("DELETE * FROM Clients WHERE DEL IS NOT NULL");
    db->CommitTrans();
    KeyDigest two;
    two.add(2);
    EXPECT_EQ(removed, two);
    EXPECT_EQ(db->RecordsAffected(), 1);
    EXPECT_EQ(rawOne(path("clients.db"), "SELECT group_concat(ID) FROM Clients"), "1,3,4");
    db->Close();
}

TEST_F(EngineTest, ATableWithoutRowidIsToldByItsKey)
{
    auto db = DBEngine::CreateDatabase(path("k.db"));
    db->Execute("CREATE TABLE K (Code VARCHAR(5) NOT NULL, N INTEGER NOT NULL, DEL VARCHAR(1), PRIMARY KEY (Code, N)) "
                "WITHOUT ROWID");
    db->Execute("INSERT INTO K VALUES ('ab', 1, '*'), ('a', 1, NULL), ('b', 1, '*')");
    const std::string erase = "DELETE * FROM K WHERE DEL IS NOT NULL";
    const KeyDigest before = db->RowsToErase(erase);
    EXPECT_EQ(before.count, 2);
    db->Execute("UPDATE K SET DEL = NULL WHERE Code = 'b'");
    db->Execute("UPDATE K SET DEL = '*' WHERE Code = 'a'");
    EXPECT_NE(db->RowsToErase(erase), before);
    db->BeginTrans();
    EXPECT_EQ(db->EraseRows(erase), db->RowsToErase("DELETE * FROM K WHERE Code IN ('a', 'ab')"));
    db->CommitTrans();
    db->Close();
}

TEST_F(EngineTest, AnEraseRunsOnlyADeleteOfOneTable)
{
    auto db = clients();
    for (const char* sql : {"UPDATE Clients SET DEL = NULL", "DELETE * FROM Clients AS C WHERE DEL IS NOT NULL",
                            "DELETE * FROM main.Clients WHERE DEL IS NOT NULL"}) {
        EXPECT_EQ(errorOf([&] { (void)db->RowsToErase(sql); }), err::InvalidOperation) << sql;
        EXPECT_EQ(errorOf([&] { (void)db->EraseRows(sql); }), err::InvalidOperation) << sql;
    }
    EXPECT_EQ(rawOne(path("clients.db"), "SELECT count(*) FROM Clients WHERE DEL IS NOT NULL"), "2");
    db->Close();
}

// The foreign keys other tools declare (SQLite does not enforce them on a connection that does
// not ask). Each case: the schema of the referring table R (the parent is P, rows 1 to 4, with
// 2 and 3 marked), the rows of R, and what the erase of the marked rows of P gives.
struct ReferenceCase {
    const char* name;
    const char* referrer; // CREATE TABLE R (...)
    const char* rows;     // INSERT INTO R VALUES ...; "" for none
    const char* refusal;  // the description of the refusal; "" when the erase removes the rows
};

class References : public EngineTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(References, ARowStillReferredToIsNeverErasedAndNothingElseIsEither)
{
    const ReferenceCase& c = GetParam();
    const std::string file = path("refs.db");
    auto made = DBEngine::CreateDatabase(file);
    made->Close();
    rawSql(file, "CREATE TABLE P (ID INTEGER PRIMARY KEY, Code VARCHAR(5) UNIQUE, Boss INTEGER REFERENCES P (ID), "
                 "DEL VARCHAR(1)); "
                 "INSERT INTO P VALUES (1, 'a', NULL, NULL), (2, 'b', 1, '*'), (3, 'c', 2, '*'), (4, 'd', 3, NULL);"
                 "UPDATE P SET Boss = NULL WHERE ID = 4;");
    rawSql(file, std::string("CREATE TABLE R (") + c.referrer + ")");
    if (*c.rows)
        rawSql(file, std::string("INSERT INTO R VALUES ") + c.rows);
    auto db = DBEngine::OpenDatabase(file);
    db->BeginTrans();
    const std::string erase = "DELETE * FROM [p] WHERE DEL IS NOT NULL";
    std::string refusal;
    try {
        EXPECT_EQ(db->EraseRows(erase).count, 2);
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::RelatedRecordsExist);
        refusal = e.description();
    }
    db->CommitTrans();
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(rawOne(file, "SELECT count(*) FROM P"), *c.refusal ? "4" : "2");
    EXPECT_EQ(rawOne(file, "SELECT count(*) FROM R"), *c.rows ? "1" : "0") << "nothing of R changes";
    db->Close();
}

#define REFUSED_ONE(by) "1 of the deleted records is referred to by " by "; nothing was erased. Change or delete the " \
                        "records that refer to it, or recall it, and erase again."

INSTANTIATE_TEST_SUITE_P(
    Erase, References,
    ::testing::Values(
        ReferenceCase{"NoReferrer", "X INTEGER", "(2)", ""},
        ReferenceCase{"ReferringAnotherRow", "P_ID INTEGER REFERENCES P (ID)", "(1)", ""},
        ReferenceCase{"ReferringAMarkedRow", "P_ID INTEGER REFERENCES P (ID)", "(3)", REFUSED_ONE("table R (P_ID)")},
        ReferenceCase{"ToThePrimaryKeyUnnamed", "P_ID INTEGER REFERENCES p", "(2)", REFUSED_ONE("table R (P_ID)")},
        ReferenceCase{"ANullRefersToNothing", "P_ID INTEGER REFERENCES P (ID)", "(NULL)", ""},
        ReferenceCase{"ToAUniqueText", "PCode VARCHAR(5) REFERENCES P (Code)", "('c')", REFUSED_ONE("table R (PCode)")},
        ReferenceCase{"DeclaredToCascade", "P_ID INTEGER REFERENCES P (ID) ON DELETE CASCADE", "(2)",
                      REFUSED_ONE("table R (P_ID)")},
        ReferenceCase{"DeclaredToSetNull", "P_ID INTEGER REFERENCES P (ID) ON DELETE SET NULL", "(2)",
                      REFUSED_ONE("table R (P_ID)")},
        ReferenceCase{"TwoColumns", "I INTEGER, C VARCHAR(5), FOREIGN KEY (I, C) REFERENCES P (ID, Code)", "(3, 'c')",
                      REFUSED_ONE("table R (I, C)")},
        ReferenceCase{"TwoColumnsOneDiffers", "I INTEGER, C VARCHAR(5), FOREIGN KEY (I, C) REFERENCES P (ID, Code)",
                      "(3, 'b')", ""},
        // P's own Boss: 3 reports to 2, both erased; 2 reports to 1, which stays.
        ReferenceCase{"OnlyReferencesAmongTheErased", "X INTEGER", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// P's own key: a kept row that refers to an erased one stops the erase.
TEST_F(EngineTest, AReferenceFromAKeptRowOfTheSameTableStopsTheErase)
{
    auto db = DBEngine::CreateDatabase(path("boss.db"));
    db->Close();
    rawSql(path("boss.db"), "CREATE TABLE \"Zaměstnanec\" (ID INTEGER PRIMARY KEY, \"Šéf\" INTEGER REFERENCES "
                            "\"zaměstnanec\" (ID), DEL VARCHAR(1)); "
                            "INSERT INTO \"Zaměstnanec\" VALUES (1, NULL, '*'), (2, 1, NULL), (3, 2, '*');");
    db = DBEngine::OpenDatabase(path("boss.db"));
    db->BeginTrans();
    try {
        (void)db->EraseRows("DELETE * FROM [Zaměstnanec] WHERE DEL IS NOT NULL");
        ADD_FAILURE() << "erased";
    } catch (const Error& e) {
        EXPECT_EQ(e.description(), REFUSED_ONE("table Zaměstnanec (Šéf)"));
    }
    db->Rollback();
    EXPECT_EQ(rawOne(path("boss.db"), "SELECT count(*) FROM \"Zaměstnanec\""), "3");
    db->Close();
}

} // namespace
