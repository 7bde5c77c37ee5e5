/*
 * Tests the ComboBox alone: sorted entries with item data, which program and user actions raise
 * Click, DropDown and Change, how keys, picks and typing move the selection, and the errors for
 * bad text or positions. Most tests build a Combo, whose sorted entries are Blue, Green and Red at
 * indexes 0 to 2, and compare its event log.
 */
#include "quorvex/host/ComboBox.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvkm {
namespace {

// A combo of the given style holding Blue, Green, Red (sorted), logging its events.
struct Combo {
    ComboBox combo{"SelectCombo"};
    std::vector<std::string> events;
    explicit Combo(int style)
    {
        combo.setStyle(style);
        combo.setSorted(true);
        for (const char* s : {"Red", "Blue", "Green"})
            combo.AddItem(s);
        combo.onClick = [this] { events.push_back("Click " + combo.Text()); };
        combo.onDropDown = [this] { events.push_back("DropDown"); };
        combo.onChange = [this] { events.push_back("Change " + combo.Text()); };
    }
};

TEST(ComboBox, SortedInsertionWithItemData)
{
    ComboBox combo("SelectCodeCombo");
    combo.setStyle(ComboBox::DropDownList);
    combo.setSorted(true);
    for (auto [text, code] : std::vector<std::pair<std::string, int>>{{"Red", 1}, {"Blue", 2}, {"Amber", 3}}) {
        combo.AddItem(text);
        combo.setItemData(combo.NewIndex(), code);
    }
    // NewIndex is where the last added entry landed after sorting: Amber goes before Blue and Red,
    // so 0; the data set through it moved with their entries when later ones were inserted ahead.
    EXPECT_EQ(combo.NewIndex(), 0);
    std::vector<std::pair<std::string, int>> entries;
    for (int i = 0; i < combo.ListCount(); ++i)
        entries.emplace_back(combo.List(i), combo.ItemData(i));
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"Amber", 3}, {"Blue", 2}, {"Red", 1}}));
}

TEST(ComboBox, SettingListIndexRaisesClickWithTheEntryAsText)
{
    for (int style : {ComboBox::DropDownCombo, ComboBox::DropDownList}) {
        Combo t(style);
        t.combo.setListIndex(2);
        t.combo.setListIndex(2);
        t.combo.setListIndex(-1);
        // Index 2 is Red; the repeat raises nothing because the selection does not change, and -1
        // clears it, raising Click with empty text.
        EXPECT_EQ(t.events, (std::vector<std::string>{"Click Red", "Click "})) << style;
    }
}

TEST(ComboBox, ClickHandlerMayChangeTheSelectionAgain)
{
    Combo t(ComboBox::DropDownList);
    t.combo.onClick = [&t] {
        t.events.push_back("Click " + t.combo.Text());
        if (t.combo.ListIndex() == 0)
            t.combo.setListIndex(1);
    };
    t.combo.setListIndex(0);
    // Click for index 0 sets index 1 from inside the handler, which raises a nested Click that
    // already sees Green.
    EXPECT_EQ(t.events, (std::vector<std::string>{"Click Blue", "Click Green"}));
    EXPECT_EQ(t.combo.Text(), "Green");
}

TEST(ComboBox, AltDownAndF4OpenTheListWithDropDown)
{
    // key::F1 + 3 is F4 as in the test's name; each key opens the list with DropDown without
    // selecting anything, and the same key again closes it.
    for (auto [code, shift] : std::vector<std::pair<int, int>>{{key::Down, key::AltMask},
                                                               {key::Up, key::AltMask},
                                                               {key::F1 + 3, 0}}) {
        Combo t(ComboBox::DropDownList);
        t.combo.userKey(code, shift);
        EXPECT_TRUE(t.combo.DroppedDown());
        EXPECT_EQ(t.events, std::vector<std::string>{"DropDown"});
        EXPECT_EQ(t.combo.ListIndex(), -1);
        t.combo.userKey(code, shift);
        EXPECT_FALSE(t.combo.DroppedDown());
    }
}

TEST(ComboBox, ConsumedAltDownDoesNotOpen)
{
    Combo t(ComboBox::DropDownCombo);
    // Setting the code to 0 in KeyDown consumes the key, so the list neither opens nor logs
    // DropDown.
    t.combo.onKeyDown = [](int& code, int) { code = 0; };
    t.combo.userKey(key::Down, key::AltMask);
    EXPECT_FALSE(t.combo.DroppedDown());
    EXPECT_TRUE(t.events.empty());
}

TEST(ComboBox, PickOpensTheListThenSelectsAndClicksThenCloses)
{
    Combo t(ComboBox::DropDownCombo);
    bool openDuringClick = true;
    t.combo.onClick = [&] {
        t.events.push_back("Click " + t.combo.Text());
        openDuringClick = t.combo.DroppedDown();
    };
    t.combo.userPick("Green");
    EXPECT_EQ(t.events, (std::vector<std::string>{"DropDown", "Click Green"}));
    // The list is already closed when Click runs, and the pick also gives the combo the focus.
    EXPECT_FALSE(openDuringClick);
    EXPECT_EQ(t.combo.ListIndex(), 1);
    EXPECT_TRUE(t.combo.hasFocus());
    // Picking the entry already selected from a list opened before: Click again, no DropDown.
    t.events.clear();
    t.combo.userDropDown();
    t.combo.userPick(1);
    EXPECT_EQ(t.events, (std::vector<std::string>{"DropDown", "Click Green"}));
}

TEST(ComboBox, ArrowKeysMoveTheSelectionWithClickInBothStyles)
{
    for (int style : {ComboBox::DropDownCombo, ComboBox::DropDownList}) {
        Combo t(style);
        t.combo.userKey(key::Down);
        t.combo.userKey(key::Down);
        t.combo.userKey(key::Up);
        // From no selection, Down selects 0 (Blue), then 1 (Green); Up returns to 0, and a further
        // Up raises nothing.
        t.combo.userKey(key::Up); // already at the first entry
        EXPECT_EQ(t.events, (std::vector<std::string>{"Click Blue", "Click Green", "Click Blue"})) << style;
    }
}

TEST(ComboBox, ListStyleTextMustBeAnEntry)
{
    Combo t(ComboBox::DropDownList);
    t.combo.setText("green");
    // Matching ignores case: "green" selects entry 1, and Text then reads the entry's own "Green".
    EXPECT_EQ(t.combo.ListIndex(), 1);
    EXPECT_EQ(t.events, std::vector<std::string>{"Click Green"});
    try {
        t.combo.setText("Purple");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 383);
    }
    // The failed set leaves the earlier text in place.
    EXPECT_EQ(t.combo.Text(), "Green");
}

TEST(ComboBox, EditableTextTypingRaisesChangeAndDropsTheSelection)
{
    Combo t(ComboBox::DropDownCombo);
    t.combo.setListIndex(0); // "Blue", whole text selected
    t.events.clear();
    t.combo.userType("Bl");
    t.combo.userKey(key::Back);
    // Typing replaces the whole selected "Blue", so the first change is "B"; Back removes the last
    // typed character, and any edit drops the list selection to -1.
    EXPECT_EQ(t.events, (std::vector<std::string>{"Change B", "Change Bl", "Change B"}));
    EXPECT_EQ(t.combo.ListIndex(), -1);
    EXPECT_EQ(t.combo.SelStart(), 1);
}

TEST(ComboBox, KeyPressCanConsumeTyping)
{
    Combo t(ComboBox::DropDownCombo);
    t.combo.onKeyPress = [](int& ascii) {
        if (ascii == 'x')
            ascii = 0;
    };
    t.combo.userType("axb");
    // A KeyPress handler that zeroes the character drops it from the text.
    EXPECT_EQ(t.combo.Text(), "ab");
}

TEST(ComboBox, EditableSelectionProperties)
{
    Combo t(ComboBox::DropDownCombo);
    t.combo.setText("héllo world");
    t.combo.setSelStart(1);
    t.combo.setSelLength(4);
    // Positions count characters, not bytes: from 1, four characters take é as one.
    EXPECT_EQ(t.combo.SelText(), "éllo");
    t.combo.setSelText("i");
    EXPECT_EQ(t.combo.Text(), "hi world");
    EXPECT_EQ(t.events.back(), "Change hi world");
    try {
        t.combo.setSelStart(-1);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 380);
    }
}

TEST(ComboBox, ProgramTextRaisesChangeOnlyWhenItDiffers)
{
    Combo t(ComboBox::DropDownCombo);
    t.combo.setText("Teal");
    // The second set gives the same text, so no second Change.
    t.combo.setText("Teal");
    EXPECT_EQ(t.events, std::vector<std::string>{"Change Teal"});
}

TEST(ComboBox, LosingTheFocusClosesTheList)
{
    Combo t(ComboBox::DropDownList);
    t.combo.userDropDown();
    ASSERT_TRUE(t.combo.DroppedDown());
    bool openAtLostFocus = true;
    t.combo.onLostFocus = [&] { openAtLostFocus = t.combo.DroppedDown(); };
    t.combo.notifyLostFocus();
    EXPECT_FALSE(openAtLostFocus);
}

TEST(ComboBox, HeightFollowsTheFont)
{
    ComboBox combo("C");
    combo.setFont(Font::fixedPitch());
    combo.Move(0, 0, 2000, 5000);
    // The requested height 5000 is ignored: the height follows the font, while the width is kept.
    EXPECT_EQ(combo.Height(), ComboBox::heightFor(*Font::fixedPitch()));
    EXPECT_EQ(combo.Width(), 2000);
    EXPECT_GT(ComboBox::heightFor(Font("Arial", 12)), ComboBox::heightFor(Font("Arial", 8.25)));
}

TEST(ComboBox, ClearEmptiesListSelectionAndText)
{
    Combo t(ComboBox::DropDownCombo);
    t.combo.setListIndex(1);
    t.events.clear();
    t.combo.Clear();
    EXPECT_EQ(t.combo.ListCount(), 0);
    EXPECT_EQ(t.combo.ListIndex(), -1);
    EXPECT_EQ(t.combo.Text(), "");
    // Clear raises no event, not even Click for the selection it drops.
    EXPECT_TRUE(t.events.empty());
}

} // namespace
} // namespace qvkm
