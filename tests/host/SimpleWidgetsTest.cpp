/*
 * Checks mnemonic parsing and the user input behaviour of Label, CommandButton, CheckBox and
 * PictureBox. The user* methods stand in for mouse and keyboard input, while callbacks count the
 * resulting events. It also checks that an observer hears state changes until removed.
 */
#include "quorvex/base/Error.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/Mnemonic.h"
#include "quorvex/host/PictureBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvkm {
namespace {

TEST(Mnemonic, AccessLetterAndShownText)
{
    struct Case {
        const char* caption;
        int letter;
        const char* shown;
    };
    // An ampersand marks the next letter, reported in upper case ('c' in Re&call gives 'C'). A
    // doubled ampersand shows one ampersand and marks nothing. A trailing ampersand stays in the
    // text and marks nothing.
    for (const Case& c : {Case{"&Save", 'S', "Save"}, Case{"Re&call", 'C', "Recall"},
                          Case{"Fish && &Chips", 'C', "Fish & Chips"}, Case{"No key", 0, "No key"},
                          Case{"Trailing&", 0, "Trailing&"}, Case{"&&Only", 0, "&Only"}}) {
        EXPECT_EQ(Mnemonic::of(c.caption), c.letter) << c.caption;
        EXPECT_EQ(Mnemonic::displayText(c.caption), c.shown) << c.caption;
    }
}

TEST(Label, ClicksButNeverTakesTheFocus)
{
    Label label("ModeLabel");
    int clicks = 0, dbl = 0;
    label.onClick = [&] { ++clicks; };
    label.onDblClick = [&] { ++dbl; };
    label.userClick();
    label.userDblClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dbl, 1);
    EXPECT_FALSE(label.hasFocus());
    EXPECT_FALSE(label.canReceiveFocus());
}

TEST(Label, MnemonicOnlyWithUseMnemonic)
{
    Label label("lblName");
    label.setCaption("&Name:");
    EXPECT_EQ(label.mnemonic(), 'N');
    EXPECT_EQ(label.displayCaption(), "Name:");
    // With UseMnemonic off the caption is shown raw, ampersand included, and has no access letter.
    label.setUseMnemonic(false);
    EXPECT_EQ(label.mnemonic(), 0);
    EXPECT_EQ(label.displayCaption(), "&Name:");
}

TEST(Label, AutoSizeFollowsTheCaption)
{
    Label label("ModeLabel");
    // The font gives the size estimate that AutoSize uses, so a shorter caption gives a narrower
    // label, and the height matches estimatedTextHeight().
    label.setFont(std::make_shared<Font>("Arial", 12, true));
    label.setAutoSize(true);
    label.setCaption("Edit mode");
    const int wide = label.Width();
    label.setCaption("Add");
    EXPECT_LT(label.Width(), wide);
    EXPECT_EQ(label.Height(), label.estimatedTextHeight());
}

TEST(CommandButton, ClickFromMouseKeysAndValue)
{
    // Five clicks come from the mouse, Space, typing a space, Return and setValue(true). Down and
    // a typed 'x' do not click. title() combines the name with the index 1.
    CommandButton button("EditBtn", 1);
    button.setCaption("&Add");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.userClick();
    EXPECT_TRUE(button.hasFocus());
    button.userKey(key::Space);
    button.userType(" ");
    button.userKey(key::Return);
    button.setValue(true);
    button.userKey(key::Down);
    button.userType("x");
    EXPECT_EQ(clicks, 5);
    EXPECT_EQ(button.mnemonic(), 'A');
    EXPECT_EQ(button.title(), "EditBtn(1)");
}

TEST(CommandButton, DisabledOrConsumedKeysDoNotClick)
{
    CommandButton button("Quit");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // Setting the code to 0 in KeyDown consumes Space. Once disabled, the button ignores both the
    // mouse and Return.
    button.onKeyDown = [](int& code, int) { code = 0; };
    button.userKey(key::Space);
    button.setEnabled(false);
    button.onKeyDown = nullptr;
    button.userClick();
    button.userKey(key::Return);
    EXPECT_EQ(clicks, 0);
}

TEST(CommandButton, GraphicalStyleAndPicture)
{
    CommandButton button("DeleteBtn", 0);
    button.setStyle(CommandButton::Graphical);
    button.setPicture("delete.png");
    EXPECT_EQ(button.Style(), CommandButton::Graphical);
    EXPECT_EQ(button.Picture(), "delete.png");
    try {
        // Style 2 is outside the accepted styles and raises 380.
        button.setStyle(2);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 380);
    }
}

TEST(CheckBox, ClickTogglesAndProgramSetsRaiseClick)
{
    CheckBox check("chkBrowsed");
    std::vector<int> seen;
    // Each Click records the new Value, where Grayed is 2. A program set raises Click only when
    // the value changes. A click from Grayed gives 0, not 1.
    check.onClick = [&] { seen.push_back(check.Value()); };
    check.userClick();           // 0 -> 1
    check.userKey(key::Space);   // 1 -> 0
    check.setValue(CheckBox::Grayed);
    check.setValue(CheckBox::Grayed); // unchanged: no Click
    check.userClick();           // grayed -> 0
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 2, 0}));
    try {
        // Only 0, 1 and 2 are accepted; 3 raises 380.
        check.setValue(3);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 380);
    }
}

TEST(PictureBox, ClicksWithoutFocus)
{
    PictureBox box("SelectPicture");
    box.setBorderStyle(0);
    int clicks = 0;
    box.onClick = [&] { ++clicks; };
    // A picture box raises Click without taking focus, and raises none while disabled.
    box.userClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(box.hasFocus());
    box.setEnabled(false);
    box.userClick();
    EXPECT_EQ(clicks, 1);
}

TEST(Widgets, ObserversHearStateChanges)
{
    CheckBox check("c");
    int notices = 0;
    // addObserver returns the token that removeObserver takes. setValue and setCaption each notify
    // once.
    const int token = check.addObserver([&](Widget&) { ++notices; });
    check.setValue(1);
    check.setCaption("x");
    EXPECT_EQ(notices, 2);
    check.removeObserver(token);
    check.setValue(0);
    EXPECT_EQ(notices, 2);
}

} // namespace
} // namespace qvkm
