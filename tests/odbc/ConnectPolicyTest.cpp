// A form document's connect string is untrusted: read as the driver manager reads it (checked
// against unixODBC itself), masked whole wherever it is shown, and refused before anything is
// connected when it asks for more than a form may. Hostile strings are tried against the
// throw-away PostgreSQL server; the reading and masking tables need only the driver manager.
#include "PgServer.h"

#include "support/DriverManagerEcho.h"

#include "quorvex/design/FormatRules.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/odbc/ConnectString.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace qvkm;
using namespace qvkm::odbc;
using qvtest::errorOf;

namespace {

struct ReadingCase {
    const char* text;
    std::vector<std::pair<std::string, std::string>> parts; // key, value as read
    const char* masked;
    const char* ignored = ""; // the text the driver manager ignores at the end
};

// The tricky strings: blanks, braces, "}}", text after a closing brace, unterminated braces,
// a character the driver manager narrows to ';'.
const ReadingCase kReadings[] = {
    {"DSN=sales;UID=clerk;PWD=secret;", {{"DSN", "sales"}, {"UID", "clerk"}, {"PWD", "secret"}},
     "DSN=sales;UID=clerk;PWD=***;"},
    {"PWD={a}}b;TAIL-OF-SECRET};UID=clerk", {{"PWD", "a}b;TAIL-OF-SECRET"}, {"UID", "clerk"}}, "PWD=***;UID=clerk"},
    {"X= {a;DRIVER=/path/evil.so;}", {{"X", " {a"}, {"DRIVER", "/path/evil.so"}}, "X= {a;DRIVER=/path/evil.so;}", "}"},
    {"X= {a;DRIVER=evil;}", {{"X", " {a"}, {"DRIVER", "evil"}}, "X= {a;DRIVER=evil;}", "}"},
    {"  DSN = sales ;\tUID=u", {{"DSN ", " sales "}, {"UID", "u"}}, "  DSN = sales ;\tUID=u"},
    {";;DSN=a;;; ;UID=b;", {{"DSN", "a"}, {"UID", "b"}}, ";;DSN=a;;; ;UID=b;"},
    {"A={x}junk;B=1", {{"A", "x"}, {"junk;B", "1"}}, "A={x}junk;B=1"},
    {"A={unterminated;B=1", {{"A", "unterminated;B=1"}}, "A={unterminated;B=1"},
    {"A={x}}}", {{"A", "x}"}}, "A={x}}}"},
    {"A={}}}}};B=2", {{"A", "}}"}, {"B", "2"}}, "A={}}}}};B=2"},
    {"A=a=b;C=d", {{"A", "a=b"}, {"C", "d"}}, "A=a=b;C=d"},
    {"A=1;B", {{"A", "1"}}, "A=1;B", "B"},
    {"PWD= {a;b};DSN=x", {{"PWD", " {a"}, {"b};DSN", "x"}}, "PWD=***;DSN=x"},
    {"pwd=abc;Password={x;y}}z};UID=u", {{"pwd", "abc"}, {"Password", "x;y}z"}, {"UID", "u"}},
     "pwd=***;Password=***;UID=u"},
    {"PWD={abc}tail;UID=u", {{"PWD", "abc"}, {"tail;UID", "u"}}, "PWD=***;UID=u"},
    {"PWD={open;UID=u", {{"PWD", "open;UID=u"}}, "PWD=***"},
    // U+013B is narrowed to ';' by the driver manager's wide entry point.
    {"X=a\xC4\xBB" "DRIVER=zz", {{"X", "a"}, {"DRIVER", "zz"}}, "X=a\xC4\xBB" "DRIVER=zz"},
};

class ConnectReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ConnectReading, IsTheDriverManagersReadingAndMasksWholeValues)
{
    const ReadingCase& c = GetParam();
    const ParsedConnect parsed = parseConnect(c.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& p : parsed.parts)
        got.emplace_back(p.key, p.value);
    EXPECT_EQ(got, c.parts);
    EXPECT_EQ(std::string(c.text).substr(parsed.rest, parsed.restEnd - parsed.rest), c.ignored);
    EXPECT_EQ(redactConnect(c.text), c.masked);
    EXPECT_EQ(redactConnect(std::string("ODBC;") + c.text), std::string("ODBC;") + c.masked);

    // unixODBC's own reading of each value, and of nothing more that would load a driver.
    for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
        if (const auto dm = qvtest::driverManagerValue(c.text, parsed, i)) {
            EXPECT_EQ(*dm, qvtest::narrowed(parsed.parts[i].value)) << "part " << i;
        }
    }
    if (const auto nothingElse = qvtest::driverManagerSeesNothingElse(c.text, parsed)) {
        EXPECT_TRUE(*nothingElse) << qvtest::driverManagerAnswer(c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Tricky, ConnectReading, ::testing::ValuesIn(kReadings));

TEST(ConnectReadingCheck, TheEchoSeesWhatTheDriverManagerLoads)
{
    // The probe itself: a DRIVER the driver manager cannot open is named back; a value the
    // parse does not produce would not be.
    const std::string text = "X= {a;DRIVER=evil;}";
    const ParsedConnect parsed = parseConnect(text);
    ASSERT_EQ(parsed.parts.size(), 2u);
    EXPECT_EQ(qvtest::driverManagerValue(text, parsed, 1), std::optional<std::string>("evil"));
    EXPECT_EQ(qvtest::driverManagerAnswer("X={a;DRIVER=evil;}"), "IM002 [unixODBC][Driver Manager]Data source name not "
                                                                 "found and no default driver specified");
}

TEST(ConnectMasking, NoFragmentOfAPasswordIsShownOrKept)
{
    const std::string c = "ODBC;DSN=sales;UID=clerk;PWD={a}}b;TAIL-OF-SECRET};";
    EXPECT_EQ(redactConnect(c), "ODBC;DSN=sales;UID=clerk;PWD=***;");
    bool had = false;
    EXPECT_EQ(withoutPassword(c, &had), "ODBC;DSN=sales;UID=clerk;");
    EXPECT_TRUE(had);
    EXPECT_EQ(FormatRules::withoutPassword(c), "ODBC;DSN=sales;UID=clerk;");
    // A blank before the brace: the driver manager reads " {a" as the password and "b};UID" as
    // the next key. Neither is kept or shown.
    const std::string blank = "ODBC;DSN=x;PWD= {a;b};UID=u";
    EXPECT_EQ(withoutPassword(blank), "ODBC;DSN=x;");
    EXPECT_EQ(redactConnect(blank), "ODBC;DSN=x;PWD=***;UID=u");
    // Text after the closing brace belongs to no value of the driver manager; it is masked too.
    EXPECT_EQ(withoutPassword("ODBC;PWD={abc}tail;UID=u"), "ODBC;");
    EXPECT_EQ(withoutPassword("ODBC;DSN=a;pwd=x;UID=u"), "ODBC;DSN=a;UID=u;");
    // Without a password the text stays as written.
    EXPECT_EQ(withoutPassword("ODBC;DSN=a; UID=u"), "ODBC;DSN=a; UID=u");
    // The refusal of a key that holds a password's fragment does not show the fragment.
    std::string why;
    EXPECT_EQ(errorOf([&] { checkDocumentConnect("DSN=x;PWD= {SECRET;MORE};UID=u"); }, &why), err::InvalidArgument);
    EXPECT_EQ(why.find("SECRET"), std::string::npos) << why;
    EXPECT_EQ(why.find("MORE"), std::string::npos) << why;
}

struct OdbcRuleCase {
    const char* connect;
    bool odbc;
};

const OdbcRuleCase kOdbcRule[] = {
    {"ODBC;DSN=sales;", true}, {" ODBC;DSN=sales;", true}, {"ODBC", true},      {"odbc;", true},
    {"ODBC ;DSN=x", true},     {"\tODBC\t;DSN=x", true},   {"ODBCX;DSN=x", false}, {"ODBC=1;DSN=x", false},
    {"Access", false},         {"", false},                {";PWD=x", false},    {"DSN=x", false},
    {"dBASE IV;", false},
};

TEST(OdbcRule, OneAnswerEverywhere)
{
    for (const auto& c : kOdbcRule) {
        EXPECT_EQ(isOdbcConnect(c.connect), c.odbc) << "'" << c.connect << "'";
        EXPECT_EQ(FormatRules::isOdbc(c.connect), c.odbc) << "'" << c.connect << "'";
    }
    EXPECT_EQ(odbcPart(" ODBC;DSN=sales; "), "DSN=sales;");
    EXPECT_EQ(odbcPart("ODBC"), "");
    EXPECT_EQ(odbcPart("ODBC ;DSN=x"), "DSN=x");
    // A label that only begins like ODBC names another format, which the engine cannot open.
    EXPECT_EQ(errorOf([] { DBEngine::OpenDatabase("", false, false, "ODBCX;DSN=x;"); }), err::FormatNotAvailable);
    // The engine takes the leading blank as the person meant it: an ODBC data source.
    std::string why;
    EXPECT_EQ(errorOf([] { DBEngine::OpenDatabase("", false, false, " ODBC;DSN=qv_no_such_source;"); }, &why),
              err::DatabaseNotFound);
    EXPECT_EQ(why, "ODBC data source 'qv_no_such_source' not found");
}

// ---- Against the test server ------------------------------------------------------------------

// A TCP port of 127.0.0.1 that listens and never answers: a connection attempt sent there
// would be waiting in its queue.
class Listener {
public:
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }
    // True when somebody connected.
    bool reached()
    {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0)
            return false;
        ::close(c);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

class HostileConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_REQUIRE_PG_SERVER();
        full = qvtest::pgConnect();
        password = connectValue(odbcPart(full), "PWD");
        admin = qvtest::connectPg();
        victim = qvtest::uniqueName("victim");
        admin->execute("CREATE TABLE \"" + victim + "\" (id integer PRIMARY KEY)");
        folder = std::filesystem::temp_directory_path() / qvtest::uniqueName("qv-hostile");
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (admin)
            admin->execute("DROP TABLE IF EXISTS \"" + victim + "\"");
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    bool victimStands()
    {
        auto st = admin->statement();
        st->run("SELECT count(*) FROM pg_tables WHERE tablename = ?", {Variant(victim)});
        return st->fetch() && st->value(0).toInt64() == 1;
    }
    std::string withLogin() const { return "UID=quorvex;PWD=" + password + ";"; }

    std::string full, password, victim;
    std::shared_ptr<odbc::Connection> admin;
    std::filesystem::path folder;
};

struct HostileCase {
    std::string connect;
    std::string named; // what the refusal names
};

TEST_F(HostileConnect, IsRefusedBeforeAnythingIsConnected)
{
    Listener listener;
    const std::string port = std::to_string(listener.port());
    const std::string pg = "DRIVER={" + qvtest::env("QV_PG_DRIVER") + "};Server=127.0.0.1;Port=" + port +
                           ";Database=quorvex_test;" + withLogin();
    const std::string made = (folder / "made.db").string();
    const std::string evil = (folder / "evil.so").string();
    std::ofstream(evil) << "not a library";
    const std::vector<HostileCase> cases = {
        {"ODBC;DRIVER={SQLite3};Database=" + made + ";LoadExt=" + evil + ";", "'LoadExt'"},
        {"ODBC;DRIVER={SQLite3};Database=" + made + ";", "'Database'"},
        {"ODBC;DRIVER=libsqlite3odbc.so;Database=:memory:;", "'libsqlite3odbc.so'"},
        {"ODBC;DRIVER=" + evil + ";", "'" + evil + "'"},
        {"ODBC;X= {a;DRIVER=" + evil + ";};", "'X'"},
        {"ODBC;DSN=quorvex_test;" + withLogin() + "ConnSettings={DROP TABLE \"" + victim + "\"};", "'ConnSettings'"},
        {"ODBC;DSN=quorvex_test;" + withLogin() + "A6={DROP TABLE \"" + victim + "\"};", "'A6'"},
        {"ODBC;DSN=quorvex_test;Debug=1;", "'Debug'"},
        {"ODBC;DSN=quorvex_test;CommLog=1;", "'CommLog'"},
        {"ODBC;DSN=quorvex_test;pqopt={sslkey=" + evil + "};", "'pqopt'"},
        {"ODBC;DSN=quorvex_test;Port=" + port + ";", "'Port'"},
        {"ODBC;DSN=quorvex_test;Servername=127.0.0.1;Port=" + port + ";", "'Servername'"},
        {"ODBC;DSN=quorvex_test;UID=quorvex;Port=" + port + ";", "'Port'"},
        {"ODBC;DSN=quorvex_test;SSLmode=disable;", "'SSLmode'"},
        {"ODBC;DSN=quorvex_test;FILEDSN=" + evil + ";", "'FILEDSN'"},
        {"ODBC;DSN=quorvex_test;SAVEFILE=" + made + ";", "'SAVEFILE'"},
        {"ODBC;DSN=quorvex_test;DMConnAttr={[1]=1};", "'DMConnAttr'"},
        {"ODBC;DSN=quorvex_test;DRIVER={" + qvtest::env("QV_PG_DRIVER") + "};", "DRIVER"},
        {"ODBC;" + pg + "Debug=1;", "'Debug'"},
        {"ODBC;" + pg + "uid=other;", "'uid'"},
        {"ODBC;" + pg + "Username=other;", "'Username'"},
        {"ODBC;" + pg + "Port=5432;", "'Port'"},
        {"ODBC;DRIVER={" + qvtest::env("QV_PG_DRIVER") + "};Server=127.0.0.1/x;Port=" + port + ";", "'127.0.0.1/x'"},
        {"ODBC;DRIVER={" + qvtest::env("QV_PG_DRIVER") + "};Server=127.0.0.1;Port=" + port + "x;", "'" + port + "x'"},
        {"ODBC;" + pg + "UID =x;", "'UID '"},
        {"ODBC;DSN=quorvex_test\xC4\xBB" "Port=" + port + ";", "U+013B"},
        {"ODBC;DSN=quorvex_test;" + withLogin() + "junk", "'junk'"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, false, c.connect); }, &why), err::InvalidArgument)
            << c.connect;
        EXPECT_NE(why.find(c.named), std::string::npos) << c.connect << "\n" << why;
        EXPECT_EQ(why.find(password), std::string::npos) << why;
        EXPECT_FALSE(listener.reached()) << c.connect;
    }
    EXPECT_TRUE(victimStands());
    EXPECT_FALSE(std::filesystem::exists(made));
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().find("_" + std::to_string(::getpid()) + ".log"), std::string::npos)
            << "a driver log: " << entry.path();
}

TEST_F(HostileConnect, LegitimateConnectStringsStillOpen)
{
    const std::string driver = qvtest::env("QV_PG_DRIVER");
    const std::string port = qvtest::env("QV_PG_PORT");
    for (const std::string& c : {
             full,
             std::string(" ODBC;DSN=quorvex_test;") + withLogin(),
             "ODBC;DSN=quorvex_test;" + withLogin() + "Port=" + port + ";Database=quorvex_test;SSLmode=prefer;",
             "ODBC;DRIVER={" + driver + "};SERVER=127.0.0.1;PORT=" + port + ";DATABASE=quorvex_test;" + withLogin(),
             "odbc;driver=" + driver + ";servername=127.0.0.1;port=" + port + ";database=quorvex_test;username=quorvex;"
             "password=" + password + ";sslmode=prefer",
         }) {
        std::shared_ptr<Database> db;
        std::string why;
        EXPECT_EQ(errorOf([&] { db = DBEngine::OpenDatabase("", false, true, c); }, &why), 0) << redactConnect(c) << "\n" << why;
        if (db)
            db->Close();
    }
    // The DatabaseName names the data source when the connect string names none.
    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("quorvex_test", false, true, "ODBC;" + withLogin())->Close(); }), 0);
}

TEST_F(HostileConnect, APasswordWithBracesAndSemicolonsReachesTheServerWhole)
{
    // The driver reads the text the policy writes again as the driver manager read the
    // document: a login with such a password succeeds only if both read it alike.
    const std::string role = qvtest::uniqueName("qvbrace");
    const std::string secret = " a}b;c{d=e}";
    admin->execute("CREATE ROLE \"" + role + "\" LOGIN PASSWORD ' a}b;c{d=e}'");
    struct DropRole {
        std::shared_ptr<odbc::Connection> admin;
        std::string role;
        ~DropRole() { admin->execute("DROP ROLE IF EXISTS \"" + role + "\""); }
    } dropRole{admin, role};
    const std::string written = "{ a}}b;c{d=e}}}";
    ASSERT_EQ(parseConnect("PWD=" + written).parts.at(0).value, secret);
    for (const std::string& c : {
             "ODBC;DSN=quorvex_test;UID=" + role + ";PWD=" + written + ";",
             "ODBC;DRIVER={" + qvtest::env("QV_PG_DRIVER") + "};Server=127.0.0.1;Port=" + qvtest::env("QV_PG_PORT") +
                 ";Database=quorvex_test;UID=" + role + ";PWD=" + written,
         }) {
        std::string why;
        EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, true, c)->Close(); }, &why), 0) << why;
        EXPECT_EQ(why.find("c{d"), std::string::npos) << why;
    }
    // One character less and the server refuses: the password is compared whole.
    std::string why;
    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, true, "ODBC;DSN=quorvex_test;UID=" + role + ";PWD={ a}}b;c{d=e};")->Close(); },
                      &why),
              err::LoginRefused);
    EXPECT_EQ(why.find("c{d"), std::string::npos) << why;
}

TEST_F(HostileConnect, RefusedLoginsAndMissingDatabasesSayWhatHappened)
{
    std::string why;
    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, true, "ODBC;DSN=quorvex_test;UID=quorvex;PWD=wrong;"); }, &why),
              err::LoginRefused);
    EXPECT_NE(why.find("refused the login"), std::string::npos) << why;
    EXPECT_NE(why.find("password authentication failed"), std::string::npos) << why;
    EXPECT_EQ(why.find("lost"), std::string::npos) << why;

    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, true, "ODBC;DSN=quorvex_test;" + withLogin() + "Database=qv_no_db;"); },
                      &why),
              err::DatabaseNotFound);
    EXPECT_EQ(why, "Database 'qv_no_db' not found on the database server");

    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, true, "ODBC;DSN=qv_no_such_source;"); }, &why),
              err::DatabaseNotFound);
    EXPECT_EQ(why, "ODBC data source 'qv_no_such_source' not found");
    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, true, "ODBC;UID=u;"); }, &why), err::DatabaseNotFound);
}

} // namespace
