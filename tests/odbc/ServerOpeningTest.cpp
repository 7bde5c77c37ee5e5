// A person opens a form whose Table cannot reach its server's data: each reason gets its own
// box, once, with its help topic, and none of them claims a connection was lost, since none was
// open. A hostile connect string is refused before anything is connected.
#include "PgServer.h"
#include "scenario/ScenarioForm.h"

#include "quorvex/engine/odbc/ConnectString.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class ServerOpening : public ScenarioForm {
protected:
    // Opens a form whose Table1 has Connect c, and returns the boxes shown.
    std::vector<std::string> open(const std::string& c)
    {
        connect = c;
        addBar();
        addTable("Table1", "Clients");
        start();
        return boxTexts();
    }
    void expectOneBox(const std::vector<std::string>& boxes, const std::string& begins, const std::string& topic)
    {
        ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.front());
        EXPECT_EQ(boxes.front().rfind(begins, 0), 0u) << boxes.front();
        EXPECT_EQ(boxes.front().find("was lost"), std::string::npos) << boxes.front();
        // The first configuration error of the application: OK opens its help topic.
        ASSERT_EQ(host.programsStarted().size(), 1u);
        EXPECT_EQ(host.programsStarted().at(0).args.at(1), topic);
        EXPECT_FALSE(table("Table1").V_List().Enabled());
    }
};

} // namespace

TEST_F(ServerOpening, AnUnknownDataSourceIsNamed)
{
    expectOneBox(open("ODBC;DSN=qv_no_such_source;"), "Table1: ODBC data source 'qv_no_such_source' not found",
                 "DATABASE_NOT_FOUND");
}

TEST_F(ServerOpening, AHostileConnectStringIsRefusedNamingItsKey)
{
    expectOneBox(open("ODBC;DRIVER=/tmp/qv-evil.so;"), "Table1: The connect string names the driver '/tmp/qv-evil.so'",
                 "CONNECT_REFUSED");
}

TEST_F(ServerOpening, ARefusedLoginIsNoLostConnection)
{
    QV_REQUIRE_PG_SERVER();
    expectOneBox(open("ODBC;DSN=quorvex_test;UID=quorvex;PWD=wrong;"),
                 "Table1: The database server refused the login (password authentication failed", "LOGIN_REFUSED");
}

TEST_F(ServerOpening, AMissingDatabaseOnTheServerIsNamed)
{
    QV_REQUIRE_PG_SERVER();
    const std::string full = qvtest::pgConnect();
    expectOneBox(open(full + (full.back() == ';' ? "" : ";") + "Database=qv_no_db;"),
                 "Table1: Database 'qv_no_db' not found on the database server", "DATABASE_NOT_FOUND");
}

TEST_F(ServerOpening, AConnectionStringWithItsOwnLoginMayNameAnotherDatabaseOfTheServer)
{
    QV_REQUIRE_PG_SERVER();
    // Reaches the server and the database: what fails is only the missing table, not the
    // connect string.
    const auto boxes = open(qvtest::pgConnect() + "Database=quorvex_test;Port=" + qvtest::env("QV_PG_PORT") + ";");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.front().find("Recordsource 'Clients' not found"), std::string::npos) << boxes.front();
}
