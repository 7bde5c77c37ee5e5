// Access keys and Tab order of a page-like list of widgets, as the page views use them.
#include "quorvex/host/AccessKeys.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/TextBox.h"

#include <gtest/gtest.h>

using namespace qvkm;

namespace {

class PageKeys : public ::testing::Test {
protected:
    PageKeys()
    {
        recall.setCaption("&Recall");
        erase.setCaption("E&rase");
        name.setCaption("&Name");
        apply.setCaption("&Apply");
        recall.onClick = [this] { clicks.push_back("Recall"); };
        erase.onClick = [this] { clicks.push_back("Erase"); };
        apply.onClick = [this] { clicks.push_back("Apply"); };
    }
    bool press(int letter)
    {
        return AccessKeys::press(
            order, focused, letter,
            [this](Widget& label) -> Widget* {
                auto it = std::find(order.begin(), order.end(), &label);
                for (++it; it != order.end(); ++it)
                    if ((*it)->TabStop() && (*it)->canReceiveFocus())
                        return *it;
                return nullptr;
            },
            [this](Widget& w) { focused = &w; });
    }

    HeadlessHost host;
    CommandButton recall{"Recall"}, erase{"Erase"}, apply{"Apply"};
    Label name{"lblName"};
    TextBox text{"txtName"};
    std::vector<Widget*> order{&recall, &erase, &name, &text, &apply};
    Widget* focused = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(PageKeys, ASharedLetterMovesTheFocusAndAnOwnLetterClicks)
{
    EXPECT_TRUE(press('R'));
    EXPECT_EQ(focused, &recall);
    EXPECT_TRUE(press('r'));
    EXPECT_EQ(focused, &erase);
    EXPECT_TRUE(press('R'));
    EXPECT_EQ(focused, &recall);
    EXPECT_TRUE(clicks.empty());

    // Once one of them is hidden the letter is its own again: it clicks.
    recall.setVisible(false);
    EXPECT_TRUE(press('R'));
    EXPECT_EQ(clicks, std::vector<std::string>{"Erase"});

    EXPECT_TRUE(press('N')); // a label gives the focus to what follows it
    EXPECT_EQ(focused, &text);
    EXPECT_TRUE(press('A'));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Erase", "Apply"}));
    EXPECT_FALSE(press('Z'));
}

TEST_F(PageKeys, TabSkipsWhatCannotTakeTheFocusAndWraps)
{
    erase.setEnabled(false);
    EXPECT_EQ(AccessKeys::nextInOrder(order, &recall, false), &text); // erase disabled, label no tab stop
    EXPECT_EQ(AccessKeys::nextInOrder(order, &apply, false), &recall);
    EXPECT_EQ(AccessKeys::nextInOrder(order, &recall, true), &apply);
}

} // namespace
