// The link to the database server breaks while a person works on a form (the session ended by
// the server's administrator, the server refusing to let them in again): the form says so in
// a box of its own, keeps what was typed, leaves nothing half-written on the server, and the
// next step once the server answers again connects anew and saves exactly once.
//
// Each test logs the form in as a login role of its own, so that its sessions can be ended,
// and logins refused, without touching the sessions of tests running beside it on the shared
// test server. A trigger holds a save inside the server (pg_sleep) while a second connection
// ends the session, so the save is cut off midway; the trigger also writes an audit row, which
// must vanish with the rest.
#include "PgServer.h"
#include "scenario/ScenarioForm.h"

#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Field.h"
#include "quorvex/base/Text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <thread>

using namespace qvkm;
using namespace qvkm::test;
using qvtest::errorOf;

namespace {

std::string q(const std::string& name) { return "\"" + name + "\""; }

// The rows of a query, each as its columns joined by "|" (NULL written as "NULL").
std::vector<std::string> rowsOf(odbc::Connection& c, const std::string& sql)
{
    auto st = c.statement();
    st->run(sql);
    std::vector<std::string> out;
    while (st->fetch()) {
        std::string row;
        for (std::size_t i = 0; i < st->columns().size(); ++i) {
            const Variant v = st->value(i);
            row += (i ? "|" : "") + (v.isNull() ? std::string("NULL") : v.toString());
        }
        out.push_back(row);
    }
    return out;
}

// A login role of the test's own, with a password, and the server's connect string with it in
// place of the test server's user. Ending its sessions and refusing its logins stand for the
// server going away and staying away.
class OwnLogin {
public:
    explicit OwnLogin(std::shared_ptr<odbc::Connection> admin)
        : admin_(std::move(admin)), role_(qvtest::uniqueName("qvlost")),
          password_("Lost" + std::to_string(::getpid()) + "Pw7x")
    {
        admin_->execute("CREATE ROLE " + q(role_) + " LOGIN PASSWORD '" + password_ + "'");
        connect_ = "ODBC;";
        for (const auto& [key, value] : odbc::connectParts(qvtest::pgConnect().substr(5)))
            if (!text::equalsNoCase(key, "UID") && !text::equalsNoCase(key, "PWD") && !key.empty())
                connect_ += key + "=" + value + ";";
        connect_ += "UID=" + role_ + ";PWD=" + password_ + ";";
    }
    ~OwnLogin()
    {
        try {
            allowLogins(true);
            endSessions();
            admin_->execute("DROP OWNED BY " + q(role_));
            admin_->execute("DROP ROLE " + q(role_));
        } catch (...) {
        }
    }
    const std::string& role() const { return role_; }
    const std::string& password() const { return password_; }
    const std::string& connect() const { return connect_; }

    void grant(const std::string& object) { admin_->execute("GRANT ALL ON " + object + " TO " + q(role_)); }
    void allowLogins(bool allow) { admin_->execute("ALTER ROLE " + q(role_) + (allow ? " LOGIN" : " NOLOGIN")); }
    // The sessions of the role, optionally only those waiting in pg_sleep.
    std::vector<std::string> sessions(odbc::Connection& c, bool sleeping = false) const
    {
        return rowsOf(c, "SELECT pid FROM pg_stat_activity WHERE usename = '" + role_ + "'" +
                             (sleeping ? " AND wait_event = 'PgSleep'" : ""));
    }
    // Ends every session of the role (or the sleeping ones) and waits until the server has
    // let them go; returns how many there were.
    std::size_t endSessions(odbc::Connection* on = nullptr, bool sleeping = false)
    {
        odbc::Connection& c = on ? *on : *admin_;
        const auto pids = sessions(c, sleeping);
        for (const auto& pid : pids)
            c.execute("SELECT pg_terminate_backend(" + pid + ")");
        for (int i = 0; i < 5000; ++i) {
            bool left = false;
            for (const auto& now : sessions(c))
                left = left || std::find(pids.begin(), pids.end(), now) != pids.end();
            if (!left)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pids.size();
    }

private:
    std::shared_ptr<odbc::Connection> admin_;
    std::string role_;
    std::string password_;
    std::string connect_;
};

// Clients(No, Name, City, DEL) numbered by a ColumnAutoID, a trigger that writes every change
// into an audit table and, while the switch table says so, then waits in the server.
class LostConnectionForm : public ScenarioForm {
protected:
    // The server the form works on: the shared test server, logged in as a role of the test's
    // own. False when the test was skipped.
    virtual bool prepareServer()
    {
        admin = qvtest::connectPg();
        login = std::make_unique<OwnLogin>(admin);
        formConnect = login->connect();
        formPassword = login->password();
        drop = std::make_unique<qvtest::DropTables>(admin);
        return true;
    }
    void SetUp() override
    {
        QV_REQUIRE_PG_SERVER();
        if (!prepareServer())
            GTEST_FAIL() << "the form's server could not be prepared";
        clients = qvtest::uniqueName("Clients");
        audit = clients + "_audit";
        slowSwitch = clients + "_slow";
        if (drop)
            for (const auto& t : {clients, audit, slowSwitch})
                drop->add(t);
        admin->execute("CREATE TABLE " + q(clients) + " (\"No\" integer PRIMARY KEY, \"Name\" varchar(30), "
                       "\"City\" varchar(20), \"DEL\" varchar(1))");
        admin->execute("INSERT INTO " + q(clients) + " VALUES (1, 'Adams', 'Oslo', NULL), (2, 'Brown', 'Rome', NULL), "
                       "(3, 'Clark', 'Bern', NULL)");
        admin->execute("CREATE TABLE " + q(audit) + " (id serial PRIMARY KEY, what text)");
        admin->execute("CREATE TABLE " + q(slowSwitch) + " (slow boolean)");
        admin->execute("INSERT INTO " + q(slowSwitch) + " VALUES (FALSE)");
        admin->execute("CREATE FUNCTION " + q(clients + "_fn") + "() RETURNS trigger AS $$ BEGIN INSERT INTO " +
                       q(audit) + " (what) VALUES (TG_OP); IF (SELECT slow FROM " + q(slowSwitch) +
                       ") THEN PERFORM pg_sleep(60); END IF; RETURN NULL; END $$ LANGUAGE plpgsql");
        admin->execute("CREATE TRIGGER " + q(clients + "_tr") + " AFTER INSERT OR UPDATE OR DELETE ON " + q(clients) +
                       " FOR EACH ROW EXECUTE FUNCTION " + q(clients + "_fn") + "()");
        if (login) {
            for (const auto& t : {clients, audit, slowSwitch})
                login->grant("TABLE " + q(t));
            login->grant("SEQUENCE " + q(audit + "_id_seq"));
        }

        addBar();
        PropertyBag bag;
        bag.WriteProperty("ControlBar", std::string("Bar1"));
        bag.WriteProperty("Connect", formConnect);
        bag.WriteProperty("DatabaseName", std::string());
        bag.WriteProperty("RecordSource", clients);
        b.place(std::make_unique<Table>(), "Table1", -1, bag).Move(1500, 120, 4000, 1200);
        PropertyBag id;
        id.WriteProperty("DataTable", std::string("Table1"));
        id.WriteProperty("DataField", std::string("No"));
        b.place(std::make_unique<ColumnAutoID>(), "ColNo", -1, id);
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        start();
        ASSERT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    }
    void TearDown() override
    {
        if (admin && drop)
            admin->execute("DROP FUNCTION IF EXISTS " + q(clients + "_fn") + "() CASCADE");
        drop.reset();
        login.reset();
    }

    Table& t() { return table("Table1"); }
    ListBox& list() { return t().V_List(); }
    ColumnAutoID& number() { return control<ColumnAutoID>(*b.form().find("ColNo")); }
    void click(int which) { bar().EditBtn(which).userClick(); }
    std::vector<std::string> stored()
    {
        return rowsOf(*admin, "SELECT \"No\", \"Name\", \"City\", \"DEL\" FROM " + q(clients) + " ORDER BY \"No\"");
    }
    std::vector<std::string> audited() { return rowsOf(*admin, "SELECT what FROM " + q(audit) + " ORDER BY id"); }
    virtual std::string adminConnect() const { return qvtest::pgConnect(); }
    void setSlow(bool slow) { admin->execute("UPDATE " + q(slowSwitch) + " SET slow = " + (slow ? "TRUE" : "FALSE")); }

    // Runs act while a second connection waits for the form's save to be held in the server's
    // trigger and then cuts it off (cut; by default the session is ended); true when it found
    // one to cut off.
    bool cutOffMidway(const std::function<void()>& act, std::function<void()> cut = {})
    {
        setSlow(true);
        std::atomic<bool> done{false};
        std::atomic<std::size_t> ended{0};
        std::thread killer([&] {
            auto c = odbc::Connection::open(adminConnect());
            for (int i = 0; i < 6000 && !done && ended == 0; ++i) {
                if (rowsOf(*c, "SELECT pid FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND query LIKE '%" +
                                   clients + "%'")
                        .empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                } else if (cut) {
                    c.reset();
                    cut();
                    ended = 1;
                } else {
                    ended = login->endSessions(c.get(), true);
                }
            }
        });
        act();
        done = true;
        killer.join();
        if (!cut)
            setSlow(false);
        return ended > 0;
    }
    void expectBoxes(std::size_t count, const std::string& last)
    {
        ASSERT_EQ(host.messageBoxes().size(), count) << (boxTexts().empty() ? "" : boxTexts().back());
        EXPECT_EQ(boxTexts().back(), last);
        EXPECT_EQ(boxTexts().back().find(formPassword), std::string::npos);
    }

    const std::vector<std::string> original{"1|Adams|Oslo|NULL", "2|Brown|Rome|NULL", "3|Clark|Bern|NULL"};
    std::shared_ptr<odbc::Connection> admin;
    std::string formConnect, formPassword;
    std::unique_ptr<OwnLogin> login;
    std::unique_ptr<qvtest::DropTables> drop;
    std::string clients, audit, slowSwitch;
};

} // namespace

TEST_F(LostConnectionForm, AnEditSurvivesTheServerGoingAwayAndIsSavedOnceItIsBack)
{
    list().userClick(1);
    click(ControlBar::BtnEdit);
    retype("ColName", "Bäker");
    login->allowLogins(false);
    ASSERT_GT(login->endSessions(), 0u);

    // The session is gone and no new one is let in: twice the same box, the typing kept.
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        click(ControlBar::BtnSave);
        expectBoxes(attempt, kConnectionLostEditText);
        EXPECT_EQ(t().QVCurrentState(), StateEdit);
        EXPECT_EQ(edit("ColName").FieldText().Text(), "Bäker");
        EXPECT_EQ(stored(), original);
        EXPECT_TRUE(audited().empty());
    }

    login->allowLogins(true);
    click(ControlBar::BtnSave);
    click(ControlBar::BtnDone);
    EXPECT_EQ(host.messageBoxes().size(), 2u) << boxTexts().back();
    EXPECT_EQ(t().QVCurrentState(), StateBrowse);
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Bäker|Rome|NULL", "3|Clark|Bern|NULL"}));
    EXPECT_EQ(audited(), std::vector<std::string>{"UPDATE"});
    EXPECT_NE(list().List(1).find("Bäker"), std::string::npos) << list().List(1);

    // Browsing on goes through the new session.
    list().userClick(0);
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Adams");
    EXPECT_EQ(host.messageBoxes().size(), 2u);
}

// A move and a Refresh while the server is away: the same box, no configuration error; a later
// Refresh opens the Table again on a new session.
TEST_F(LostConnectionForm, AMoveOrRefreshWhileTheServerIsAwayTellsSoAndALaterOneOpensAgain)
{
    login->allowLogins(false);
    ASSERT_GT(login->endSessions(), 0u);
    list().userClick(0);
    expectBoxes(1, kConnectionLostText);
    EXPECT_EQ(errorOf([&] { t().Refresh(); }), err::OdbcConnectionFailed);
    expectBoxes(2, kConnectionLostText);
    EXPECT_EQ(stored(), original);

    login->allowLogins(true);
    t().Refresh();
    EXPECT_EQ(host.messageBoxes().size(), 2u) << boxTexts().back();
    EXPECT_EQ(rowsOf(list()).size(), 3u);
    list().userClick(0);
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Adams");
}

class LostMidway;

// What the person does, cut off inside the server; then the same again with the server back.
struct MidwayCase {
    const char* name;
    std::function<void(LostMidway&)> prepare; // before the cut
    std::function<void(LostMidway&)> act;     // what is cut off, and done again after
    std::size_t questions;                    // boxes act asks before it writes
    bool typingKept;                          // the box says the changes are kept
    std::vector<std::string> after;           // the server's rows once done again
    std::vector<std::string> audit;           // the trigger's rows once done again
};

class LostMidway : public LostConnectionForm, public ::testing::WithParamInterface<MidwayCase> {
public:
    // The cases reach the fixture's helpers through these.
    void clickEdit(int which) { click(which); }
    void clickDelete(int which) { bar().DeleteBtn(which).userClick(); }
    void selectRow(int row) { list().userClick(row); }
    void type(const std::string& column, const std::string& text) { retype(column, text); }
    void answer(int a) { host.queueAnswer(a); }
    void proposeNumber() { (void)number().DataValue(); }
    void mark(const std::string& numbers)
    {
        admin->execute("UPDATE " + q(clients) + " SET \"DEL\" = '*' WHERE \"No\" IN (" + numbers + ")");
        admin->execute("DELETE FROM " + q(audit));
        t().Refresh();
    }
    // What the form shows of the record being worked on: state, number, name, city.
    std::string shown()
    {
        return std::to_string(t().QVCurrentState()) + "|" + number().FieldAutoID().Caption() + "|" +
               edit("ColName").FieldText().Text() + "|" + edit("ColCity").FieldText().Text();
    }
};

TEST_P(LostMidway, NothingHalfWrittenStaysAndDoingItAgainWritesOnce)
{
    const MidwayCase& c = GetParam();
    if (c.prepare)
        c.prepare(*this);
    const auto before = stored();
    const std::string form = shown();
    const std::size_t boxes = host.messageBoxes().size();

    ASSERT_TRUE(cutOffMidway([&] { c.act(*this); })) << "the save never reached the trigger";
    expectBoxes(boxes + c.questions + 1, c.typingKept ? kConnectionLostEditText : kConnectionLostText);
    // Nothing of the cut-off work on the server, the trigger's audit row included; the form
    // shows what it showed before.
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(audited().empty());
    EXPECT_EQ(shown(), form);

    const std::size_t shownBoxes = host.messageBoxes().size();
    c.act(*this);
    EXPECT_EQ(host.messageBoxes().size(), shownBoxes + c.questions) << boxTexts().back();
    EXPECT_EQ(stored(), c.after);
    EXPECT_EQ(audited(), c.audit);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, LostMidway,
    ::testing::Values(
        MidwayCase{"SaveOfAnEdit",
                   [](LostMidway& m) {
                       m.selectRow(1);
                       m.clickEdit(ControlBar::BtnEdit);
                       m.type("ColCity", "Zürich");
                   },
                   [](LostMidway& m) { m.clickEdit(ControlBar::BtnSave); },
                   0,
                   true,
                   {"1|Adams|Oslo|NULL", "2|Brown|Zürich|NULL", "3|Clark|Bern|NULL"},
                   {"UPDATE"}},
        // The number the column proposed is kept: saved again, the key has no gap.
        MidwayCase{"AddWithTheNextFreeNumber",
                   [](LostMidway& m) {
                       m.clickEdit(ControlBar::BtnAdd);
                       m.type("ColName", "Dunn");
                       m.type("ColCity", "Graz");
                       m.proposeNumber();
                   },
                   [](LostMidway& m) { m.clickEdit(ControlBar::BtnSave); },
                   0,
                   true,
                   {"1|Adams|Oslo|NULL", "2|Brown|Rome|NULL", "3|Clark|Bern|NULL", "4|Dunn|Graz|NULL"},
                   {"INSERT"}},
        MidwayCase{"DeletionMark",
                   [](LostMidway& m) { m.selectRow(1); },
                   [](LostMidway& m) { m.clickDelete(ControlBar::BtnDelete); },
                   0,
                   false,
                   {"1|Adams|Oslo|NULL", "2|Brown|Rome|*", "3|Clark|Bern|NULL"},
                   {"UPDATE"}},
        // Erasing two marked records is one transaction: cut off after the first, both stay.
        MidwayCase{"Erase",
                   [](LostMidway& m) { m.mark("1, 3"); },
                   [](LostMidway& m) {
                       m.answer(mb::Yes);
                       m.clickDelete(ControlBar::BtnErase);
                   },
                   1,
                   false,
                   {"2|Brown|Rome|NULL"},
                   {"DELETE", "DELETE"}}),
    [](const ::testing::TestParamInfo<MidwayCase>& info) { return std::string(info.param.name); });

// The engine under the form: a record set's pending edit is written through the new session
// once the server lets the login in again; a transaction open at the loss is reported as
// lost, never as saved, and nothing of it reaches the server.
TEST_F(LostConnectionForm, TheDatabaseConnectsAgainAndAnOpenTransactionIsReportedLost)
{
    auto db = DBEngine::OpenDatabase("", false, false, login->connect());
    auto rs = db->OpenRecordset(clients);
    auto reader = db->OpenForwardOnly("SELECT Name FROM [" + clients + "] ORDER BY No");
    ASSERT_TRUE(reader->next());
    rs->MoveNext();
    rs->Edit();
    rs->Fields("City")->setValue(Variant("Lyon"));
    login->allowLogins(false);
    login->endSessions();
    std::string text;
    EXPECT_EQ(errorOf([&] { rs->Update(); }, &text), err::OdbcConnectionFailed);
    EXPECT_EQ(text.find(login->password()), std::string::npos) << text;
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::OdbcConnectionFailed); // still refused
    login->allowLogins(true);
    rs->Update();
    // A result read in the lost session is not read on through the new one.
    EXPECT_EQ(errorOf([&] { reader->next(); }), err::OdbcConnectionFailed);
    EXPECT_EQ(rs->AbsolutePosition(), 1);
    EXPECT_EQ(rs->Fields("Name")->Value().toString(), "Brown");
    EXPECT_EQ(stored()[1], "2|Brown|Lyon|NULL");

    db->BeginTrans();
    db->Execute("UPDATE [" + clients + "] SET City = 'Nice' WHERE No = 1");
    db->BeginTrans();
    db->Execute("UPDATE [" + clients + "] SET City = 'Metz' WHERE No = 3");
    login->endSessions();
    EXPECT_EQ(errorOf([&] { db->Execute("UPDATE [" + clients + "] SET City = 'Nantes' WHERE No = 2"); }),
              err::OdbcConnectionFailed);
    // Nothing runs outside the lost transaction until it is ended; no level of it is saved.
    EXPECT_EQ(errorOf([&] { rs->Requery(); }), err::OdbcConnectionFailed);
    EXPECT_EQ(errorOf([&] { db->CommitTrans(); }), err::OdbcConnectionFailed);
    EXPECT_EQ(errorOf([&] { db->CommitTrans(); }), err::OdbcConnectionFailed);
    EXPECT_EQ(errorOf([&] { db->CommitTrans(); }), err::NoTransaction);
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Lyon|NULL", "3|Clark|Bern|NULL"}));
    rs->Requery();
    EXPECT_EQ(rs->RecordCount(), 3);

    // Ended by a rollback instead, the lost transaction goes quietly.
    db->BeginTrans();
    db->Execute("UPDATE [" + clients + "] SET City = 'Nice' WHERE No = 1");
    login->endSessions();
    EXPECT_EQ(errorOf([&] { db->Execute("UPDATE [" + clients + "] SET City = 'Metz' WHERE No = 3"); }),
              err::OdbcConnectionFailed);
    db->Rollback();
    db->Execute("UPDATE [" + clients + "] SET City = 'Bonn' WHERE No = 3");
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Lyon|NULL", "3|Clark|Bonn|NULL"}));
    EXPECT_EQ(audited(), (std::vector<std::string>{"UPDATE", "UPDATE"}));
}

// A server of the test's own (made by tools/pg-test-cluster.sh as the shared one is), stopped
// at once (pg_ctl stop -m immediate) while the form's save waits in the trigger, and started
// again later on the same port and folder.
class OwnServer {
public:
    OwnServer()
    {
        const std::string out = shell("pg_cluster_start qvstop > /dev/null && printf '%s\\n' \"$PG_CLUSTER_DIR\" "
                                      "\"$PG_CLUSTER_PORT\" \"$PG_CLUSTER_PASSWORD\" \"$PG_CLUSTER_PG_CTL\"");
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (at < out.size()) {
            const auto nl = out.find('\n', at);
            lines.push_back(out.substr(at, nl - at));
            at = nl == std::string::npos ? out.size() : nl + 1;
        }
        if (lines.size() != 4 || lines[0].empty())
            return;
        dir_ = lines[0];
        port_ = lines[1];
        password_ = lines[2];
        pgCtl_ = lines[3];
        connect_ = "ODBC;DRIVER={" + qvtest::env("QV_PG_DRIVER") + "};SERVER=127.0.0.1;PORT=" + port_ +
                   ";DATABASE=qvstop;UID=quorvex;PWD=" + password_ + ";";
    }
    ~OwnServer()
    {
        if (!dir_.empty())
            shell(vars() + "pg_cluster_stop");
    }
    bool running() const { return !dir_.empty(); }
    const std::string& connect() const { return connect_; }
    const std::string& password() const { return password_; }
    void stop() { shell(vars() + "_pg_as_owner \"$PG_CLUSTER_PG_CTL\" -D \"$PG_CLUSTER_DIR/data\" -m immediate -w stop"); }
    void start()
    {
        shell(vars() + "_pg_as_owner \"$PG_CLUSTER_PG_CTL\" -D \"$PG_CLUSTER_DIR/data\" -l \"$PG_CLUSTER_DIR/data/server.log\" "
                       "-w -t 60 -o \"-p " + port_ + " -c listen_addresses=127.0.0.1 -k $PG_CLUSTER_DIR/data -c fsync=off\" start");
    }

private:
    std::string vars() const
    {
        return "PG_CLUSTER_DIR='" + dir_ + "' PG_CLUSTER_PG_CTL='" + pgCtl_ + "'; ";
    }
    // Runs a command of the cluster script in bash; its standard output.
    static std::string shell(const std::string& command)
    {
        const std::string script = std::string(QVKM_SAMPLES_DIR) + "/../tools/pg-test-cluster.sh";
        std::string quoted; // the whole command in single quotes for bash -c
        for (const char ch : "source \"" + script + "\" && " + command)
            quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        const std::string line = "bash -c '" + quoted + "' 2>/dev/null";
        std::string out;
        if (FILE* p = ::popen(line.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p))
                out += buf;
            ::pclose(p);
        }
        return out;
    }

    std::string dir_, port_, password_, pgCtl_, connect_;
};

class StoppedServerForm : public LostConnectionForm {
protected:
    bool prepareServer() override
    {
        own = std::make_unique<OwnServer>();
        if (!own->running())
            return false;
        admin = odbc::Connection::open(own->connect());
        formConnect = own->connect();
        formPassword = own->password();
        return true;
    }
    std::string adminConnect() const override { return own->connect(); }
    void TearDown() override
    {
        LostConnectionForm::TearDown();
        own.reset();
    }

    std::unique_ptr<OwnServer> own;
};

TEST_F(StoppedServerForm, TheServerStoppedMidSaveKeepsTheEditAndItIsSavedOnceTheServerIsBack)
{
    // An add first: the ColumnAutoID keeps a connection of its own, idle when the server stops.
    click(ControlBar::BtnAdd);
    retype("ColName", "Dunn");
    retype("ColCity", "Graz");
    click(ControlBar::BtnSave);
    click(ControlBar::BtnDone);
    admin->execute("DELETE FROM " + q(audit));
    auto before = original;
    before.push_back("4|Dunn|Graz|NULL");
    ASSERT_EQ(stored(), before);

    list().userClick(2);
    click(ControlBar::BtnEdit);
    retype("ColName", "Çelik");
    ASSERT_TRUE(cutOffMidway([&] { click(ControlBar::BtnSave); }, [&] { own->stop(); }));
    expectBoxes(1, kConnectionLostEditText);
    // While the server is down every Save says the same and keeps the typing.
    click(ControlBar::BtnSave);
    expectBoxes(2, kConnectionLostEditText);
    EXPECT_EQ(t().QVCurrentState(), StateEdit);
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Çelik");

    own->start();
    // The test's own connection meets the stopped session first; a new one is made.
    admin = odbc::Connection::open(own->connect());
    setSlow(false);
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(audited().empty());
    click(ControlBar::BtnSave);
    click(ControlBar::BtnDone);
    EXPECT_EQ(host.messageBoxes().size(), 2u) << boxTexts().back();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Rome|NULL", "3|Çelik|Bern|NULL",
                                                  "4|Dunn|Graz|NULL"}));
    EXPECT_EQ(audited(), std::vector<std::string>{"UPDATE"});

    // The next number is read through a new connection, not given up as 0.
    click(ControlBar::BtnAdd);
    retype("ColName", "Eder");
    retype("ColCity", "Linz");
    click(ControlBar::BtnSave);
    click(ControlBar::BtnDone);
    EXPECT_EQ(host.messageBoxes().size(), 2u) << boxTexts().back();
    EXPECT_EQ(stored().back(), "5|Eder|Linz|NULL");
}
