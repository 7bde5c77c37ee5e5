/*
 * Shared helpers for the window tests. One X session is made on first use and kept for the whole
 * program. Read-only SQLite queries return a query's first cell as text. Screenshot checks save a
 * PNG after testing that the grab shows something. The demo fixture builds the demo database with
 * its script, starts qvrun on its form and closes it as a person would.
 */
#include "gui/GuiFixture.h"

#include <sqlite3.h>

#include <filesystem>
#include <set>

namespace qvkm::test::gui {

using namespace std::chrono_literals;

XSession& session()
{
    // A function-local static is built on the first call and ends at program exit, so Xvfb and
    // openbox outlive every test.
    static XSession s;
    return s;
}

std::string queryText(const std::string& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string result;
    // The database is opened read-only, as a second connection. A failed open leaves the result
    // empty.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to 2000 ms while the program under test holds a lock.
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            // A NULL cell gives the text "NULL". No row or a failed prepare gives "".
            result = t ? reinterpret_cast<const char*>(t) : "NULL";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

int queryCount(const std::string& database, const std::string& sql)
{
    // Wrapping the query turns any row count into one cell. std::stoi throws when the query fails
    // and gives "".
    return std::stoi(queryText(database, "SELECT COUNT(*) FROM (" + sql + ")"));
}

std::string literal(const std::string& text)
{
    std::string q = "'";
    // Each single quote is doubled: O'Brien becomes 'O''Brien'.
    for (char c : text)
        q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

void checkScreenshot(const std::string& window, const std::string& name)
{
    const QImage image = session().grab(window);
    ASSERT_FALSE(image.isNull()) << "the window " << name << " could not be grabbed";
    const Geometry g = session().geometry(window);
    EXPECT_EQ(image.width(), g.width);
    EXPECT_EQ(image.height(), g.height);
    std::set<QRgb> colours;
    // Every third pixel in each direction is sampled. More than 8 distinct colours counts as a
    // real picture.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8u) << name << " shows next to nothing";
    // The directory is relative to the working directory.
    std::filesystem::create_directories("gui-shots");
    image.save(QString::fromStdString("gui-shots/" + name + ".png"), "PNG");
}

void DemoForm::SetUp()
{
    if (!session().available())
        GTEST_SKIP() << "No X display for the window tests: " << session().whyNot();
    dir_ = std::make_unique<ScratchDir>();
    // The script fills dir/demo, giving the chinook.db and demo.json used below.
    const Output made = runProgram({"sh", std::string(QVKM_EXAMPLES_DIR) + "/demo/make-db.sh", dir_->file("demo")});
    ASSERT_EQ(made.code, 0) << "the demo database could not be made";
    db_ = dir_->file("demo/chinook.db");
    qvrun_.emplace(session().start({QVRUN_PROGRAM, dir_->file("demo/demo.json")}));
    window_ = session().waitForWindow("^Quorvex demo");
    ASSERT_FALSE(window_.empty()) << "the demo form's window did not appear";
    ASSERT_TRUE(session().activate(window_)) << "the window manager did not activate the form's window";
}

void DemoForm::TearDown()
{
    // Closing is skipped when SetUp stopped before the window was found or qvrun already ended.
    if (qvrun_ && qvrun_->running() && !window_.empty()) {
        // Closed as a person closes it (the window manager's Alt+F4); a program that does not
        // end by itself then is ended when its handle goes.
        session().activate(window_);
        session().keys({"alt+F4"});
        qvrun_->wait(5s);
    }
    qvrun_.reset();
    dir_.reset();
}

::testing::AssertionResult DemoForm::eventuallyQuery(const std::string& sql, const std::string& expected) const
{
    std::string last;
    // last keeps the final answer for the failure message.
    if (eventually([&] { return (last = queryText(db_, sql)) == expected; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << sql << " gave \"" << last << "\", not \"" << expected << "\"";
}

} // namespace qvkm::test::gui
