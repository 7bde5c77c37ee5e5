/*
 * Tests ListBox: when program and user actions raise Click, and how keys, mouse and typed
 * characters move the selection. It also checks scrolling to show the selection, sorted insertion
 * with item data and NewIndex, and a selection that follows its entry as entries come and go. The
 * rest covers index errors and whole-row heights. ClickLog builds a list showing a chosen number
 * of rows and logs the ListIndex seen at each Click, and a long seeded run checks the list against
 * a plain vector after every step.
 */
#include "quorvex/host/ListBox.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace qvkm {
namespace {

// A list of `count` entries "r0".."r<n-1>", `rows` rows high, recording every Click as the
// ListIndex it saw.
struct ClickLog {
    ListBox list{"V_List"};
    std::vector<int> clicks;
    ClickLog(int count, int rows)
    {
        list.setFont(Font::fixedPitch());
        // Height for exactly `rows` whole rows of the fixed pitch font, plus the border.
        list.setHeight(rows * list.rowHeightTwips() + list.borderTwips());
        for (int i = 0; i < count; ++i)
            list.AddItem("r" + std::to_string(i));
        list.onClick = [this] { clicks.push_back(list.ListIndex()); };
    }
};

TEST(ListBox, SettingListIndexRaisesClickAtOnceOnlyWhenItChanges)
{
    ClickLog t(5, 3);
    t.list.setListIndex(2);
    t.list.setListIndex(2);
    t.list.setListIndex(-1);
    // The repeated 2 raises nothing; -1 clears the selection and raises Click.
    EXPECT_EQ(t.clicks, (std::vector<int>{2, -1}));
}

TEST(ListBox, ListIndexOutOfRangeIsError380AndKeepsTheSelection)
{
    ClickLog t(3, 3);
    t.list.setListIndex(1);
    // With three entries the valid range is -1 to 2, so both -2 and 3 fail.
    for (int bad : {-2, 3}) {
        try {
            t.list.setListIndex(bad);
            FAIL() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 380);
        }
    }
    EXPECT_EQ(t.list.ListIndex(), 1);
}

TEST(ListBox, ClickHandlerSettingListIndexReentersWithTheNewSelection)
{
    ClickLog t(5, 3);
    // The handler redirects any selection of row 3 to row 1, as a control correcting a move.
    t.list.onClick = [&t] {
        t.clicks.push_back(t.list.ListIndex());
        if (t.list.ListIndex() == 3)
            t.list.setListIndex(1);
    };
    t.list.setListIndex(3);
    // The handler's setListIndex(1) raises a nested Click after the first, so the log shows 3 then
    // 1.
    EXPECT_EQ(t.clicks, (std::vector<int>{3, 1}));
    EXPECT_EQ(t.list.ListIndex(), 1);
}

// One key press: the key and modifier mask sent, the selection and top row before it, and the
// selection expected after.
struct KeyCase {
    int key;
    int shift;
    int from;
    int top;
    int expected;
};

// Lets gtest print a failing case readably.
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << "key " << c.key << " shift " << c.shift << " from " << c.from << " top " << c.top;
}

class ListBoxKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ListBoxKeys, MoveTheSelectionAfterKeyDown)
{
    const KeyCase c = GetParam();
    ClickLog t(20, 5);
    // TopIndex is set first; each case's start row is already among the five rows shown, so
    // setListIndex does not scroll the view away from it.
    t.list.setTopIndex(c.top);
    t.list.setListIndex(c.from);
    t.clicks.clear();
    t.list.userKey(c.key, c.shift);
    EXPECT_EQ(t.list.ListIndex(), c.expected);
    // Click comes only when the key moved the selection, and then exactly once.
    if (c.expected == c.from)
        EXPECT_TRUE(t.clicks.empty());
    else
        EXPECT_EQ(t.clicks, std::vector<int>{c.expected});
}

// With 20 entries and 5 rows shown: Right and Left act as Down and Up, and Up at 0 or Down at 19
// stays put. PageDown from 1 with top 0 stops at row 4, the last shown, and from 4 goes to 4 + 4 =
// 8. PageUp mirrors it: from 8 to row 5, the first shown, then from 5 to 1.
INSTANTIATE_TEST_SUITE_P(
    Native, ListBoxKeys,
    ::testing::Values(KeyCase{key::Down, 0, 4, 0, 5}, KeyCase{key::Right, 0, 4, 0, 5},
                      KeyCase{key::Up, 0, 4, 0, 3}, KeyCase{key::Left, 0, 4, 0, 3},
                      KeyCase{key::Up, 0, 0, 0, 0}, KeyCase{key::Down, 0, 19, 15, 19},
                      KeyCase{key::Down, key::ShiftMask, 4, 0, 5},
                      KeyCase{key::Home, 0, 7, 5, 0}, KeyCase{key::End, 0, 7, 5, 19},
                      // PageDown goes to the last row shown, then a page (rows - 1) further.
                      KeyCase{key::PageDown, 0, 1, 0, 4}, KeyCase{key::PageDown, 0, 4, 0, 8},
                      KeyCase{key::PageDown, 0, 19, 15, 19},
                      KeyCase{key::PageUp, 0, 8, 5, 5}, KeyCase{key::PageUp, 0, 5, 5, 1},
                      KeyCase{key::PageUp, 0, 0, 0, 0},
                      // Alt+Down (and Alt with any navigation key) leaves the list alone.
                      KeyCase{key::Down, key::AltMask, 4, 0, 4},
                      KeyCase{key::Down, key::AltMask | key::ShiftMask, 4, 0, 4}));

TEST(ListBox, AKeyConsumedInKeyDownDoesNotMoveTheSelection)
{
    ClickLog t(5, 3);
    t.list.setListIndex(1);
    t.clicks.clear();
    std::vector<int> seen;
    t.list.onKeyDown = [&](int& code, int) {
        seen.push_back(code);
        if (code == key::Down)
            code = 0;
    };
    t.list.userKey(key::Down);
    t.list.userKey(key::Up);
    EXPECT_EQ(seen, (std::vector<int>{key::Down, key::Up}));
    EXPECT_EQ(t.list.ListIndex(), 0);
    // Down was consumed, so only Up moved the selection, from 1 to 0, while KeyDown still saw both
    // keys.
    EXPECT_EQ(t.clicks, std::vector<int>{0});
}

TEST(ListBox, KeyDownHandlerSeesTheSelectionBeforeTheListMovesIt)
{
    ClickLog t(5, 3);
    t.list.setListIndex(2);
    int before = -2;
    t.list.onKeyDown = [&](int&, int) { before = t.list.ListIndex(); };
    t.list.userKey(key::Down);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(t.list.ListIndex(), 3);
}

TEST(ListBox, SelectionScrollsIntoView)
{
    ClickLog t(20, 5);
    t.list.setListIndex(12);
    // Row 12 comes in as the bottom of five rows, so the top is 12 - 4 = 8; row 3, above the view,
    // becomes the top; a top of 100 is limited to 20 - 5 = 15.
    EXPECT_EQ(t.list.TopIndex(), 8);
    t.list.setListIndex(3);
    EXPECT_EQ(t.list.TopIndex(), 3);
    t.list.setTopIndex(100);
    EXPECT_EQ(t.list.TopIndex(), 15);
}

TEST(ListBox, SortedInsertionKeepsItemDataAndTellsNewIndex)
{
    ListBox list("L");
    list.setSorted(true);
    const std::vector<std::pair<std::string, int>> adds{{"pear", 1}, {"Apple", 2}, {"banana", 3},
                                                        {"apple", 4}, {"zebra", 5}};
    std::vector<int> newIndexes;
    for (const auto& [text, data] : adds) {
        list.AddItem(text);
        newIndexes.push_back(list.NewIndex());
        list.setItemData(list.NewIndex(), data);
    }
    // Comparison ignores case: Apple goes before pear (0), banana between them (1), apple lands at
    // 1 after Apple, and zebra ends at 4; the data stay with their entries.
    EXPECT_EQ(newIndexes, (std::vector<int>{0, 0, 1, 1, 4}));
    std::vector<std::string> texts;
    std::vector<int> data;
    for (int i = 0; i < list.ListCount(); ++i) {
        texts.push_back(list.List(i));
        data.push_back(list.ItemData(i));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Apple", "apple", "banana", "pear", "zebra"}));
    EXPECT_EQ(data, (std::vector<int>{2, 4, 3, 1, 5}));
}

TEST(ListBox, TheSelectionFollowsItsEntryWhenEntriesComeAndGo)
{
    ClickLog t(0, 3);
    t.list.setSorted(true);
    t.list.AddItem("m");
    t.list.setListIndex(0);
    t.clicks.clear();
    t.list.AddItem("a");
    // Adding "a" before the selected "m" shifts the selection to 1, and removing "a" brings it
    // back to 0 and resets NewIndex to -1. Removing "m" clears it, and none of this raises Click.
    EXPECT_EQ(t.list.ListIndex(), 1);
    t.list.RemoveItem(0);
    EXPECT_EQ(t.list.ListIndex(), 0);
    EXPECT_EQ(t.list.NewIndex(), -1);
    t.list.RemoveItem(0);
    EXPECT_EQ(t.list.ListIndex(), -1);
    EXPECT_TRUE(t.clicks.empty());
}

// A list that scrolls adds at one end and removes at the other over and over (a browse list
// moving down or up by a row), mixed with inserts, removals inside, sorting and item data: the
// entries, their data, the selection and NewIndex stay those of a plain vector doing the same.
TEST(ListBox, EntriesStayInOrderThroughLongRunsOfAddsAndRemovalsAtEitherEnd)
{
    ListBox list("L");
    struct Entry {
        std::string text;
        int data;
    };
    std::vector<Entry> model;
    int selected = -1;
    // A fixed seed makes every run take the same 3000 steps.
    unsigned seed = 12345;
    auto next = [&](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % n);
    };
    int made = 0;
    auto text = [&] {
        const int k = made++;
        // Every seventh text starts with a non-ASCII word, so the sort at the end meets multibyte
        // characters; the counter keeps every text unique.
        return (k % 7 == 0 ? "Zoë " : "r") + std::to_string(k);
    };
    for (int step = 0; step < 3000; ++step) {
        const int n = static_cast<int>(model.size());
        // While fewer than three entries exist only adds happen, so the removals and picks below
        // never draw from an empty range.
        const int op = n < 3 ? 0 : next(10);
        std::string what;
        if (op <= 2) { // at the end (the row entering below)
            what = "add at end";
            Entry e{text(), 0};
            list.AddItem(e.text);
            EXPECT_EQ(list.NewIndex(), n);
            model.push_back(e);
        } else if (op == 3) { // at the front (the row entering above)
            what = "add at front";
            Entry e{text(), 0};
            list.AddItem(e.text, 0);
            EXPECT_EQ(list.NewIndex(), 0);
            model.insert(model.begin(), e);
            if (selected >= 0)
                ++selected;
        } else if (op <= 6) { // the first row leaves
            what = "remove first";
            list.RemoveItem(0);
            model.erase(model.begin());
            // Removing the first row clears the selection when it was that row, and otherwise
            // shifts it up by one.
            selected = selected <= 0 ? -1 : selected - 1;
        } else if (op == 7) { // anywhere
            const int at = next(static_cast<unsigned>(n));
            what = "remove " + std::to_string(at);
            list.RemoveItem(at);
            model.erase(model.begin() + at);
            selected = selected == at ? -1 : selected > at ? selected - 1 : selected;
        } else if (op == 8) {
            const int at = next(static_cast<unsigned>(n + 1));
            what = "insert at " + std::to_string(at);
            Entry e{text(), 0};
            list.AddItem(e.text, at);
            model.insert(model.begin() + at, e);
            if (selected >= at)
                ++selected;
        } else {
            const int at = next(static_cast<unsigned>(n));
            what = "select and mark " + std::to_string(at);
            list.setListIndex(at);
            selected = at;
            list.setItemData(at, step);
            model[static_cast<std::size_t>(at)].data = step;
        }
        // ASSERT stops at the first mismatch, naming the operation and step that caused it.
        ASSERT_EQ(list.ListCount(), static_cast<int>(model.size())) << what << " at step " << step;
        ASSERT_EQ(list.ListIndex(), selected) << what << " at step " << step;
        for (int i = 0; i < list.ListCount(); ++i) {
            ASSERT_EQ(list.List(i), model[static_cast<std::size_t>(i)].text) << what << " at step " << step;
            ASSERT_EQ(list.ItemData(i), model[static_cast<std::size_t>(i)].data) << what << " at step " << step;
        }
    }
    // Sorting and looking up after all that sees exactly the entries left.
    const int selectedData = selected >= 0 ? model[static_cast<std::size_t>(selected)].data : -1;
    // selectedData was taken before this sort, so the check below shows the selection stayed on
    // the same entry.
    list.setSorted(true);
    std::vector<std::string> texts;
    for (int i = 0; i < list.ListCount(); ++i)
        texts.push_back(list.List(i));
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(),
                               [](const std::string& a, const std::string& b) { return ItemList::sortsBefore(a, b); }));
    EXPECT_EQ(texts.size(), model.size());
    if (selected >= 0) {
        EXPECT_EQ(list.ItemData(list.ListIndex()), selectedData);
    }
    const auto last = std::find(texts.begin(), texts.end(), model.back().text);
    // Texts are unique, so the position found in the sorted copy is the only right answer for
    // findExact.
    EXPECT_EQ(list.items().findExact(model.back().text), static_cast<int>(last - texts.begin()));
    // The list is now sorted, so the new entry goes in first.
    list.AddItem("aaa");
    EXPECT_EQ(list.List(0), "aaa");
}

TEST(ListBox, IndexedAccessOutOfRangeFails)
{
    ListBox list("L");
    list.AddItem("x");
    auto number = [](auto f) {
        try {
            f();
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    };
    // Reading an entry out of range gives 381, while removing or inserting out of range gives 5;
    // inserts may go at 0 up to the count, here 1, so 3 fails.
    EXPECT_EQ(number([&] { (void)list.List(1); }), 381);
    EXPECT_EQ(number([&] { (void)list.ItemData(-1); }), 381);
    EXPECT_EQ(number([&] { list.RemoveItem(1); }), 5);
    EXPECT_EQ(number([&] { list.AddItem("y", 3); }), 5);
}

TEST(ListBox, IntegralHeightKeepsWholeRowsAndZeroHeightGivesOneRow)
{
    ListBox list("V_List");
    list.setFont(Font::fixedPitch());
    EXPECT_EQ(list.rowHeightTwips(), 195);
    list.setHeight(0);
    const int h = list.Height();
    // Height 0 still gives one row: 195 plus the border.
    EXPECT_EQ(h, 195 + list.borderTwips());
    EXPECT_EQ(list.visibleRows(), 1);
    // Growing by the one-row height adds exactly one row each time.
    for (int rows = 2; rows <= 6; ++rows) {
        // The new height is one row too tall by an extra border and is cut down to whole rows: for
        // 2 rows, (195 + B) * 2 becomes 2 * 195 + B.
        list.setHeight(list.Height() + h);
        EXPECT_EQ(list.visibleRows(), rows);
        EXPECT_EQ(list.Height(), rows * 195 + list.borderTwips());
    }
    list.setIntegralHeight(false);
    list.setHeight(1000);
    // Without integral height the height stays as given, and only the whole rows that fit in it
    // count as visible.
    EXPECT_EQ(list.Height(), 1000);
    EXPECT_EQ(list.visibleRows(), (1000 - list.borderTwips()) / 195);
}

TEST(ListBox, MouseClickSelectsTheRowAndRaisesClickEvenWhenAlreadySelected)
{
    ClickLog t(5, 3);
    std::vector<std::string> events;
    t.list.onClick = [&] { events.push_back("Click " + std::to_string(t.list.ListIndex())); };
    t.list.onDblClick = [&] { events.push_back("DblClick"); };
    t.list.userClick(2);
    t.list.userClick(2);
    t.list.userClick(7); // below the last entry: nothing
    t.list.userDblClick(4);
    // Clicking the already selected row raises Click again; row 7 lies below the five entries and
    // raises nothing; the double click first selects row 4 with Click.
    EXPECT_EQ(events, (std::vector<std::string>{"Click 2", "Click 2", "Click 4", "DblClick"}));
    EXPECT_TRUE(t.list.hasFocus());
}

TEST(ListBox, DisabledListIgnoresThePerson)
{
    ClickLog t(5, 3);
    t.list.setEnabled(false);
    t.list.userClick(1);
    t.list.userKey(key::Down);
    EXPECT_EQ(t.list.ListIndex(), -1);
    // Disabled, the list ignores both the click and the key, so nothing is selected or logged.
    EXPECT_TRUE(t.clicks.empty());
}

TEST(ListBox, TypingACharacterSelectsTheNextEntryBeginningWithIt)
{
    ListBox list("L");
    for (const char* s : {"alpha", "beta", "Bravo", "charlie"})
        list.AddItem(s);
    list.userType("b");
    EXPECT_EQ(list.ListIndex(), 1);
    list.userType("B");
    EXPECT_EQ(list.ListIndex(), 2);
    list.userType("b");
    // Each character selects the next entry that starts with it, ignoring case: b gives beta, B
    // moves on to Bravo, and b wraps round to beta.
    EXPECT_EQ(list.ListIndex(), 1);
}

} // namespace
} // namespace qvkm
