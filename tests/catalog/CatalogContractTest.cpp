// One contract for every catalog: the same cases run on a SQLite file and on the PostgreSQL
// test server (QV_PG_CONNECT; skipped without it). Each case goes through TableDefs, TableDef
// and Fields as the design pages do, and looks at the result from outside through plain SQL
// on the backend's own connection.
#include "odbc/PgServer.h"

#include "quorvex/design/StructureMaintenance.h"
#include "quorvex/engine/Catalog.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/TableDefs.h"
#include "quorvex/engine/odbc/OdbcCatalog.h"
#include "quorvex/engine/odbc/OdbcConnection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace qvkm {
namespace {

using qvtest::errorOf;
using Names = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// A backend under test: its catalog and a way to run plain SQL on the same database.
class Backend {
public:
    virtual ~Backend() = default;
    // Both implementations build a new Catalog object on every call, over the backend's single
    // connection.
    virtual std::shared_ptr<Catalog> catalog() = 0;
    virtual void exec(const std::string& sql) = 0;
    // Every row, each value as text ("<null>" for Null).
    virtual Rows rows(const std::string& sql) = 0;
    // When true, the server-only cases run and server-specific type expectations apply.
    virtual bool isServer() const = 0;
    // A table name no other test process uses; dropped at the end on a server.
    virtual std::string table(const std::string& base) = 0;
};

// Each instance gets its own temporary file, named from the process id and a counter that rises
// with each instance, so neither parallel test processes nor successive tests share a database.
class SqliteBackend : public Backend {
public:
    SqliteBackend()
    {
        static int n = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("qvkm_catalog_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + ".db"))
                    .string();
        // Clears any file left under the same name before the connection creates it.
        std::filesystem::remove(path_);
        conn_ = SqliteConnection::create(path_);
    }
    // Closes the connection first, then removes the database file and the -wal and -shm files
    // SQLite may leave. The error_code overload keeps missing files from throwing.
    ~SqliteBackend() override
    {
        conn_->close();
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path_ + suffix, ec);
    }
    std::shared_ptr<Catalog> catalog() override { return std::make_shared<SqliteCatalog>(conn_); }
    void exec(const std::string& sql) override { conn_->exec(sql); }
    // Turns each SqlValue into text: Null as "<null>", text as is, integers in decimal, doubles
    // through Variant so they are formatted as on the server path, anything else as "<blob>".
    Rows rows(const std::string& sql) override
    {
        Rows out;
        auto s = conn_->prepare(sql);
        while (s->step()) {
            std::vector<std::string> row;
            for (int i = 0; i < s->columnCount(); ++i) {
                const SqlValue v = s->column(i);
                if (isSqlNull(v))
                    row.push_back("<null>");
                else if (auto* t = std::get_if<std::string>(&v))
                    row.push_back(*t);
                else if (auto* n = std::get_if<std::int64_t>(&v))
                    row.push_back(std::to_string(*n));
                else if (auto* d = std::get_if<double>(&v))
                    row.push_back(Variant(*d).toString());
                else
                    row.push_back("<blob>");
            }
            out.push_back(std::move(row));
        }
        return out;
    }
    bool isServer() const override { return false; }
    // The file belongs to this instance alone, so the base name is used unchanged.
    std::string table(const std::string& base) override { return base; }

private:
    std::string path_;
    std::shared_ptr<SqliteConnection> conn_;
};

class PgBackend : public Backend {
public:
    // conn_ is declared before drop_, so it is built before drop_ receives it and destroyed after
    // drop_.
    PgBackend() : conn_(qvtest::connectPg()), drop_(conn_) {}
    std::shared_ptr<Catalog> catalog() override { return std::make_shared<odbc::OdbcCatalog>(conn_); }
    void exec(const std::string& sql) override { conn_->execute(sql); }
    // Every value goes through Variant, and Null becomes "<null>", matching the SQLite path.
    Rows rows(const std::string& sql) override
    {
        Rows out;
        auto s = conn_->statement();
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
    bool isServer() const override { return true; }
    // Makes the name unique across test processes and registers it with drop_, which returns it.
    std::string table(const std::string& base) override { return drop_.add(qvtest::uniqueName(base)); }
    // Gives server-only cases the raw connection, so they can create tables the catalog did not
    // make.
    odbc::Connection& connection() { return *conn_; }

private:
    std::shared_ptr<odbc::Connection> conn_;
    qvtest::DropTables drop_;
};

// Both backends quote names the same way, so one SQL text serves either.
std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

class CatalogContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        // Skips the test when no PostgreSQL test server is configured.
        if (GetParam() == "postgresql") {
            QV_REQUIRE_PG_SERVER();
            backend_ = std::make_unique<PgBackend>();
        } else {
            backend_ = std::make_unique<SqliteBackend>();
        }
    }
    Backend& db() { return *backend_; }
    // A fresh TableDefs: what a second program reading the database would see.
    std::shared_ptr<TableDefs> defs() { return std::make_shared<TableDefs>(db().catalog()); }
    // Each tuple is (name, type, size, required). The fields are appended in order, and appending
    // the definition to d is what creates the table.
    std::shared_ptr<TableDef> create(TableDefs& d, const std::string& name,
                                     const std::vector<std::tuple<std::string, int, int, bool>>& fields)
    {
        auto def = TableDef::create(name);
        for (const auto& [field, type, size, required] : fields) {
            auto f = def->CreateField(field, type, size);
            f->setRequired(required);
            def->Fields()->Append(f);
        }
        d.Append(def);
        return def;
    }
    // Lists field names in index order, which is the column order the catalog read.
    Names fieldNames(TableDef& def)
    {
        Names out;
        for (int i = 0; i < def.Fields()->Count(); ++i)
            out.push_back(def.Fields()->Item(i)->Name());
        return out;
    }

    std::unique_ptr<Backend> backend_;
};

TEST_P(CatalogContract, EveryTypeReadsBackAsItWasCreated)
{
    struct Case {
        int type;
        int size;
        int readType;   // as a second reader sees it
        int readSize;
        bool sameOnServer; // false: PostgreSQL has no such type and answers serverType/readSize
        int serverType = 0;
        int serverSize = 0;
    };
    // Sizes of 0 ask for the default. For text the default reads back as 255; the long types
    // report size 0.
    const std::vector<Case> cases{
        {dbBoolean, 0, dbBoolean, 1, true},
        {dbByte, 0, dbByte, 1, false, dbInteger, 2}, // no one-byte number on the server
        {dbInteger, 0, dbInteger, 2, true},
        {dbLong, 0, dbLong, 4, true},
        {dbCurrency, 0, dbCurrency, 8, true},
        {dbSingle, 0, dbSingle, 4, true},
        {dbDouble, 0, dbDouble, 8, true},
        {dbDate, 0, dbDate, 8, true},
        {dbText, 30, dbText, 30, true},
        {dbText, 0, dbText, 255, true}, // the default size
        {dbLongBinary, 0, dbLongBinary, 0, true},
        {dbMemo, 0, dbMemo, 0, true},
    };
    const std::string t = db().table("Types");
    std::vector<std::tuple<std::string, int, int, bool>> fields;
    // Field i is named "F" followed by i, so a field read back at index i is checked against case
    // i.
    for (std::size_t i = 0; i < cases.size(); ++i)
        fields.emplace_back("F" + std::to_string(i), cases[i].type, cases[i].size, false);
    auto d = defs();
    create(*d, t, fields);

    // A separate TableDefs reads the table anew instead of reusing the objects that created it.
    auto read = defs()->Item(t);
    ASSERT_EQ(read->Fields()->Count(), static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The server answer applies only on PostgreSQL and only for types the server lacks.
        const bool server = db().isServer() && !c.sameOnServer;
        auto f = read->Fields()->Item(static_cast<int>(i));
        EXPECT_EQ(f->Name(), "F" + std::to_string(i));
        EXPECT_EQ(f->Type(), server ? c.serverType : c.readType) << "type " << c.type;
        EXPECT_EQ(f->Size(), server ? c.serverSize : c.readSize) << "type " << c.type;
        EXPECT_FALSE(f->Required());
    }
}

TEST_P(CatalogContract, NamesBeyondAsciiAndTheStoredSpelling)
{
    const std::string t = db().table("Straße_Übersicht_名前");
    auto d = defs();
    create(*d, t, {{"Größe", dbText, 20, false}, {"Ωmega", dbLong, 0, false}});
    db().exec("INSERT INTO " + q(t) + " (" + q("Größe") + ", " + q("Ωmega") + ") VALUES ('ünïcødé ✓', 7)");

    auto read = defs();
    // Found under another case of its ASCII letters; the name answered is the stored one.
    std::string other = t;
    // Lower-cases the first letter only. The lookup must still find the table and answer the
    // spelling as stored.
    other[0] = 's';
    auto def = read->Item(other);
    EXPECT_EQ(def->Name(), t);
    EXPECT_EQ(fieldNames(*def), (Names{"Größe", "Ωmega"}));
    std::string stored;
    // tableExists also reports the stored spelling through its second argument.
    EXPECT_TRUE(db().catalog()->tableExists(other, &stored));
    EXPECT_EQ(stored, t);
    Names listed = db().catalog()->tableNames();
    EXPECT_NE(std::find(listed.begin(), listed.end(), t), listed.end());

    // Renamed and changed, the text stays whole.
    def->Fields()->Item("größe")->setName("Maß");
    // An empty new name keeps the column's name while its size is changed.
    def->changeColumn("Maß", "", dbText, 40);
    EXPECT_EQ(db().rows("SELECT " + q("Maß") + " FROM " + q(t)), (Rows{{"ünïcødé ✓"}}));
}

TEST_P(CatalogContract, ANameDifferingOnlyInCaseIsTaken)
{
    const std::string t = db().table("Orders");
    auto d = defs();
    create(*d, t, {{"Id", dbLong, 0, false}});
    std::string upper = t;
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The upper-cased name matches the existing table, so creating it is refused and the first
    // table stays reachable under either spelling.
    EXPECT_EQ(errorOf([&] { create(*d, upper, {{"Id", dbLong, 0, false}}); }), err::ObjectExists);
    EXPECT_EQ(d->Item(upper)->Name(), t);

    if (db().isServer()) {
        // Another tool may make two tables whose names differ only in case: the exact
        // spelling finds each, and neither can be renamed onto the other.
        std::string lower = t;
        for (auto& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // isServer is true only for PgBackend, so the cast holds.
        auto& pg = static_cast<PgBackend&>(db());
        pg.connection().execute("CREATE TABLE " + q(lower) + " (x INTEGER, y INTEGER)");
        qvtest::DropTables extra(nullptr);
        extra.add(lower);
        auto fresh = defs();
        EXPECT_EQ(fieldNames(*fresh->Item(t)), (Names{"Id"}));
        EXPECT_EQ(fieldNames(*fresh->Item(lower)), (Names{"x", "y"}));
        // Renaming the lower-case table onto the mixed-case name collides with the existing table.
        EXPECT_EQ(errorOf([&] { fresh->Item(lower)->setName(t); }), err::ObjectExists);
    }
}

TEST_P(CatalogContract, RenamesAndTypeChangesKeepTheData)
{
    const std::string t = db().table("Keep");
    auto d = defs();
    create(*d, t, {{"Id", dbLong, 0, true}, {"Note", dbText, 10, false}, {"Amount", dbText, 10, false}});
    // The INSERT gives no column list, so it relies on the created column order Id, Note, Amount.
    db().exec("INSERT INTO " + q(t) + " VALUES (1, 'first', '12')");
    db().exec("INSERT INTO " + q(t) + " VALUES (2, NULL, '-3')");

    auto def = d->Item(t);
    // Taken through db().table so the new name is also registered for dropping on the server.
    const std::string renamed = db().table("Kept");
    def->setName(renamed);
    def->Fields()->Item("Note")->setName("Remark");
    def->changeColumn("Remark", "", dbText, 50);
    // Renames Amount to Total and changes it from text to a long. The text values '12' and '-3'
    // must survive as numbers.
    def->changeColumn("Amount", "Total", dbLong, 0);

    auto read = defs()->Item(renamed);
    EXPECT_EQ(fieldNames(*read), (Names{"Id", "Remark", "Total"}));
    EXPECT_EQ(read->Fields()->Item("Remark")->Size(), 50);
    EXPECT_EQ(read->Fields()->Item("Total")->Type(), dbLong);
    EXPECT_TRUE(read->Fields()->Item("Id")->Required()) << "a change keeps the other columns' constraints";
    EXPECT_EQ(db().rows("SELECT " + q("Id") + ", " + q("Remark") + ", " + q("Total") + " FROM " + q(renamed) +
                        " ORDER BY 1"),
              (Rows{{"1", "first", "12"}, {"2", "<null>", "-3"}}));
    // After the rename, the old name no longer resolves.
    EXPECT_EQ(errorOf([&] { defs()->Item(t); }), err::ItemNotFound);

    // Renaming onto another field's name is refused before anything changes.
    EXPECT_EQ(errorOf([&] { read->Fields()->Item("Remark")->setName("total"); }), err::FieldDefinedTwice);

    // Added and dropped columns.
    read->Fields()->Append(read->CreateField("Extra", dbDate));
    read->Fields()->Delete("Remark");
    EXPECT_EQ(fieldNames(*defs()->Item(renamed)), (Names{"Id", "Total", "Extra"}));
}

TEST_P(CatalogContract, RequiredFieldsRefuseNull)
{
    const std::string t = db().table("Req");
    auto d = defs();
    create(*d, t, {{"Name", dbText, 20, true}, {"Note", dbMemo, 0, false}});
    auto read = defs()->Item(t);
    EXPECT_TRUE(read->Fields()->Item("Name")->Required());
    EXPECT_FALSE(read->Fields()->Item("Note")->Required());
    // The INSERT leaves Name out, and the backend's refusal is reported as err::FieldRequired.
    EXPECT_EQ(errorOf([&] { db().exec("INSERT INTO " + q(t) + " (" + q("Note") + ") VALUES ('x')"); }),
              err::FieldRequired);
}

TEST_P(CatalogContract, PrimaryKeysInKeyOrderAndTablesWithoutOne)
{
    const std::string keyed = db().table("Keyed");
    const std::string bare = db().table("Bare");
    // The key is declared as (c, a), against the column order, so primaryKey must answer key
    // order, not column order.
    db().exec("CREATE TABLE " + q(keyed) + " (a INTEGER, b INTEGER, c VARCHAR(5), PRIMARY KEY (c, a))");
    auto d = defs();
    create(*d, bare, {{"x", dbLong, 0, false}});
    EXPECT_EQ(d->Item(keyed)->primaryKey(), (Names{"c", "a"}));
    EXPECT_TRUE(d->Item(bare)->primaryKey().empty());
    // A table without a key is still listed, read and changed like any other.
    d->Item(bare)->Fields()->Append(d->Item(bare)->CreateField("y", dbText, 5));
    EXPECT_EQ(fieldNames(*defs()->Item(bare)), (Names{"x", "y"}));
}

TEST_P(CatalogContract, DroppedTablesAreGone)
{
    const std::string t = db().table("Gone");
    auto d = defs();
    create(*d, t, {{"x", dbLong, 0, false}});
    // Count is taken after the create, so the delete must lower it by exactly one.
    const int count = d->Count();
    d->Delete(t);
    EXPECT_EQ(d->Count(), count - 1);
    EXPECT_FALSE(db().catalog()->tableExists(t));
    EXPECT_EQ(errorOf([&] { defs()->Item(t); }), err::ItemNotFound);
    // Deleting a name that is already gone fails the same way a lookup does.
    EXPECT_EQ(errorOf([&] { d->Delete(t); }), err::ItemNotFound);
}

TEST_P(CatalogContract, TheDeletionMarkGetsAnIndexOfTheMarkedRowsOnly)
{
    const std::string t = db().table("Marked");
    auto d = defs();
    StructureMaintenance::CreateTableWithDel(*d, t);
    // An empty old name adds the field rather than changing an existing one.
    StructureMaintenance::AlterField(*d, t, "", "Name", dbText, 20, false);
    // The probe for marked records, as the record set asks it.
    const std::string probe = "SELECT 1 FROM " + q(t) + " WHERE " + q("DEL") + " IS NOT NULL LIMIT 1";
    std::string plan;
    if (db().isServer()) {
        db().exec("SET enable_seqscan = off"); // an empty table would be scanned anyway
        // PostgreSQL gives one plan line per row. For SQLite, the detail text is in the last
        // column of each row.
        for (const auto& row : db().rows("EXPLAIN " + probe))
            plan += row[0] + "\n";
        db().exec("SET enable_seqscan = on");
    } else {
        for (const auto& row : db().rows("EXPLAIN QUERY PLAN " + probe))
            plan += row.back() + "\n";
    }
    // The probe must be answered through an index rather than a scan of the table.
    EXPECT_NE(plan.find(db().isServer() ? "Index" : "USING COVERING INDEX"), std::string::npos) << plan;

    // Adding it again makes no second index; the field can still be dropped.
    d->Item(t)->createNotNullIndex("DEL");
    // Counts every index on the table. Exactly one is expected after the second
    // createNotNullIndex, and none once DEL is dropped.
    const std::string count = db().isServer()
                                  ? "SELECT count(*) FROM pg_indexes WHERE tablename = '" + t + "'"
                                  : "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + t + "'";
    EXPECT_EQ(db().rows(count), (Rows{{"1"}}));
    // Dropping the marked column also removes its index, as the count of 0 below checks.
    d->Item(t)->Fields()->Delete("DEL");
    EXPECT_EQ(fieldNames(*defs()->Item(t)), (Names{"Name"}));
    EXPECT_EQ(db().rows(count), (Rows{{"0"}}));
}

// The test name suffix is the backend parameter itself.
INSTANTIATE_TEST_SUITE_P(Backends, CatalogContract, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace qvkm
