// The structure maintenance of the design pages on the PostgreSQL test server (QV_PG_CONNECT;
// skipped without it): creating a table with DEL, adding, renaming and retyping fields with
// the server's own ALTER TABLE, through the same TableDefs the pages use on a SQLite file.
#include "odbc/PgServer.h"

#include "quorvex/design/FormatRules.h"
#include "quorvex/design/PageFrame.h"
#include "quorvex/design/PageTable.h"
#include "quorvex/design/StructureMaintenance.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/TableDefs.h"
#include "quorvex/engine/odbc/OdbcCatalog.h"
#include "quorvex/host/HeadlessHost.h"
#include "support/FormBuilder.h"

#include <gtest/gtest.h>

namespace qvkm {
namespace {

using qvtest::errorOf;
using Rows = std::vector<std::vector<std::string>>;
using SM = StructureMaintenance;

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

class StructureOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_REQUIRE_PG_SERVER();
        conn = qvtest::connectPg();
        drop = std::make_unique<qvtest::DropTables>(conn);
    }
    std::shared_ptr<TableDefs> defs() { return std::make_shared<TableDefs>(std::make_shared<odbc::OdbcCatalog>(conn)); }
    Rows rows(const std::string& sql)
    {
        Rows out;
        auto s = conn->statement();
        s->run(sql);
        while (s->fetch()) {
            std::vector<std::string> row;
            for (std::size_t i = 0; i < s->columns().size(); ++i) {
                const Variant v = s->value(i);
                row.push_back(v.isNull() ? "<null>" : v.toString());
            }
            out.push_back(std::move(row));
        }
        return out;
    }
    // name, server type, length, not null of each column, in order.
    Rows shape(const std::string& table)
    {
        return rows("SELECT column_name, data_type, coalesce(character_maximum_length::text, ''), is_nullable "
                    "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = '" +
                    table + "' ORDER BY ordinal_position");
    }

    HeadlessHost host;
    std::shared_ptr<odbc::Connection> conn;
    std::unique_ptr<qvtest::DropTables> drop;
};

TEST_F(StructureOnServer, CreatesTheTableWithDelAndItsIndex)
{
    const std::string t = drop->add(qvtest::uniqueName("Kunden"));
    auto d = defs();
    SM::CreateTableWithDel(*d, t);
    EXPECT_EQ(shape(t), (Rows{{"DEL", "character varying", "1", "YES"}}));
    const Rows indexes = rows("SELECT indexdef FROM pg_indexes WHERE tablename = '" + t + "'");
    ASSERT_EQ(indexes.size(), 1u);
    EXPECT_NE(indexes[0][0].find("WHERE (\"DEL\" IS NOT NULL)"), std::string::npos) << indexes[0][0];

    // The name is taken now, in any case.
    EXPECT_EQ(errorOf([&] { SM::CreateTableWithDel(*defs(), t + ""); }), err::ObjectExists);
}

TEST_F(StructureOnServer, AddsRenamesAndRetypesFieldsInPlace)
{
    const std::string t = drop->add(qvtest::uniqueName("Orders"));
    conn->execute("CREATE TABLE " + q(t) + " (\"Id\" SERIAL PRIMARY KEY, \"Note\" VARCHAR(10), \"Qty\" VARCHAR(5))");
    conn->execute("INSERT INTO " + q(t) + " (\"Note\", \"Qty\") VALUES ('größer', '12'), (NULL, '7')");
    auto d = defs();

    // The pages ask first, saying what will happen; Yes changes the server's table.
    host.queueAnswer(mb::Yes);
    EXPECT_TRUE(SM::AlterField(*d, t, "", "Shipped", dbDate, 0));
    host.queueAnswer(mb::Yes);
    EXPECT_TRUE(SM::AlterField(*d, t, "Note", "Remark", dbText, 40));
    EXPECT_NE(host.messageBoxes().back().text.find("the database server changes the field in place"),
              std::string::npos)
        << host.messageBoxes().back().text;
    EXPECT_TRUE(SM::AlterField(*d, t, "Qty", "Qty", dbLong, 0, false));
    EXPECT_TRUE(SM::AddDelField(*d, t));

    EXPECT_EQ(shape(t), (Rows{{"Id", "integer", "", "NO"},
                              {"Remark", "character varying", "40", "YES"},
                              {"Qty", "integer", "", "YES"},
                              {"Shipped", "timestamp without time zone", "", "YES"},
                              {"DEL", "character varying", "1", "YES"}}));
    EXPECT_EQ(rows("SELECT \"Id\", \"Remark\", \"Qty\" FROM " + q(t) + " ORDER BY 1"),
              (Rows{{"1", "größer", "12"}, {"2", "<null>", "7"}}));
    // The server's rows keep their identity: the serial key still counts on.
    conn->execute("INSERT INTO " + q(t) + " (\"Remark\") VALUES ('x')");
    EXPECT_EQ(rows("SELECT max(\"Id\") FROM " + q(t)), (Rows{{"3"}}));
    // TableDefs read afresh agree with the server.
    auto read = defs()->Item(t);
    EXPECT_EQ(read->Fields()->Item("Remark")->Size(), 40);
    EXPECT_EQ(read->Fields()->Item("Shipped")->Type(), dbDate);
}

TEST_F(StructureOnServer, AShorterTextThanTheValuesIsRefusedWithNothingChanged)
{
    const std::string t = drop->add(qvtest::uniqueName("Short"));
    conn->execute("CREATE TABLE " + q(t) + " (\"Name\" VARCHAR(20))");
    conn->execute("INSERT INTO " + q(t) + " VALUES ('Annabelle'), ('Bo')");
    auto d = defs();
    const auto plan = SM::PlanFieldChange(*d, t, "Name", "Name", dbText, 4);
    EXPECT_NE(plan.description.find("1 value is longer than 4 characters: the server refuses the change"),
              std::string::npos)
        << plan.description;
    EXPECT_EQ(errorOf([&] { SM::ApplyFieldChange(*d, plan); }), err::FieldTooSmall);
    EXPECT_EQ(shape(t), (Rows{{"Name", "character varying", "20", "YES"}}));
    EXPECT_EQ(rows("SELECT \"Name\" FROM " + q(t) + " ORDER BY 1"), (Rows{{"Annabelle"}, {"Bo"}}));
    EXPECT_EQ(d->Item(t)->Fields()->Item("Name")->Size(), 20) << "definitions read again after the failure";
}

// The Table page over the server: a typed connect string with a password does the structure
// work and is saved without the password. Needs the engine to open "ODBC;" databases.
TEST_F(StructureOnServer, TablePageCreatesTheTableOnTheServerAndSavesNoPassword)
{
    try {
        DBEngine::OpenDatabase("", false, false, qvtest::pgConnect());
    } catch (const Error& e) {
        if (e.number() == err::FormatNotAvailable)
            GTEST_SKIP() << "the engine does not open ODBC databases in this build";
        throw;
    }
    test::FormBuilder b;
    b.form().setUserMode(false);
    b.bar("Bar1");
    Extender& ext = b.table("Table1", "Bar1");
    auto frame = PageFrame::openFor(ext);
    auto* page = frame->find<PageTable>();
    const std::string t = drop->add(qvtest::uniqueName("Seite"));
    page->cboConnect.userPick("ODBC;");
    page->txtConnect.setText(qvtest::pgConnect());
    page->cboRecordSource.setText(t);
    page->ApplyChanges();

    EXPECT_EQ(shape(t), (Rows{{"DEL", "character varying", "1", "YES"}}));
    Table& table = test::control<Table>(ext);
    EXPECT_EQ(table.Connect(), FormatRules::withoutPassword(qvtest::pgConnect()));
    EXPECT_EQ(table.Connect().find("PWD"), std::string::npos);
    EXPECT_EQ(host.messageBoxes().back().text, PageTable::passwordNotSavedText());
}

} // namespace
} // namespace qvkm
