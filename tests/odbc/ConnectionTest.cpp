// The ODBC connection and statements, once per driver of Drivers.h (the throw-away PostgreSQL
// server, SQLite's ODBC driver over a file): connect strings, typed values both ways, the error
// numbers, transactions, a lost connection.
#include "Drivers.h"

#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/odbc/OdbcConnection.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qvkm;
using namespace qvkm::odbc;
using qvtest::errorOf;

TEST(OdbcConnectString, PasswordsAreRedactedAndOnlyOdbcStringsAccepted)
{
    EXPECT_EQ(redactConnect("DSN=x;UID=me;PWD=secret;"), "DSN=x;UID=me;PWD=***;");
    EXPECT_EQ(redactConnect("ODBC;DRIVER={A;B};pwd={se;cret};Port=5"), "ODBC;DRIVER={A;B};pwd=***;Port=5");
    EXPECT_EQ(redactConnect("DSN=x;Password=abc"), "DSN=x;Password=***");
    EXPECT_TRUE(isOdbcConnect("odbc;DSN=x"));
    EXPECT_FALSE(isOdbcConnect("Access"));
    EXPECT_TRUE(isOdbcConnect("ODBC"));
    EXPECT_FALSE(isOdbcConnect("ODBCX;DSN=x"));
    std::string text;
    EXPECT_EQ(errorOf([] { Connection::open("dBASE IV;PWD=hidden"); }, &text), err::InvalidArgument);
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;

    // A form document may not make the process load a library or read or write a file of its
    // choosing: drivers are named as registered, FILEDSN and SAVEFILE are refused.
    for (const char* bad : {"ODBC;DRIVER=/tmp/x.so;", "ODBC;Driver = {/usr/lib/a b.so};", "ODBC;DRIVER=..\\x.dll",
                            "ODBC;FILEDSN=/tmp/a.dsn", "ODBC;DSN=x;SaveFile=/tmp/out"})
        EXPECT_EQ(errorOf([&] { Connection::open(bad); }), err::InvalidArgument) << bad;
    for (const auto& d : installedDrivers())
        EXPECT_NO_THROW(checkConnectSafe("DRIVER={" + d.name + "};SERVER=a/b;DATABASE=x")) << d.name;
    // Read as the driver manager reads it: braces taken off, blanks kept, "x" without '=' ignored.
    const auto parts = connectParts("DRIVER={A;B}; Port = 5 ;x");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], (std::pair<std::string, std::string>{"DRIVER", "A;B"}));
    EXPECT_EQ(parts[1], (std::pair<std::string, std::string>{"Port ", " 5 "}));
}

TEST(OdbcConnectString, SqlStatesMapToTheEngineNumbers)
{
    const std::pair<const char*, int> cases[] = {
        {"23505", err::DuplicateKey},     {"23502", err::FieldRequired},  {"55P03", err::DataLocked},
        {"40P01", err::DataLocked},       {"08S01", err::OdbcConnectionFailed}, {"57P01", err::OdbcConnectionFailed},
        {"42P01", err::RecordSourceNotFound}, {"22001", err::FieldTooSmall}, {"22P02", err::ConversionError},
        {"IM002", err::DatabaseNotFound}, {"XX000", err::OdbcCallFailed}};
    for (const auto& [state, number] : cases)
        EXPECT_EQ(errorNumberForSqlState(state), number) << state;
}

namespace {
class OdbcConnection : public qvtest::OdbcDriverTest {};
} // namespace

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcConnection, ::testing::ValuesIn(qvtest::odbcDriverNames()),
                         [](const auto& info) { return info.param; });

TEST_P(OdbcConnection, OpensFromADataSourceAndWithoutOne)
{
    QV_REQUIRE_DRIVER();
    auto c = connect();
    EXPECT_EQ(c->server(), driver().kind);
    EXPECT_EQ(c->dbmsName(), driver().dbmsName);

    // DSN-less: the driver named directly, the same login.
    auto d = Connection::open(driver().dsnLessConnect());
    auto st = d->statement();
    st->run("SELECT 6 * 7");
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0).toInt32(), 42);

    // A data source nobody configured, and a wrong password (never repeated in the message).
    std::string text;
    EXPECT_EQ(errorOf([] { Connection::open("ODBC;DSN=no_such_source_qv;"); }, &text), err::DatabaseNotFound) << text;
    if (!driver().hasSessions)
        return; // a file has no login
    const std::string full = driver().connect();
    const std::string wrong = full.substr(0, full.find("PWD=")) + "PWD=WrongSecret99;";
    // Refused by the server, which is no lost or unreachable connection.
    EXPECT_EQ(errorOf([&] { Connection::open(wrong); }, &text), err::LoginRefused) << text;
    EXPECT_EQ(text.find("WrongSecret99"), std::string::npos) << text;
}

TEST_P(OdbcConnection, ValuesTravelTypedBothWays)
{
    QV_REQUIRE_DRIVER();
    auto c = connect();
    qvtest::DropDriverTables drop(driver());
    const auto t = drop.add(qvtest::uniqueName("Types"));
    c->execute("CREATE TABLE \"" + t + "\" (id integer PRIMARY KEY, b boolean, s smallint, big bigint, r real, "
               "d double precision, m numeric(19,4), n numeric(12,0), dt date, ts timestamp, tm time, "
               "v varchar(40), tx text, bin " + driver().bytesType + ")");
    const std::string unicode = "Grüße – 日本 😀 'quote' \"dq\"";
    Date when = *Date::parse("2024-02-29 13:45:10.250");
    auto ins = c->statement();
    ins->prepare("INSERT INTO \"" + t + "\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins->execute({Variant(1), Variant(true), Variant(std::int16_t(-7)), Variant(std::int64_t(9007199254740993)),
                  Variant(1.5f), Variant(0.1), Variant(Currency{-123456789}), Variant(std::int64_t(123456789012)),
                  Variant(*Date::parse("1899-12-30")), Variant(when), Variant(*Date::parse("08:30:05")),
                  Variant(unicode), Variant(std::string(20000, 'x')), Variant(std::string("\0\1\xff", 3))},
                 {false, false, false, false, false, false, false, false, false, false, false, false, false, true});
    ins->execute({Variant(2), Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(),
                  Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(),
                  Variant::null(), Variant::null(), Variant::null()});

    auto st = c->statement();
    st->run("SELECT * FROM \"" + t + "\" ORDER BY id");
    const std::vector<int>& codes = driver().typeCodes;
    ASSERT_EQ(st->columns().size(), std::size(codes));
    for (std::size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(st->columns()[i].typeCode, codes[i]) << st->columns()[i].name << " " << st->columns()[i].typeName;
    EXPECT_EQ(st->columns()[11].size, 40u);

    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0), Variant(1));
    const Variant b = st->value(1);
    EXPECT_EQ(b.type(), VarType::Boolean);
    EXPECT_TRUE(b.toBool());
    EXPECT_EQ(st->value(2), Variant(std::int16_t(-7)));
    const Variant big = st->value(3);
    EXPECT_EQ(big.type(), VarType::LongLong);
    EXPECT_EQ(big.toInt64(), 9007199254740993); // beyond a double's exact range
    EXPECT_EQ(st->value(4), driver().realIsSingle ? Variant(1.5f) : Variant(1.5));
    EXPECT_EQ(st->value(5), Variant(0.1));
    const Variant m = st->value(6);
    if (driver().exactDecimal) {
        EXPECT_EQ(m.type(), VarType::Currency);
        EXPECT_EQ(m.toCurrency().scaled, -123456789);
    } else {
        EXPECT_EQ(m.toDouble(), -12345.6789);
    }
    EXPECT_EQ(st->value(7).toInt64(), 123456789012);
    EXPECT_EQ(st->value(8).toDate(), *Date::parse("1899-12-30"));
    EXPECT_EQ(st->value(9).toDate().toIsoDateTime(), "2024-02-29 13:45:10.250");
    EXPECT_EQ(st->value(10).toDate().toIso(), "08:30:05");
    EXPECT_EQ(st->value(11).toString(), unicode);
    EXPECT_EQ(st->value(12).toString(), std::string(20000, 'x'));
    EXPECT_EQ(st->value(13).toString(), std::string("\0\1\xff", 3));

    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0), Variant(2));
    for (std::size_t i = 1; i < std::size(codes); ++i)
        EXPECT_TRUE(st->value(i).isNull()) << st->columns()[i].name;
    EXPECT_FALSE(st->fetch());
}

TEST_P(OdbcConnection, ServerErrorsCarryTheEngineNumbers)
{
    QV_REQUIRE_DRIVER();
    auto c = connect();
    qvtest::DropDriverTables drop(driver());
    const auto t = drop.add(qvtest::uniqueName("Errors"));
    c->execute("CREATE TABLE \"" + t + "\" (id integer PRIMARY KEY, name varchar(5) NOT NULL)");
    c->execute("INSERT INTO \"" + t + "\" VALUES (1, 'a')");
    const std::string ins = "INSERT INTO \"" + t + "\" VALUES (?, ?)";
    EXPECT_EQ(errorOf([&] { c->execute(ins, {Variant(1), Variant("b")}); }), err::DuplicateKey);
    EXPECT_EQ(errorOf([&] { c->execute(ins, {Variant(2), Variant::null()}); }), err::FieldRequired);
    if (driver().checksTextLength) {
        EXPECT_EQ(errorOf([&] { c->execute(ins, {Variant(3), Variant("too long")}); }), err::FieldTooSmall);
    }
    EXPECT_EQ(errorOf([&] { c->execute("SELECT * FROM \"no_such_table_qv\""); }), err::RecordSourceNotFound);
    EXPECT_EQ(errorOf([&] { c->execute("SELEKT 1"); }), err::SyntaxError);

    // Another user holds the row (SQLite: the file) locked: the wait ends after the lock
    // timeout with 3260.
    auto other = connect();
    other->begin();
    other->execute("UPDATE \"" + t + "\" SET name = 'x' WHERE id = 1");
    std::string text;
    EXPECT_EQ(errorOf([&] { c->execute("UPDATE \"" + t + "\" SET name = 'y' WHERE id = 1"); }, &text),
              err::DataLocked) << text;
    other->rollback();
    EXPECT_EQ(c->execute("UPDATE \"" + t + "\" SET name = 'y' WHERE id = 1"), 1);
}

TEST_P(OdbcConnection, TransactionsCommitOrLeaveNothing)
{
    QV_REQUIRE_DRIVER();
    auto c = connect();
    qvtest::DropDriverTables drop(driver());
    const auto t = drop.add(qvtest::uniqueName("Tx"));
    c->execute("CREATE TABLE \"" + t + "\" (id integer PRIMARY KEY)");
    const std::string ins = "INSERT INTO \"" + t + "\" VALUES (?)";
    auto count = [&] {
        auto st = connect()->statement(); // another session sees only what was committed
        st->run("SELECT count(*) FROM \"" + t + "\"");
        st->fetch();
        return st->value(0).toInt32();
    };
    {
        Transaction tx(*c);
        c->execute(ins, {Variant(1)});
        c->execute(ins, {Variant(2)});
        EXPECT_EQ(count(), 0);
        tx.commit();
    }
    EXPECT_EQ(count(), 2);
    // A failure inside: the transaction object rolls back what came before it.
    EXPECT_EQ(errorOf([&] {
                  Transaction tx(*c);
                  c->execute(ins, {Variant(3)});
                  c->execute(ins, {Variant(1)}); // duplicate
                  tx.commit();
              }),
              err::DuplicateKey);
    EXPECT_FALSE(c->inTransaction());
    EXPECT_EQ(count(), 2);
    c->execute(ins, {Variant(4)}); // auto-commit is back
    EXPECT_EQ(count(), 3);
}

TEST_P(OdbcConnection, ALostConnectionSaysSoAndLeavesNothingHalfWritten)
{
    QV_REQUIRE_DRIVER();
    if (!driver().hasSessions)
        GTEST_SKIP() << driver().name << ": a database file has no server session another connection could end";
    auto c = connect();
    qvtest::DropDriverTables drop(driver());
    const auto t = drop.add(qvtest::uniqueName("Lost"));
    c->execute("CREATE TABLE \"" + t + "\" (id integer PRIMARY KEY)");
    auto st = c->statement();
    st->run("SELECT pg_backend_pid()");
    ASSERT_TRUE(st->fetch());
    const int pid = st->value(0).toInt32();
    st->closeCursor();

    c->begin();
    c->execute("INSERT INTO \"" + t + "\" VALUES (1)");
    auto admin = connect();
    admin->execute("SELECT pg_terminate_backend(?)", {Variant(pid)});
    std::string text;
    // The server needs a moment to end the session; the next call meets the closed link.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(errorOf([&] { c->execute("INSERT INTO \"" + t + "\" VALUES (2)"); }, &text), err::OdbcConnectionFailed);
    EXPECT_NE(text.find("connection to the database server was lost"), std::string::npos) << text;
    EXPECT_TRUE(c->lost());
    // Nothing runs outside the lost transaction until it is ended, and its commit is refused.
    EXPECT_EQ(errorOf([&] { c->statement(); }), err::OdbcConnectionFailed);
    EXPECT_EQ(errorOf([&] { c->commit(); }), err::OdbcConnectionFailed);
    // Once it is ended, the next statement connects again.
    EXPECT_NO_THROW(c->statement());
    EXPECT_FALSE(c->lost());

    auto check = admin->statement();
    check->run("SELECT count(*) FROM \"" + t + "\"");
    ASSERT_TRUE(check->fetch());
    EXPECT_EQ(check->value(0).toInt32(), 0);
}
