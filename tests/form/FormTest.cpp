/*
 * Tests the Form's focus handling, tab order, event routing, unload and name rules on a
 * HeadlessHost. Each test adds controls through FormFixture::button, which wraps a CommandButton
 * as a plain control and loads it, or adds a TwoBoxes control that registers two text boxes of its
 * own. The form has to be shown before ActiveControl answers and before keys move the focus. Focus
 * then steps by TabIndex from control to control, and by the order of addWidget inside one
 * control.
 */
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/TextBox.h"

#include <gtest/gtest.h>

using namespace qvkm;

namespace {

// A control with two widgets of its own, to check tab order inside a control.
class TwoBoxes : public Control {
public:
    TwoBoxes() : Control("TwoBoxes"), first("First"), second("Second")
    {
        // The order of the addWidget calls is the tab order inside the control, so Tab visits
        // First before Second.
        addWidget(first);
        addWidget(second);
    }
    // The flag lets the unload test see that Form::unload reached this control's Terminate.
    void Terminate() override { terminated = true; }
    TextBox first;
    TextBox second;
    bool terminated = false;
};

class FormFixture : public ::testing::Test {
protected:
    // The default index of -1 adds the control with no array index; tabIndex sets its place in the
    // Tab order.
    Extender& button(const std::string& name, int tabIndex, int index = -1)
    {
        Extender& e = form.add(std::make_unique<PlainControl<CommandButton>>("CommandButton"), name, index, tabIndex);
        form.loadControl(e, nullptr);
        return e;
    }
    // Takes the first widget of the control's object, which for a CommandButton is the one widget
    // there is.
    Widget& widgetOf(Extender& e) { return *e.object().widgets().front(); }

    HeadlessHost host;
    Form form;
};

TEST_F(FormFixture, ActiveControlFailsWith91UntilTheFormIsActive)
{
    Extender& b = button("B", 0);
    try {
        (void)form.ActiveControl();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 91);
    }
    form.show();
    EXPECT_EQ(&form.ActiveControl(), &b);
}

TEST_F(FormFixture, TabFollowsTabIndexThenEachControlsOwnOrder)
{
    Extender& c = button("C", 2);
    auto boxes = std::make_unique<TwoBoxes>();
    TwoBoxes& tb = *boxes;
    Extender& t = form.add(std::move(boxes), "Boxes", -1, 1);
    Extender& a = button("A", 0);
    form.show();
    EXPECT_EQ(&form.ActiveControl(), &a); // the lowest TabIndex, not the first placed

    std::vector<std::string> visited;
    // Starting from A (TabIndex 0), four Tabs visit Boxes (TabIndex 1) through First and Second,
    // then C (TabIndex 2), then wrap to A. Both buttons' widgets are named "CommandButton", so the
    // recorded names cannot tell C from A, and the wrap is checked on the next line.
    for (int i = 0; i < 4; ++i) {
        form.userKey(key::Tab);
        visited.push_back(form.focusedWidget()->name());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"First", "Second", "CommandButton", "CommandButton"}));
    EXPECT_EQ(&form.ActiveControl(), &a); // wrapped round
    // Shift+Tab from A, the lowest TabIndex, wraps backwards to C, the highest.
    form.SendKeys("+{Tab}");
    EXPECT_EQ(&form.ActiveControl(), &c);

    // A disabled control is skipped; disabling the focused one moves the focus on.
    t.setEnabled(false);
    // The focus is on C, so Tab wraps forward to A. First must stay without focus now that its
    // control is disabled.
    form.SendKeys("{Tab}");
    EXPECT_EQ(&form.ActiveControl(), &a);
    EXPECT_FALSE(tb.first.hasFocus());
}

TEST_F(FormFixture, FocusEventsComeInOrderAndAHandlerMayMoveTheFocus)
{
    Extender& a = button("A", 0);
    Extender& b = button("B", 1);
    std::vector<std::string> log;
    widgetOf(a).onLostFocus = [&] { log.push_back("A.Lost"); };
    widgetOf(a).onGotFocus = [&] { log.push_back("A.Got"); };
    widgetOf(b).onGotFocus = [&] { log.push_back("B.Got"); };
    form.show();
    // show gives A the focus and logs A.Got; moving to B logs A's LostFocus before B's GotFocus.
    widgetOf(b).SetFocus();
    EXPECT_EQ(log, (std::vector<std::string>{"A.Got", "A.Lost", "B.Got"}));

    // B refuses to let go: its LostFocus sends the focus back.
    widgetOf(b).onLostFocus = [&] { widgetOf(b).SetFocus(); };
    // Giving A the focus fires B's LostFocus, whose handler takes the focus back, so B ends up
    // focused and A does not.
    widgetOf(a).SetFocus();
    EXPECT_EQ(&form.ActiveControl(), &b);
    EXPECT_TRUE(widgetOf(b).hasFocus());
    EXPECT_FALSE(widgetOf(a).hasFocus());
}

TEST_F(FormFixture, EventHandlersChangeByReferenceArguments)
{
    Extender& a = button("Bar", 0, 3);
    std::vector<std::string> seen;
    // The handler is found by control name. e.control.Index() gives 3, the array index passed at
    // 286, and writing e.args[0] changes the caller's vector.
    form.on("Bar", "ValidSave", [&](FormEvent& e) {
        seen.push_back(e.control.Name() + "(" + std::to_string(e.control.Index()) + ")");
        e.args[0] = Variant(false);
    });
    // The log expects the observer to run after the named handler for the same event.
    form.setEventObserver([&](FormEvent& e) { seen.push_back("observed " + e.name); });
    std::vector<Variant> args{Variant(true)};
    a.object().RaiseEvent("ValidSave", args);
    EXPECT_FALSE(args[0].toBool());
    EXPECT_EQ(seen, (std::vector<std::string>{"Bar(3)", "observed ValidSave"}));
}

TEST_F(FormFixture, UnloadTerminatesEveryControlAndEndsInput)
{
    auto boxes = std::make_unique<TwoBoxes>();
    TwoBoxes& tb = *boxes;
    form.add(std::move(boxes), "Boxes");
    form.show();
    // After unload, typed text is ignored, so the box's Text stays empty.
    form.unload();
    EXPECT_TRUE(tb.terminated);
    EXPECT_FALSE(form.isActive());
    tb.first.userType("x");
    EXPECT_EQ(tb.first.Text(), "");
}

TEST_F(FormFixture, NamesAreUniquePerIndex)
{
    // Names are unique per name and index pair: B(0) and B(1) are accepted, and a second B(1)
    // throws. find("B") without an index finds nothing, because every B has one.
    button("B", 0, 0);
    button("B", 1, 1);
    EXPECT_THROW(button("B", 2, 1), Error);
    EXPECT_NE(form.find("B", 1), nullptr);
    EXPECT_EQ(form.find("B"), nullptr);
}

} // namespace
