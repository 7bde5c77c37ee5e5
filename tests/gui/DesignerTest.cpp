// The designer in a real window: a control chosen on the palette and placed on the form with
// the mouse, its property pages opened with the keyboard, the form saved, and the placing
// undone and redone with the keys.
#include "gui/GuiFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvkm::test::gui {
namespace {

constexpr int kPaletteTop = 31;
constexpr int kPaletteStep = 22;

using namespace std::chrono_literals;

// The middle of the palette's button `index` (0: Pointer): the tool bar's buttons are one text
// line high each, below the menu bar and the bar's handle.
int paletteButtonY(const QImage&, int index) { return kPaletteTop + kPaletteStep * index + kPaletteStep / 2; }

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The window manager is waited for before the designer starts: a window mapped while openbox is
// still taking over the screen stays unmapped (the designer starts fast enough to meet that in
// about half the runs, qvrun seldom). openbox announces itself with its desktops.
bool windowManagerReady()
{
    return eventually([] {
        const auto o = session().xdotool({"get_num_desktops"}, 2s);
        return o.code == 0 && !o.out.empty() && o.out[0] != '0';
    });
}

TEST(Designer, PlacesAControlAndOpensItsPages)
{
    if (!session().available())
        GTEST_SKIP() << "No X display for the window tests: " << session().whyNot();
    ScratchDir dir;
    const std::string form = dir.file("form.json");
    std::ofstream(form) << R"({ "format": "qvkm-form", "version": 1, "caption": "Designed", "width": 6000,
      "height": 4000, "controls": [] })";
    ASSERT_TRUE(windowManagerReady()) << "the window manager did not start";
    Process designer = session().start({QVDESIGN_PROGRAM, form});
    const std::string window = session().waitForWindow("form\\.json\\*? - qvdesign");
    ASSERT_FALSE(window.empty()) << "the designer's window did not appear";
    ASSERT_TRUE(session().activate(window));
    checkScreenshot(window, "designer-empty");

    // The palette is the vertical tool bar at the left: Pointer, then the kinds in order; the
    // fourth kind is ColumnEdit. Its button is found by its place below the menu bar.
    const QImage shot = session().grab(window);
    ASSERT_FALSE(shot.isNull());
    session().click(window, 62, paletteButtonY(shot, 3));
    // Drawn on the form: a drag from one corner to the other.
    session().xdotool({"mousemove", "--sync", "--window", window, "200", "80"});
    session().xdotool({"mousedown", "1"});
    session().xdotool({"mousemove", "--sync", "--window", window, "350", "110"});
    session().xdotool({"mouseup", "1"});
    session().keys({"shift+F4"});
    const std::string pages = session().waitForWindow("ColumnEdit1", 15s);
    ASSERT_FALSE(pages.empty()) << "the property pages did not open";
    checkScreenshot(pages, "designer-columnedit-pages");
    session().keys({"Escape"});
    EXPECT_TRUE(session().waitForWindowGone("ColumnEdit1")) << "Escape did not close the pages";
    auto saved = [&] {
        std::ifstream in(form);
        std::stringstream s;
        s << in.rdbuf();
        return s.str().find("\"ColumnEdit1\"") != std::string::npos;
    };
    session().keys({"ctrl+s"});
    EXPECT_TRUE(eventually(saved)) << "the placed control was not saved";

    // Undone and redone with the keys, on the form (a click on its bare part gives it the keys).
    session().click(window, 600, 380);
    session().keys({"ctrl+z", "ctrl+s"});
    EXPECT_TRUE(eventually([&] { return !saved(); })) << "Ctrl+Z did not undo the placing";
    session().keys({"ctrl+shift+z", "ctrl+s"});
    EXPECT_TRUE(eventually(saved)) << "Ctrl+Shift+Z did not redo the placing";
}

// The contacts form (an auto number, a name, a city picked from a list in a second table)
// built from an empty document with the mouse and the keyboard only: the controls drawn from
// the palette, every link and field set on their property pages by keys (access keys, the
// lists' initials), the new database named by typing its name and created on the page's
// question, the pick list's directory chosen from its box, one placing undone and redone.
// Saved, then run by qvrun, headless, with a script that adds a contact.
class DesignerContacts : public testing::Test {
protected:
    void SetUp() override
    {
        if (!session().available())
            GTEST_SKIP() << "No X display for the window tests: " << session().whyNot();
        form_ = dir_.file("contacts.json");
        db_ = dir_.file("contacts.db");
        std::ofstream(form_) << R"({ "format": "qvkm-form", "version": 1, "caption": "Contacts", "width": 9000,
          "height": 6000, "controls": [] })";
        ASSERT_TRUE(windowManagerReady()) << "the window manager did not start";
        designer_.emplace(session().start({QVDESIGN_PROGRAM, form_}));
        window_ = session().waitForWindow("contacts\\.json\\*? - qvdesign");
        ASSERT_FALSE(window_.empty()) << "the designer's window did not appear";
        ASSERT_TRUE(session().activate(window_));
    }

    // Chooses the palette's kind (1: Table, 2: ControlBar, 3: ColumnEdit, 5: ColumnAutoID,
    // 6: ColumnSelect) and draws the control on the form from one corner to the other.
    void place(int paletteIndex, int x0, int y0, int x1, int y1)
    {
        session().click(window_, 62, paletteButtonY(QImage(), paletteIndex));
        session().xdotool({"mousemove", "--sync", "--window", window_, std::to_string(x0), std::to_string(y0)});
        session().xdotool({"mousedown", "1"});
        session().xdotool({"mousemove", "--sync", "--window", window_, std::to_string((x0 + x1) / 2),
                           std::to_string((y0 + y1) / 2)});
        session().xdotool({"mousemove", "--sync", "--window", window_, std::to_string(x1), std::to_string(y1)});
        session().xdotool({"mouseup", "1"});
    }

    // The selected control's property pages (Shift+F4), waited for by the control's name.
    std::string openPages(const std::string& name)
    {
        session().keys({"shift+F4"});
        const std::string pages = session().waitForWindow(name, 15s);
        if (!pages.empty())
            session().activate(pages);
        return pages;
    }

    // Picks the list box whose centre lies at (x, y) twips on the page: a click opens its list,
    // the initial chooses the entry, Return closes the list. The page lies below the frame's
    // tabs, at a fixed place in the frame's window.
    void pickOnPage(const std::string& pages, int x, int y, const std::string& initial)
    {
        session().click(pages, 13 + x / 15, 37 + y / 15);
        session().keys({initial, "Return"});
    }

    // OK on the pages (a click on the button, the first of the three at the bottom right), answering Yes to each question they ask
    // (a new database, a new field) until the pages close.
    ::testing::AssertionResult confirmPages(const std::string& name, int questions)
    {
        const std::string pages = session().waitForWindow(name + "$", 2s);
        const Geometry g = session().geometry(pages);
        session().click(pages, g.width - 224, g.height - 23);
        for (int i = 0; i < questions; ++i) {
            std::string box;
            const bool asked = eventually([&] {
                for (const auto& w : session().windowsOf(designer_->pid()))
                    if (w != window_ && session().xdotool({"getwindowname", w}, 2s).out.find(name) == std::string::npos) {
                        box = w;
                        return true;
                    }
                return false;
            });
            if (!asked)
                return ::testing::AssertionFailure() << "question " << i + 1 << " of the " << name << " pages did not come";
            session().activate(box);
            session().keys({"alt+y"});
            if (!eventually([&] {
                    const auto ws = session().windowsOf(designer_->pid());
                    return std::find(ws.begin(), ws.end(), box) == ws.end();
                }))
                return ::testing::AssertionFailure() << "Alt+Y did not answer question " << i + 1;
        }
        if (!session().waitForWindowGone(name + "$"))
            return ::testing::AssertionFailure() << "the " << name << " pages stayed open";
        return ::testing::AssertionSuccess();
    }

    bool saved(const std::string& text) const { return fileText(form_).find(text) != std::string::npos; }

    ScratchDir dir_;
    std::string form_, db_, window_;
    std::optional<Process> designer_;
};

TEST_F(DesignerContacts, BuildsTheContactsFormFromNothingAndRunsIt)
{
    place(2, 200, 60, 250, 250);
    place(1, 280, 60, 560, 140);
    {
        const std::string pages = openPages("Table1");
        ASSERT_FALSE(pages.empty()) << "the Table's pages did not open";
        pickOnPage(pages, 1680 + 1200, 300 + 157, "c");
        session().keys({"alt+d"});
        session().type(db_);
        session().keys({"alt+r"});
        session().type("Contacts");
        checkScreenshot(pages, "designer-contacts-table");
        ASSERT_TRUE(confirmPages("Table1", 1)); // "Database '...' not found. Create?"
    }
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(db_) && std::filesystem::file_size(db_) > 0; }))
        << "the new database was not created";
    // The list of cities comes from another tool, as directories usually do.
    execSql(db_, "CREATE TABLE Cities (City VARCHAR(40), DEL VARCHAR(1));"
                 "INSERT INTO Cities (City) VALUES ('Paris'), ('Kraków'), ('Zürich');");

    struct Field {
        int palette, y;
        const char *name, *field, *typeInitial, *length;
    };
    for (const Field& f : {Field{5, 170, "ColumnAutoID1", "Id", "l", ""}, Field{3, 210, "ColumnEdit1", "Name", "t", "30"}}) {
        place(f.palette, 280, f.y, f.palette == 5 ? 360 : 480, f.y + 24);
        const std::string pages = openPages(f.name);
        ASSERT_FALSE(pages.empty()) << f.name;
        pickOnPage(pages, 1440 + 1200, 300 + 157, "t");
        session().keys({"alt+n"});
        session().type(f.field);
        session().keys({"alt+t", f.typeInitial});
        if (*f.length) {
            session().keys({"alt+l", "ctrl+a"});
            session().type(f.length);
        }
        checkScreenshot(pages, std::string("designer-contacts-") + f.name);
        ASSERT_TRUE(confirmPages(f.name, 1)) << f.name; // the new field
    }

    // One placing undone and redone with the keys (Ctrl+Z, Ctrl+Shift+Z), seen in the saved file.
    place(6, 280, 250, 480, 274);
    session().keys({"ctrl+s"});
    ASSERT_TRUE(eventually([&] { return saved("\"ColumnSelect1\""); })) << "the placed pick list was not saved";
    session().click(window_, 700, 420);
    session().keys({"ctrl+z", "ctrl+s"});
    EXPECT_TRUE(eventually([&] { return !saved("\"ColumnSelect1\""); })) << "Ctrl+Z did not undo the placing";
    session().keys({"ctrl+shift+z", "ctrl+s"});
    EXPECT_TRUE(eventually([&] { return saved("\"ColumnSelect1\""); })) << "Ctrl+Shift+Z did not redo the placing";

    session().click(window_, 380, 262);
    {
        const std::string pages = openPages("ColumnSelect1");
        ASSERT_FALSE(pages.empty()) << "the pick list's pages did not open";
        pickOnPage(pages, 1440 + 1200, 300 + 157, "t");
        // The field's box has no access key: a click on it, then the name typed.
        session().click(pages, 13 + 2040 / 15, 37 + 1957 / 15);
        session().type("City");
        // The directory's boxes lie under the covering picture; their drop-down buttons are
        // free: each opened by its button, the entry typed and taken with Return.
        session().click(pages, 13 + 4200 / 15 - 8, 37 + 2737 / 15);
        session().type("Cities");
        session().keys({"Return"});
        session().click(pages, 13 + 4200 / 15 - 8, 37 + 3157 / 15);
        session().keys({"ctrl+a"});
        session().type("City");
        session().keys({"Return"});
        checkScreenshot(pages, "designer-contacts-select");
        ASSERT_TRUE(confirmPages("ColumnSelect1", 1));
    }
    EXPECT_EQ(queryText(db_, "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('Contacts')"),
              "DEL VARCHAR(1), Id INTEGER, Name VARCHAR(30), City VARCHAR(40)");

    session().keys({"ctrl+s"});
    ASSERT_TRUE(eventually([&] { return saved("\"contacts.db\"") && saved("\"Cities\""); }))
        << "the form was not saved with its relative database name and pick list:\n" << fileText(form_);

    const std::string script = dir_.file("add.qvs");
    std::ofstream(script) << "click ControlBar1.EditBtn(1)\n"
                             "type ColumnEdit1.FieldText Łucja\n"
                             "pick ColumnSelect1.SelectCombo Kraków\n"
                             "click ControlBar1.EditBtn(2)\n"
                             "click ControlBar1.EditBtn(4)\n";
    const Output run = runProgram({QVRUN_PROGRAM, "--headless", "--script", script, form_}, {}, 60s);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(queryText(db_, "SELECT Id || '|' || Name || '|' || City || '|' || ifnull(DEL, 'null') FROM Contacts"),
              "1|Łucja|Kraków|null");
}

} // namespace
} // namespace qvkm::test::gui
