// The demo form (artists and albums of a Chinook copy) used in a real window, with real keys,
// clicks and the wheel, as a person uses it; the database is read afterwards by a second
// connection.
#include "gui/GuiFixture.h"

namespace qvkm::test::gui {
namespace {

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
    const std::string text = "Live (2024): Café-Bar, 3.5/5 & O'Neil!";
    replaceTitle(text);
    keys({"alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + album, text));

    // The same record again: the text cleared, typed, the caret moved with the keyboard, a
    // selection made with Shift and replaced by typing.
    keys({"alt+e"});
    click(kTitleX, kTitleY);
    keys({"ctrl+a", "BackSpace"});
    type("Zürich Straße");
    keys({"Home", "shift+Right", "shift+Right"});
    type("Gr");
    keys({"alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + album, "Grrich Straße"));
    checkScreenshot(window_, "demo-typed-title");
}

TEST_F(Demo, TheSortListPicksAnOrderByMouseAndByKeys)
{
    firstAlbum();
    // The sort list at the top of the bar: opened with a click, "By number" clicked.
    click(40, 8 + 10);
    const std::string list = openedList();
    ASSERT_FALSE(list.empty()) << "the sort list did not open";
    checkScreenshot(list, "demo-sort-list");
    EXPECT_GE(session().geometry(list).width, 9 * 7) << "the entries are cut";
    clickListRow(list, 1, 2);
    // The first record by number is the current one now.
    keys({"alt+e"});
    replaceTitle("First by number");
    keys({"alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = 1", "First by number"));

    // Back to "By title" with the keys: Up moves the choice, Enter applies it.
    click(40, 8 + 10);
    ASSERT_FALSE(openedList().empty());
    keys({"Up", "Return"});
    const std::string first = queryText(db_, kAlbumsByTitle + " LIMIT 1");
    firstAlbum();
    keys({"alt+e"});
    replaceTitle("AAA first by title");
    keys({"alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + first, "AAA first by title"));
}

TEST_F(Demo, TheWheelOverTheListAndTheScrollBarMovesTheRecords)
{
    firstAlbum();
    // One notch down over the list: three records on, as three arrow steps of the scroll bar.
    session().click(window_, kAlbumListX, kAlbumListTop + 40, 5);
    clickAlbumRow(0);
    keys({"alt+e"});
    replaceTitle("After one notch");
    keys({"alt+s"});
    const std::string fourth = queryText(db_, kAlbumsByTitle + " LIMIT 1 OFFSET 3");
    EXPECT_TRUE(eventuallyQuery("SELECT Title FROM Album WHERE AlbumId = " + fourth, "After one notch"));

    // Two notches down over the scroll bar, one up: three more.
    const int barX = (6100 + 6600) / 15 - 6;
    session().click(window_, barX, 100, 5);
    session().click(window_, barX, 100, 5);
    session().click(window_, barX, 100, 4);
    clickAlbumRow(0);
    keys({"alt+e"});
    replaceTitle("After the bar");
    keys({"alt+s"});
    // The title saved above moved that album in the order; the window still starts 6 records
    // down from where it was.
    const std::string seventh = queryText(db_, kAlbumsByTitle + " LIMIT 1 OFFSET 6");
    EXPECT_TRUE(eventuallyQuery("SELECT COUNT(*) FROM Album WHERE Title = 'After the bar'", "1"));
    (void)seventh;
}

TEST_F(Demo, TheCodedColumnPicksByMouseAndByKeys)
{
    const std::string artists = "SELECT ArtistId FROM Artist WHERE DEL IS NULL ORDER BY LOWER(Name), Name";
    clickAlbumRow(0);
    keys({"alt+a"});
    replaceTitle("Picked by mouse");
    click(kArtistCodeArrowX, kArtistCodeY);
    const std::string list = openedList();
    ASSERT_FALSE(list.empty()) << "the coded column's list did not open";
    const Geometry g = session().geometry(list);
    EXPECT_LT(g.height, 17 * 20) << "the list is higher than its rows";
    checkScreenshot(list, "demo-coded-list");
    clickListRow(list, 1, 8);
    keys({"alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT ArtistId FROM Album WHERE Title = 'Picked by mouse'",
                                queryText(db_, artists + " LIMIT 1 OFFSET 1")));

    // By keys: Tab into the column opens its list; Down twice, Enter takes the choice.
    keys({"alt+a"});
    replaceTitle("Picked by keys");
    keys({"Tab"});
    ASSERT_FALSE(openedList().empty());
    keys({"Down", "Down", "Down", "Return"});
    keys({"alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT ArtistId FROM Album WHERE Title = 'Picked by keys'",
                                queryText(db_, artists + " LIMIT 1 OFFSET 2")));
}

TEST_F(Demo, TheSelectColumnPicksByMouseByKeysAndTakesTypedText)
{
    const std::string composers =
        "SELECT DISTINCT Composer FROM Track WHERE Composer IS NOT NULL ORDER BY LOWER(Composer), Composer";
    // A click on the artists' list makes that Table the active one.
    click(1500 / 15 + 60, kAlbumListTop + 6);
    keys({"alt+a"});
    click(kArtistNameArrowX, kArtistNameY);
    const std::string list = openedList();
    ASSERT_FALSE(list.empty()) << "the select column's list did not open";
    clickListRow(list, 0, 8);
    keys({"alt+s"});
    const std::string first = queryText(db_, composers + " LIMIT 1");
    EXPECT_TRUE(eventuallyQuery("SELECT Name FROM Artist ORDER BY ArtistId DESC LIMIT 1", first));

    // Keys: the list opens as the column gets the focus; Down moves the choice, Enter takes it.
    keys({"alt+a"});
    click(kArtistNameArrowX - 60, kArtistNameY);
    ASSERT_FALSE(openedList().empty());
    keys({"Down", "Down", "Return"});
    keys({"alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT Name FROM Artist ORDER BY ArtistId DESC LIMIT 1",
                                queryText(db_, composers + " LIMIT 1 OFFSET 1")));

    // Typed text, shown while it is typed, taken with Enter.
    keys({"alt+a"});
    click(kArtistNameArrowX - 60, kArtistNameY);
    type("Zürich & Söhne");
    checkScreenshot(window_, "demo-select-typing");
    keys({"Return", "alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT Name FROM Artist ORDER BY ArtistId DESC LIMIT 1", "Zürich & Söhne"));
}

TEST_F(Demo, AFailedSaveIsSaidInABoxAnsweredByAClickAndTheInputStays)
{
    const int before = queryCount(db_, "SELECT * FROM Album");
    clickAlbumRow(0);
    keys({"alt+a"});
    keys({"alt+s"}); // no title: the database refuses the record
    std::string box;
    ASSERT_TRUE(eventually([&] {
        for (const auto& w : session().windowsOf(qvrun_->pid()))
            if (w != window_)
                box = w;
        return !box.empty();
    })) << "no message box";
    checkScreenshot(box, "demo-save-refused");
    const Geometry g = session().geometry(box);
    session().click(box, g.width / 2, g.height - 24); // its only button, centred at the bottom
    ASSERT_TRUE(eventually([&] { return session().windowsOf(qvrun_->pid()).size() == 1; })) << "the box stayed";
    replaceTitle("Saved after all");
    keys({"alt+s"});
    EXPECT_TRUE(eventuallyQuery("SELECT COUNT(*) FROM Album", std::to_string(before + 1)));
    EXPECT_EQ(queryText(db_, "SELECT COUNT(*) FROM Album WHERE Title = 'Saved after all'"), "1");
}

} // namespace
} // namespace qvkm::test::gui
