/*
 * Checks ScrollBar range validation, when Change and Scroll fire, stepping by small and large
 * changes, focus, and a Change handler that sets the value again. The Bar fixture gives a range of
 * 0 to 100 with steps of 1 and 10, and records each event with the value it saw.
 */
#include "quorvex/host/ScrollBar.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"
#include "host/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvkm {
namespace {

struct Bar {
    ScrollBar bar{"S_Position"};
    std::vector<std::string> events;
    Bar()
    {
        bar.setMax(100);
        bar.setSmallChange(1);
        bar.setLargeChange(10);
        bar.onChange = [this] { events.push_back("Change " + std::to_string(bar.Value())); };
        bar.onScroll = [this] { events.push_back("Scroll " + std::to_string(bar.Value())); };
    }
};

using qvkm::testing::errorOf;

// The limits are the 16-bit range -32768 to 32767, and LargeChange must be positive. A rejected
// setter raises 380 and leaves Value, Max and LargeChange as they were.
TEST(ScrollBar, OutOfRangeValuesAreError380)
{
    Bar t;
    t.bar.setValue(40);
    EXPECT_EQ(errorOf([&] { t.bar.setValue(101); }), 380);
    EXPECT_EQ(errorOf([&] { t.bar.setValue(-1); }), 380);
    EXPECT_EQ(errorOf([&] { t.bar.setMax(32768); }), 380);
    EXPECT_EQ(errorOf([&] { t.bar.setMin(-32769); }), 380);
    EXPECT_EQ(errorOf([&] { t.bar.setLargeChange(0); }), 380);
    EXPECT_EQ(errorOf([&] { t.bar.setSmallChange(32768); }), 380);
    EXPECT_EQ(t.bar.Value(), 40);
    EXPECT_EQ(t.bar.Max(), 100);
    EXPECT_EQ(t.bar.LargeChange(), 10);
    t.bar.setMax(32767);
    t.bar.setValue(32767);
    EXPECT_EQ(t.bar.Value(), 32767);
}

TEST(ScrollBar, ProgramChangesRaiseChangeOnlyWhenTheValueMoves)
{
    Bar t;
    t.bar.setValue(5);
    // Setting the value it already holds raises nothing.
    t.bar.setValue(5);
    t.bar.setMax(3); // the range shrinks past the value: it moves to the new end
    EXPECT_EQ(t.events, (std::vector<std::string>{"Change 5", "Change 3"}));
}

TEST(ScrollBar, DraggingRaisesScrollThenChangeAndClampsToTheRange)
{
    Bar t;
    // Dragging to 500 clamps to Max 100. The later drag to 100 does not move the value, so it
    // raises neither event. Each real move raises Scroll before Change.
    t.bar.userScrollTo(60);
    t.bar.userScrollTo(500);
    t.bar.userScrollTo(100);
    EXPECT_EQ(t.events, (std::vector<std::string>{"Scroll 60", "Change 60", "Scroll 100", "Change 100"}));
}

TEST(ScrollBar, ArrowsAndTrackStepAndStopAtTheEnds)
{
    Bar t;
    // Values go 0, 1, 11, 10, 0.
    t.bar.userLineDown();
    t.bar.userPageDown();
    t.bar.userLineUp();
    t.bar.userPageUp(); // from 10 down to 0
    t.bar.userPageUp(); // at Min: nothing
    t.bar.setValue(95);
    // From 95, PageDown clamps to 100. Down at Max and Home then give only one more Change, to 0.
    t.events.clear();
    t.bar.userPageDown();
    t.bar.userKey(key::Down);
    t.bar.userKey(key::Home);
    EXPECT_EQ(t.events, (std::vector<std::string>{"Change 100", "Change 0"}));
}

TEST(ScrollBar, TakesTheFocusOnlyAsATabStop)
{
    Bar t;
    // An arrow click still steps the value while TabStop is off (two clicks leave 2); only the
    // focus depends on TabStop.
    t.bar.setTabStop(false);
    t.bar.userLineDown();
    EXPECT_FALSE(t.bar.hasFocus());
    t.bar.setTabStop(true);
    t.bar.userLineDown();
    EXPECT_TRUE(t.bar.hasFocus());
    EXPECT_EQ(t.bar.Value(), 2);
}

TEST(ScrollBar, ChangeHandlerSettingTheValueReenters)
{
    Bar t;
    // Setting the value inside Change raises a nested Change at once, and no second Scroll.
    t.bar.onChange = [&t] {
        t.events.push_back("Change " + std::to_string(t.bar.Value()));
        if (t.bar.Value() == 50)
            t.bar.setValue(49);
    };
    t.bar.userScrollTo(50);
    EXPECT_EQ(t.events, (std::vector<std::string>{"Scroll 50", "Change 50", "Change 49"}));
    EXPECT_EQ(t.bar.Value(), 49);
}

} // namespace
} // namespace qvkm
