// The keyset over a server table's primary key: order, paging and point reads, rows another
// connection deletes, optimistic updates and deletes against a second connection's changes,
// and the refusal of a table without a primary key; once per driver of Drivers.h.
#include "Drivers.h"

#include "quorvex/engine/odbc/TableKeyset.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qvkm;
using namespace qvkm::odbc;
using qvtest::errorOf;

namespace {

class TableKeysetTest : public qvtest::OdbcDriverTest {
protected:
    void SetUp() override
    {
        QV_REQUIRE_DRIVER();
        c = connect();
        other = connect();
        drop = std::make_unique<qvtest::DropDriverTables>(driver());
        t = drop->add(qvtest::uniqueName("Album"));
        c->execute("CREATE TABLE \"" + t + "\" (\"AlbumId\" " + driver().serialKey +
                   ", \"Title\" varchar(40) NOT NULL, \"Year\" integer, \"Price\" double precision, \"DEL\" varchar(1))");
        // 25 rows, "Title Y" (key 1) down to "Title A" (key 25): an order by title differs.
        for (int i = 1; i <= 25; ++i)
            c->execute("INSERT INTO \"" + t + "\" (\"Title\", \"Year\", \"Price\") VALUES (?, ?, ?)",
                       {Variant("Title " + std::string(1, static_cast<char>('Z' - i))), Variant(1970 + i),
                        Variant(i / 10.0)});
    }
    void TearDown() override { drop.reset(); }

    std::vector<std::string> titles(std::vector<TableKeyset::Row> rows, std::size_t col = 1)
    {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.deleted ? "<deleted>" : r.values.at(col).toString());
        return out;
    }

    std::shared_ptr<Connection> c, other;
    std::unique_ptr<qvtest::DropDriverTables> drop;
    std::string t;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Drivers, TableKeysetTest, ::testing::ValuesIn(qvtest::odbcDriverNames()),
                         [](const auto& info) { return info.param; });

TEST_P(TableKeysetTest, PagesAndPointReadsFollowTheOrder)
{
    const SqlText where = SqlDialect::expression("[Year] > 1975 AND DEL IS NULL", SqlTarget::PostgreSql);
    const SqlText order = SqlDialect::expression("[Title]", SqlTarget::PostgreSql);
    auto k = TableKeyset::open(c, t, where, order);
    EXPECT_EQ(k->size(), 20u);
    EXPECT_EQ(k->primaryKey(), std::vector<std::string>{"AlbumId"});
    ASSERT_EQ(k->columns().size(), 5u);
    EXPECT_EQ(k->columns()[0].name, "AlbumId");

    const auto first = k->page(0, 3);
    EXPECT_EQ(titles(first), (std::vector<std::string>{"Title A", "Title B", "Title C"}));
    EXPECT_EQ(first[0].values[0].toInt32(), 25);
    // The last page is cut at the end; a point read gives the same row as its page.
    EXPECT_EQ(k->page(18, 10).size(), 2u);
    EXPECT_EQ(k->row(19).values[1].toString(), "Title T");
    EXPECT_EQ(k->row(19).version, k->page(18, 2)[1].version);
    EXPECT_EQ(errorOf([&] { k->page(20, 1); }), err::NoCurrentRecord);

    // Another user deletes a row: its position reads as deleted, the others are unchanged.
    other->execute("DELETE FROM \"" + t + "\" WHERE \"Title\" = 'Title B'");
    EXPECT_EQ(titles(k->page(0, 3)), (std::vector<std::string>{"Title A", "<deleted>", "Title C"}));
}

TEST_P(TableKeysetTest, UpdatesAreOptimistic)
{
    auto k = TableKeyset::open(c, t);
    ASSERT_EQ(k->size(), 25u);
    TableKeyset::Row read = k->row(0);
    ASSERT_EQ(read.values[1].toString(), "Title Y");

    // Our own change after our own read: written, and the row comes back as stored (a text
    // assigned to a number field arrives as the number).
    const auto after = k->update(0, read, {{"Title", Variant("Größe ✓")}, {"year", Variant("2001")}});
    EXPECT_EQ(after.values[1].toString(), "Größe ✓");
    EXPECT_EQ(after.values[2], Variant(2001));
    EXPECT_NE(after.version, read.version);

    // A second user changes the row after we read it: nothing of ours is written.
    other->execute("UPDATE \"" + t + "\" SET \"Price\" = 9.5 WHERE \"AlbumId\" = 1");
    std::string text;
    EXPECT_EQ(errorOf([&] { k->update(0, after, {{"Title", Variant("Mine")}}); }, &text), err::WriteConflict) << text;
    auto check = other->statement();
    check->run("SELECT \"Title\", \"Price\" FROM \"" + t + "\" WHERE \"AlbumId\" = 1");
    ASSERT_TRUE(check->fetch());
    EXPECT_EQ(check->value(0).toString(), "Größe ✓");
    EXPECT_EQ(check->value(1).toDouble(), 9.5);
    check->closeCursor();

    // Read again, then the change goes through. A double compares exactly (0.3 is inexact).
    const auto fresh = k->row(0);
    EXPECT_EQ(k->update(0, fresh, {{"Title", Variant("Mine")}}).values[1].toString(), "Mine");
    const auto row3 = k->row(2);
    EXPECT_EQ(row3.values[3].toDouble(), 0.3);
    EXPECT_NO_THROW(k->update(2, row3, {{"Price", Variant(0.1 + 0.2)}}));
    if (driver().exactDoubles) {
        EXPECT_EQ(k->row(2).values[3].toDouble(), 0.1 + 0.2);
    }

    // A server rule still holds: the title may not be null.
    EXPECT_EQ(errorOf([&] { k->update(1, k->row(1), {{"Title", Variant::null()}}); }), err::FieldRequired);
    EXPECT_EQ(errorOf([&] { k->update(1, k->row(1), {{"NoSuchField", Variant(1)}}); }), err::ItemNotFound);

    // The row deleted underneath: 3167, and the position becomes a hole.
    const auto row2 = k->row(1);
    other->execute("DELETE FROM \"" + t + "\" WHERE \"AlbumId\" = 2");
    EXPECT_EQ(errorOf([&] { k->update(1, row2, {{"Title", Variant("x")}}); }), err::RecordDeleted);
    EXPECT_TRUE(k->isHole(1));
}

TEST_P(TableKeysetTest, InsertAndDelete)
{
    auto k = TableKeyset::open(c, t);
    const std::size_t pos = k->insert({{"Title", Variant("New – ü")}, {"Year", Variant(2024)}});
    EXPECT_EQ(pos, 25u);
    const auto added = k->row(pos);
    EXPECT_EQ(added.values[0].toInt32(), 26); // the server's serial number
    EXPECT_EQ(added.values[1].toString(), "New – ü");
    EXPECT_TRUE(added.values[3].isNull());

    // A delete after another user's change is refused; after a fresh read it goes through.
    const auto read = k->row(4);
    other->execute("UPDATE \"" + t + "\" SET \"Year\" = 1 WHERE \"AlbumId\" = 5");
    EXPECT_EQ(errorOf([&] { k->remove(4, read); }), err::WriteConflict);
    k->remove(4, k->row(4));
    EXPECT_TRUE(k->isHole(4));
    EXPECT_TRUE(k->row(4).deleted);
    EXPECT_EQ(errorOf([&] { k->remove(4, read); }), err::RecordDeleted);
    auto st = other->statement();
    st->run("SELECT count(*) FROM \"" + t + "\"");
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0).toInt32(), 25);
}

TEST_P(TableKeysetTest, CompositeKeysAndTablesWithoutOne)
{
    const auto pair = drop->add(qvtest::uniqueName("Pair"));
    c->execute("CREATE TABLE \"" + pair + "\" (\"Shelf\" varchar(5), \"Slot\" integer, \"Item\" text, "
               "PRIMARY KEY (\"Shelf\", \"Slot\"))");
    for (const char* shelf : {"B", "A"})
        for (int slot = 2; slot >= 1; --slot)
            c->execute("INSERT INTO \"" + pair + "\" VALUES (?, ?, ?)",
                       {Variant(shelf), Variant(slot), Variant(std::string(shelf) + std::to_string(slot))});
    auto k = TableKeyset::open(c, pair);
    EXPECT_EQ(k->primaryKey(), (std::vector<std::string>{"Shelf", "Slot"}));
    EXPECT_EQ(titles(k->page(0, 4), 2), (std::vector<std::string>{"A1", "A2", "B1", "B2"}));
    // Changing a key field moves the row's identity with it.
    k->update(1, k->row(1), {{"Slot", Variant(7)}, {"Item", Variant("A7")}});
    EXPECT_EQ(k->row(1).values[2].toString(), "A7");
    // Finds over a composite key answer keyset positions (A1 A7 B1 B2), nearest first, with
    // the row changed by this keyset under its new key and a row deleted by another user.
    other->execute("DELETE FROM \"" + pair + "\" WHERE \"Item\" = 'B1'");
    const auto crit = [](const char* text) { return SqlDialect::expression(text, SqlTarget::PostgreSql); };
    const std::size_t none = 99;
    struct Case {
        const char* criterion;
        std::optional<std::size_t> from;
        bool forward;
        std::size_t want;
    };
    for (const Case& f : {Case{"[Item] >= 'A7'", std::nullopt, true, 1}, Case{"[Item] >= 'A7'", 1, true, 3},
                          Case{"[Item] >= 'A7'", std::nullopt, false, 3}, Case{"[Item] >= 'A7'", 3, false, 1},
                          Case{"[Item] = 'A1'", 3, false, 0}, Case{"[Item] = 'A1'", 0, false, none},
                          Case{"[Item] = 'A2'", std::nullopt, true, none}, Case{"[Slot] = 7", 0, true, 1}}) {
        SCOPED_TRACE(f.criterion);
        const auto at = k->nearest(crit(f.criterion), f.from, f.forward);
        EXPECT_EQ(at.value_or(none), f.want);
    }

    const auto bare = drop->add(qvtest::uniqueName("NoKey"));
    c->execute("CREATE TABLE \"" + bare + "\" (\"Name\" text)");
    std::string text;
    EXPECT_EQ(errorOf([&] { TableKeyset::open(c, bare); }, &text), err::ReadOnlyDatabase);
    EXPECT_NE(text.find("no primary key"), std::string::npos) << text;
    EXPECT_EQ(errorOf([&] { TableKeyset::open(c, "no_such_table_qv"); }), err::RecordSourceNotFound);
}
