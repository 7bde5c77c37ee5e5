// The designer in a real window: a control chosen on the palette and placed on the form with
// the mouse, its property pages opened with the keyboard, the form saved, and the placing
// undone and redone with the keys.
#include "gui/GuiFixture.h"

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

} // namespace
} // namespace qvkm::test::gui
