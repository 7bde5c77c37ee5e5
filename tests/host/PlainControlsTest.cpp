/*
 * Checks that plain controls placed on a headless form behave as members of that form. The tests
 * cover finding controls by name and index, tab order and focus, key and click events reaching
 * form handlers, default captions, and which properties get saved. SmallForm builds a shown form
 * whose observer writes each event as "control.event args", so a test can compare the whole
 * transcript. widgetOf reaches the widget inside an Extender's object.
 */
#include "quorvex/host/PlainControls.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/TextBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvkm {
namespace {

template <class W>
W& widgetOf(Extender& e)
{
    // A reference dynamic_cast throws std::bad_cast when the object is not a PlainControl of W, so
    // asking for the wrong widget type fails loudly instead of returning garbage.
    return dynamic_cast<PlainControl<W>&>(e.object()).widget();
}

// A form with a label, two text boxes and a button, loaded as new controls and shown, with a
// transcript of every event the form receives.
struct SmallForm {
    HeadlessHost host;
    Form form;
    std::vector<std::string> events;
    Extender* label;
    Extender* name;
    Extender* city;
    Extender* ok;
    SmallForm()
    {
        label = &form.add(makePlainControl("Label"), "lblName");
        name = &form.add(makePlainControl("TextBox"), "txtName");
        city = &form.add(makePlainControl("TextBox"), "txtCity");
        ok = &form.add(makePlainControl("CommandButton"), "cmdOK");
        // Loading with no property bag makes each control a new one, which is why it takes its
        // name as caption or text (see NewControlsTakeTheirNameAsCaptionOrText).
        for (int i = 0; i < form.count(); ++i)
            form.loadControl(form.item(i), nullptr);
        // The observer is set after loading, so the transcript starts with what show() raises; in
        // the tab test that is txtName.GotFocus.
        form.setEventObserver([this](FormEvent& ev) {
            // For example, typing "a" into txtName records "txtName.KeyDown 65 0".
            std::string line = ev.control.Name() + "." + ev.name;
            for (const auto& a : ev.args)
                line += " " + a.toString();
            events.push_back(line);
        });
        form.show();
    }
};

// A form finds its controls by name and array index after every rename, re-index and removal,
// and a control placed without a tab index comes after all others, however many there are
// (thousands of labels are placed in steps that do not grow with their number).
TEST(PlainControls, TheFormFindsItsControlsAfterEveryChange)
{
    HeadlessHost host;
    Form form;
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i)
        form.add(makePlainControl("Label"), "Lbl", i);
    for (int i = 0; i < n; ++i)
        form.add(makePlainControl("Label"), "L" + std::to_string(i));
    ASSERT_EQ(form.count(), 2 * n);
    // The array was added first, so element 1234 sits at container position 1234, and L77 at
    // position n + 77.
    EXPECT_EQ(form.find("Lbl", 1234), &form.item(1234));
    EXPECT_EQ(form.find("L77"), &form.item(n + 77));
    // An array name needs an index and a plain name must not have one; a negative index finds
    // nothing.
    EXPECT_EQ(form.find("Lbl"), nullptr);
    EXPECT_EQ(form.find("L77", 0), nullptr);
    EXPECT_EQ(form.find("Lbl", -2), nullptr);
    // Each added control took the next tab index, so the last of the 40000 has 39999.
    EXPECT_EQ(form.item(2 * n - 1).TabIndex(), 2 * n - 1);
    // A name already used by a plain control, or a name and index pair already taken, raises
    // Error.
    EXPECT_THROW(form.add(makePlainControl("Label"), "L5"), Error);
    EXPECT_THROW(form.add(makePlainControl("Label"), "Lbl", 0), Error);

    Extender& e = form.item(n + 5);
    e.setName("Renamed");
    EXPECT_EQ(form.find("L5"), nullptr);
    EXPECT_EQ(form.find("Renamed"), &e);
    Extender& again = form.add(makePlainControl("Label"), "L5"); // the name is free again
    EXPECT_EQ(form.find("L5"), &again);
    // Giving the control an index turns it into an array element, so looking it up without an
    // index no longer finds it.
    e.setIndex(3);
    EXPECT_EQ(form.find("Renamed"), nullptr);
    EXPECT_EQ(form.find("Renamed", 3), &e);
    // Two controls a designer made share a name: the first in container order is found,
    // and the other once the first is gone.
    Extender& twin = form.item(n + 6);
    // twin (formerly L6) now has the same name and index as e; e is found because it comes first
    // in container order.
    twin.setName("Renamed");
    twin.setIndex(3);
    EXPECT_EQ(form.find("Renamed", 3), &e);
    EXPECT_EQ(form.find("L6"), nullptr);
    form.remove(e);
    EXPECT_EQ(form.find("Renamed", 3), &twin);

    // Tab indexes changed by hand: the next control still comes after the highest.
    for (int i = 0; i < form.count(); ++i)
        form.item(i).setTabIndex(i % 7);
    form.item(12).setTabIndex(40);
    EXPECT_EQ(form.add(makePlainControl("Label"), "Last").TabIndex(), 41);
    // With the control at 40 removed, "Last" at 41 is now the highest. The new control gets 42,
    // which shows the next index follows the highest one present.
    form.remove(form.item(12));
    EXPECT_EQ(form.add(makePlainControl("Label"), "AfterRemoval").TabIndex(), 42);
}

TEST(PlainControls, KnowsTheFourKinds)
{
    // These four are the kinds makePlainControl accepts; kind() gives back the exact string it was
    // made from.
    for (const char* kind : {"CommandButton", "Label", "TextBox", "CheckBox"}) {
        EXPECT_TRUE(isPlainControlKind(kind));
        auto c = makePlainControl(kind);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind(), kind);
    }
    // An unknown kind is reported as false and produces a null pointer, not an Error.
    EXPECT_FALSE(isPlainControlKind("Table"));
    EXPECT_EQ(makePlainControl("ListBox"), nullptr);
}

TEST(PlainControls, TabMovesTheFocusInTabOrderSkippingTheLabel)
{
    SmallForm f;
    // show() focuses txtName rather than the label, because a label is never a tab stop.
    EXPECT_EQ(&f.form.ActiveControl(), f.name);
    f.form.userKey(key::Tab);
    EXPECT_EQ(&f.form.ActiveControl(), f.city);
    f.form.userKey(key::Tab);
    EXPECT_EQ(&f.form.ActiveControl(), f.ok);
    f.form.userKey(key::Tab); // wraps round past the label
    EXPECT_EQ(&f.form.ActiveControl(), f.name);
    // Shift+Tab moves backward, wrapping from the first tab stop to the last.
    f.form.userKey(key::Tab, key::ShiftMask);
    EXPECT_EQ(&f.form.ActiveControl(), f.ok);
    // Every focus move raises LostFocus on the old control before GotFocus on the new one.
    EXPECT_EQ(f.events, (std::vector<std::string>{"txtName.GotFocus", "txtName.LostFocus", "txtCity.GotFocus",
                                                  "txtCity.LostFocus", "cmdOK.GotFocus", "cmdOK.LostFocus",
                                                  "txtName.GotFocus", "txtName.LostFocus", "cmdOK.GotFocus"}));
}

TEST(PlainControls, TypingRaisesKeyEventsAndChangeToTheForm)
{
    SmallForm f;
    // A new text box holds its own name as text, so it is cleared first to make the typed result
    // exact.
    widgetOf<TextBox>(*f.name).setText("");
    f.events.clear();
    f.form.userType("a");
    // KeyDown and KeyUp carry the key code 65 with shift 0, KeyPress carries the character 97, and
    // Change comes between KeyPress and KeyUp.
    EXPECT_EQ(f.events, (std::vector<std::string>{"txtName.KeyDown 65 0", "txtName.KeyPress 97",
                                                  "txtName.Change", "txtName.KeyUp 65 0"}));
    EXPECT_EQ(widgetOf<TextBox>(*f.name).Text(), "a");
}

TEST(PlainControls, FormHandlersConsumeKeysByReference)
{
    SmallForm f;
    TextBox& box = widgetOf<TextBox>(*f.name);
    box.setText("");
    // The handler changes args[0] through the reference, and setting it to 0 stops the 'x' from
    // being inserted.
    f.form.on("txtName", "KeyPress", [](FormEvent& ev) {
        if (ev.args[0].toInt32() == 'x')
            ev.args[0] = Variant(0);
    });
    // The replacement for the key code is a 16-bit Variant.
    f.form.on("txtName", "KeyDown", [](FormEvent& ev) {
        if (ev.args[0].toInt32() == key::Return)
            ev.args[0] = Variant(static_cast<std::int16_t>(0));
    });
    // In a multi-line box Return would add a line break, so the result shows that the KeyDown
    // handler consumed it.
    box.setMultiLine(true);
    f.form.userType("axb");
    f.form.userKey(key::Return);
    EXPECT_EQ(box.Text(), "ab");
}

TEST(PlainControls, ButtonClickAndFocusReachTheForm)
{
    SmallForm f;
    int clicks = 0;
    f.form.on("cmdOK", "Click", [&](FormEvent&) { ++clicks; });
    // A mouse click gives the button focus, so the Space that follows is a second click.
    widgetOf<CommandButton>(*f.ok).userClick();
    EXPECT_EQ(&f.form.ActiveControl(), f.ok);
    f.form.userKey(key::Space);
    EXPECT_EQ(clicks, 2);
}

TEST(PlainControls, NewControlsTakeTheirNameAsCaptionOrText)
{
    SmallForm f;
    // Each control was loaded without a bag, so its caption or text is its control name.
    EXPECT_EQ(widgetOf<Label>(*f.label).Caption(), "lblName");
    EXPECT_EQ(widgetOf<TextBox>(*f.city).Text(), "txtCity");
    EXPECT_EQ(widgetOf<CommandButton>(*f.ok).Caption(), "cmdOK");
}

TEST(PlainControls, PropertiesRoundTripAndDefaultsAreNotStored)
{
    HeadlessHost host;
    Form form;
    Extender& check = form.add(makePlainControl("CheckBox"), "chkBrowsed");
    Extender& text = form.add(makePlainControl("TextBox"), "txtLen");
    PropertyBag restored;
    restored.WriteProperty("Caption", "Browsed");
    restored.WriteProperty("Value", 1);
    form.loadControl(check, &restored);
    // The text box is loaded as new (text "txtLen") and then cleared, so every property it has is
    // at its default.
    form.loadControl(text, nullptr);
    widgetOf<TextBox>(text).setText("");
    EXPECT_EQ(widgetOf<CheckBox>(check).Caption(), "Browsed");
    EXPECT_EQ(widgetOf<CheckBox>(check).Value(), 1);

    auto bags = form.saveProperties();
    ASSERT_EQ(bags.size(), 2u);
    EXPECT_EQ(bags[0].ReadProperty("Caption").toString(), "Browsed");
    EXPECT_EQ(bags[0].ReadProperty("Value").toInt32(), 1);
    // Properties at their default values are left out, so the text box's bag is empty.
    EXPECT_TRUE(bags[1].empty());
    widgetOf<CheckBox>(check).setValue(0);
    // Value 0 is the check box default, so it drops out of the saved bag.
    EXPECT_FALSE(form.saveProperties()[0].contains("Value"));
}

} // namespace
} // namespace qvkm
