#pragma once
// The demo form (a Chinook copy with its form document) opened by qvrun in a real window on a
// private X display. Tests drive it with real keys and clicks and read the database afterwards
// through a second connection, as another program would.
#include "gui/XSession.h"
#include "support/SqliteFixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace qvkm::test::gui {

// The X display is started once for the whole program; each test opens its own windows.
XSession& session();

// The first column of the first row of a query, as text ("" when there is no row; "NULL").
std::string queryText(const std::string& database, const std::string& sql);
// Whole-row count of a query.
int queryCount(const std::string& database, const std::string& sql);
// Quotes a text as an SQL literal.
std::string literal(const std::string& text);

// Saves a grab of a window beside the build's other test output (build/gui-shots/NAME.png)
// and checks that it shows something: a picture of the window's size that is not one flat
// colour.
void checkScreenshot(const std::string& window, const std::string& name);

class DemoForm : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The demo form's pixels: twips / 15 at 96 dpi.
    static int px(int twips) { return twips / 15; }
    void click(int x, int y, int button = 1) const { session().click(window_, x, y, button); }
    void type(const std::string& text) const { session().type(text); }
    void keys(const std::vector<std::string>& names) const { session().keys(names); }
    // Waits until the database answers the query with the expected text.
    ::testing::AssertionResult eventuallyQuery(const std::string& sql, const std::string& expected) const;

    std::unique_ptr<ScratchDir> dir_;
    std::string db_;
    std::string window_;
    std::optional<Process> qvrun_;
};

} // namespace qvkm::test::gui
