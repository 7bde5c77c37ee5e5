// The demo form (artists and albums of a Chinook copy) used in a real window, with real keys,
// clicks and the wheel, as a person uses it; the database is read afterwards by a second
// connection.
#include "gui/GuiFixture.h"

namespace qvkm::test::gui {
namespace {

using namespace std::chrono_literals;

// Places on the demo form (its document), in pixels.
constexpr int kAlbumListX = 6100 / 15 + 60;  // inside the albums' list
constexpr int kAlbumListTop = 120 / 15 + 2;  // its first row's top
constexpr int kTitleX = 7120 / 15 + 150, kTitleY = 3540 / 15 + 10;              // ColTitle
constexpr int kArtistCodeArrowX = (7120 + 5580) / 15 - 8, kArtistCodeY = 4020 / 15 + 10; // ColArtist
constexpr int kArtistNameArrowX = (2520 + 3380) / 15 - 8, kArtistNameY = 3540 / 15 + 10;  // ColArtistName

const std::string kAlbumsByTitle = "SELECT AlbumId FROM Album ORDER BY Title";

class Demo : public DemoForm {
protected:
    void clickAlbumRow(int row) { click(kAlbumListX, kAlbumListTop + rowHeight() * row + rowHeight() / 2); }
    // The albums' Table made the active one by a click on its list, and its first record (by
    // the order in use) made the current one, at the top of the list.
    void firstAlbum()
    {
        clickAlbumRow(0);
        keys({"Home"});
    }
    static int rowHeight() { return 13; } // the list's fixed-pitch font, 8 pt at 96 dpi
    void replaceTitle(const std::string& text)
    {
        click(kTitleX, kTitleY);
        keys({"ctrl+a"});
        type(text);
    }
    // The popup list a click or key opened: its window, waited for.
    std::string openedList() const
    {
        std::string list;
        eventually([&] {
            for (const auto& w : session().windowsOf(qvrun_->pid()))
                if (w != window_)
                    list = w;
            return !list.empty();
        });
        return list;
    }
    void clickListRow(const std::string& list, int row, int rows)
    {
        const Geometry g = session().geometry(list);
        const int h = (g.height - 4) / rows;
        session().click(list, g.width / 3, 2 + h * row + h / 2);
    }
};

TEST_F(Demo, TypedPunctuationAndAccentedLettersAreSavedAsTyped)
{
    const std::string album = queryText(db_, kAlbumsByTitle + " LIMIT 1");
    firstAlbum();
    keys({"alt+e"});
    // A title that still sorts first, so that the album is found again at the top.
    const std::string text = "(Live 2024): Café-Bar, 3.5/5 & O'Neil! Zürich Straße";
    replaceTitle(text);
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + album, text));
    checkScreenshot(window_, "demo-typed-title");

    // The same record again (Done left the focus on the artists' list, so the albums' list is
    // clicked first): the text cleared, typed, the caret moved with the keyboard, a selection
    // made with Shift and replaced by typing.
    firstAlbum();
    keys({"alt+e"});
    click(kTitleX, kTitleY);
    keys({"ctrl+a", "BackSpace"});
    type("Zürich Straße");
    keys({"Home", "shift+Right", "shift+Right"});
    type("Gr");
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + album, "Grrich Straße"));
}

TEST_F(Demo, DeadKeysAndComposeTypeTheirLetters)
{
    // Through the keyboard's own composing (the compose tables of the locale), as on a desktop
    // with dead keys in the layout and a compose key.
    const std::string album = queryText(db_, kAlbumsByTitle + " LIMIT 1");
    firstAlbum();
    keys({"alt+e"});
    replaceTitle("Caf");
    keys({"dead_acute", "e", "space", "dead_diaeresis", "o", "Multi_key", "s", "s", "Multi_key", "quotedbl", "U"});
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + album, "Café ößÜ"));
}

TEST_F(Demo, TheSortListTakesAnOrderPickedWithTheMouse)
{
    firstAlbum();
    // The sort list at the top of the bar: opened with a click, "By number" clicked.
    click(40, 8 + 10);
    const std::string list = openedList();
    ASSERT_FALSE(list.empty()) << "the sort list did not open";
    checkScreenshot(list, "demo-sort-list");
    EXPECT_GE(session().geometry(list).width, 9 * 7) << "the entries are cut";
    clickListRow(list, 1, 2);
    // The first record by number.
    firstAlbum();
    keys({"alt+e"});
    replaceTitle("First by number");
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = 1", "First by number"));
}

TEST_F(Demo, TheSortListTakesAChoiceMadeWithTheKeysOnEnter)
{
    firstAlbum();
    click(40, 8 + 10);
    ASSERT_FALSE(openedList().empty()) << "the sort list did not open";
    keys({"Down", "Return"}); // "By number"
    firstAlbum();
    keys({"alt+e"});
    replaceTitle("First by number");
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = 1", "First by number"));
}

TEST_F(Demo, TheWheelOverTheListMovesTheRecords)
{
    // One notch down over the list: three records on, as three arrow steps of the scroll bar.
    std::string fourth = queryText(db_, kAlbumsByTitle + " LIMIT 1 OFFSET 3");
    firstAlbum();
    session().click(window_, kAlbumListX, kAlbumListTop + 40, 5);
    keys({"alt+e"});
    replaceTitle("After one notch");
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + fourth, "After one notch"));

}

TEST_F(Demo, TheWheelOverTheScrollBarMovesTheRecords)
{
    // Two notches down and one up over the albums' scroll bar: three records on.
    const std::string fourth = queryText(db_, kAlbumsByTitle + " LIMIT 1 OFFSET 3");
    firstAlbum();
    const int barX = (6100 + 6600) / 15 - 8;
    session().click(window_, barX, 100, 5);
    session().click(window_, barX, 100, 5);
    session().click(window_, barX, 100, 4);
    keys({"alt+e"});
    replaceTitle("After the bar");
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + fourth, "After the bar"));
}

TEST_F(Demo, TheCodedColumnTakesAPickWithTheMouse)
{
    // The artists in the coded column's order (its list is sorted as the desktop sorts).
    const std::string artists = "SELECT ArtistId FROM Artist WHERE DEL IS NULL ORDER BY LOWER(Name), Name";
    const std::string album = queryText(db_, kAlbumsByTitle + " LIMIT 1");
    firstAlbum();
    keys({"alt+e"});
    click(kArtistCodeArrowX, kArtistCodeY);
    const std::string list = openedList();
    ASSERT_FALSE(list.empty()) << "the coded column's list did not open";
    const Geometry g = session().geometry(list);
    EXPECT_LT(g.height, 17 * 20) << "the list is higher than its rows";
    EXPECT_GT(g.width, 5580 / 15) << "the list is not as wide as its longest entry";
    checkScreenshot(list, "demo-coded-list");
    // Home moves the choice to the first entry, which the list scrolls to; the second row is
    // then picked with the mouse.
    keys({"Home"});
    clickListRow(list, 1, 8);
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT ArtistId FROM Album WHERE AlbumId = " + album,
                                queryText(db_, artists + " LIMIT 1 OFFSET 1")));
}

TEST_F(Demo, TheCodedColumnTakesTheKeys)
{
    const std::string artists = "SELECT ArtistId FROM Artist WHERE DEL IS NULL ORDER BY LOWER(Name), Name";
    const std::string album = queryText(db_, kAlbumsByTitle + " LIMIT 1");
    firstAlbum();
    // Tab from the title into the column opens its list; Home and Down move the choice (each
    // move takes effect), Enter moves on.
    keys({"alt+e"});
    click(kTitleX, kTitleY);
    keys({"Tab"});
    ASSERT_FALSE(openedList().empty()) << "entering the column did not open its list";
    keys({"Home", "Down", "Down", "Return"});
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT ArtistId FROM Album WHERE AlbumId = " + album,
                                queryText(db_, artists + " LIMIT 1 OFFSET 2")));

    // The label's access key (Alt+T of "Ar&tist:") moves the focus to the column after it.
    firstAlbum();
    keys({"alt+e"});
    click(kTitleX, kTitleY);
    keys({"alt+t"});
    ASSERT_FALSE(openedList().empty()) << "the label's access key did not reach the column";
    keys({"Home", "Return"});
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT ArtistId FROM Album WHERE AlbumId = " + album,
                                queryText(db_, artists + " LIMIT 1")));
}

TEST_F(Demo, TheSelectColumnPicksByMouseAndByKeys)
{
    const std::string composers =
        "SELECT DISTINCT Composer FROM Track WHERE Composer IS NOT NULL ORDER BY LOWER(Composer), Composer";
    const std::string artist = queryText(db_, "SELECT ArtistId FROM Artist ORDER BY Name LIMIT 1");
    const std::string name = "SELECT Name FROM Artist WHERE ArtistId = " + artist;
    // A click on the artists' list makes that Table the active one; Home its first record,
    // whose name is no composer's, so that the opened list starts at its first entry.
    click(1500 / 15 + 60, kAlbumListTop + 6);
    keys({"Home", "alt+e"});
    click(kArtistNameArrowX, kArtistNameY);
    const std::string list = openedList();
    ASSERT_FALSE(list.empty()) << "the select column's list did not open";
    clickListRow(list, 1, 8);
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery(name, queryText(db_, composers + " LIMIT 1 OFFSET 1")));

    // Keys in the opened list: Down moves the choice, Enter takes it.
    keys({"alt+e"});
    click(kArtistNameArrowX, kArtistNameY);
    ASSERT_FALSE(openedList().empty());
    keys({"Down", "Return"});
    keys({"alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery(name, queryText(db_, composers + " LIMIT 1 OFFSET 2")));

    // Typed text, shown while it is typed, taken with Enter.
    keys({"alt+e"});
    click(kArtistNameArrowX, kArtistNameY);
    ASSERT_FALSE(openedList().empty());
    keys({"ctrl+a"});
    type("Zürich & Söhne");
    keys({"Return", "alt+s", "alt+d"});
    EXPECT_TRUE(eventuallyQuery(name, "Zürich & Söhne"));
}

TEST_F(Demo, ARefusedSaveIsSaidInABoxAnsweredByAClick)
{
    const int before = queryCount(db_, "SELECT * FROM Album");
    firstAlbum();
    // A new album without a title: the database refuses it (Title is NOT NULL).
    keys({"alt+a"});
    replaceTitle("");
    keys({"Delete", "alt+s"});
    std::string box;
    ASSERT_TRUE(eventually([&] {
        for (const auto& w : session().windowsOf(qvrun_->pid()))
            if (w != window_ && session().geometry(w).height > 40)
                box = w;
        return !box.empty();
    })) << "no message box";
    checkScreenshot(box, "demo-save-refused");
    // Its only button, centred at the bottom, clicked (again while the box is still mapping).
    ASSERT_TRUE(eventually([&] {
        const Geometry g = session().geometry(box);
        session().click(box, g.width / 2, g.height - 24);
        return eventually([&] { return session().windowsOf(qvrun_->pid()).size() == 1; }, 1500ms);
    })) << "the box stayed";
    keys({"alt+c", "alt+d"});
    EXPECT_EQ(queryCount(db_, "SELECT * FROM Album"), before);
}

// The albums' Table is the active one; the wheel over the artists' list makes the artists' Table
// the one the bar acts on before their record moves, so Delete marks the artist the person now
// looks at, and no album.
TEST_F(Demo, TheWheelOverTheOtherListMakesItsTableTheOneTheBarActsOn)
{
    firstAlbum();
    const int artists = queryCount(db_, "SELECT * FROM Artist");
    const std::string shown =
        queryText(db_, "SELECT ArtistId FROM Artist ORDER BY Name LIMIT 1 OFFSET " + std::to_string(artists - 4));
    session().click(window_, 1500 / 15 + 60, 120 / 15 + 40, 4); // one notch up: three records back
    keys({"alt+d"});
    EXPECT_TRUE(eventuallyQuery("SELECT group_concat(ArtistId) FROM Artist WHERE DEL IS NOT NULL", shown));
    EXPECT_EQ(queryCount(db_, "SELECT * FROM Album WHERE DEL IS NOT NULL"), 0);
    checkScreenshot(window_, "demo-two-tables-muted");
}

} // namespace
} // namespace qvkm::test::gui
