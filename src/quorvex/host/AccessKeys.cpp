/*
 * Handles access keys and Tab moves over a flat list of widgets. press finds the first visible or
 * clickable widget with the letter. It then either clicks it, moves the focus to what follows a
 * label, or, when buttons share the letter, cycles the focus among them. pressOnForm builds that
 * list from a form's visible controls and supplies the label rule from tab indices. nextInOrder
 * moves the focus for Tab and Shift+Tab, wrapping at either end.
 */
#include "quorvex/host/AccessKeys.h"

#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/Widget.h"

#include <algorithm>
#include <string>

namespace qvkm {

namespace {
// Only buttons and check boxes are clicked by a key; a label only passes the focus on.
bool clickable(const Widget& w)
{
    const std::string kind = w.kind();
    return kind == "CommandButton" || kind == "CheckBox";
}
} // namespace

int AccessKeys::letterOf(const Widget& w)
{
    const std::string kind = w.kind();
    // The kind string decides the type, so the static_cast matches the class that reports that
    // kind.
    if (kind == "CommandButton")
        return static_cast<const CommandButton&>(w).mnemonic();
    if (kind == "CheckBox")
        return static_cast<const CheckBox&>(w).mnemonic();
    if (kind == "Label")
        return static_cast<const Label&>(w).mnemonic();
    return 0;
}

bool AccessKeys::press(const std::vector<Widget*>& order, const Widget* focused, int letter,
                       const std::function<Widget*(Widget& label)>& afterLabel,
                       const std::function<void(Widget&)>& focus)
{
    // The letter is folded to upper case to match letterOf: 'b' (98) becomes 'B' (66).
    if (letter >= 'a' && letter <= 'z')
        letter -= 'a' - 'A';
    // Without this, every widget without a mnemonic (letterOf gives 0) would match.
    if (letter == 0)
        return false;
    // The buttons and check boxes that would take the key, in order.
    std::vector<Widget*> sharing;
    Widget* first = nullptr;
    for (Widget* w : order) {
        if (letterOf(*w) != letter)
            continue;
        // A clickable widget must accept user input both to count and to share the letter; a label
        // only has to be visible. The first widget to qualify, of either kind, decides what the
        // key does.
        if (clickable(*w)) {
            if (!w->userInputAllowed())
                continue;
            sharing.push_back(w);
        } else if (!w->Visible()) {
            continue;
        }
        if (!first)
            first = w;
    }
    if (!first)
        return false;
    // The key counts as used even when afterLabel finds no target.
    if (!clickable(*first)) {
        if (Widget* target = afterLabel(*first))
            focus(*target);
        return true;
    }
    // sharing holds first too, so a size of 1 means the letter is not shared.
    if (sharing.size() == 1) {
        first->userClick();
        return true;
    }
    // Shared letter: the focus goes to the next of them after the focused one, no click.
    auto at = std::find(sharing.begin(), sharing.end(), focused);
    // With sharing A, B, C: if B is focused the focus goes to C; if C is focused, or the focus is
    // elsewhere, it goes to A.
    Widget* next = at == sharing.end() || at + 1 == sharing.end() ? sharing.front() : *(at + 1);
    // When the next one cannot take the focus, nothing moves, but the key still counts as used.
    if (next->canReceiveFocus())
        focus(*next);
    return true;
}

bool AccessKeys::pressOnForm(Form& form, int letter)
{
    std::vector<Widget*> order;
    for (int i = 0; i < form.count(); ++i) {
        Extender& e = form.item(i);
        // A control's widgets are listed only while its extender is visible, in container order
        // and then in each control's own order.
        for (Widget* w : e.object().widgets())
            if (e.Visible())
                order.push_back(w);
    }
    const auto afterLabel = [&form](Widget& label) -> Widget* {
        // A label without an owner counts as tab index -1, so any control with a tab index of 0 or
        // more can follow it.
        const int after = label.owner() ? label.owner()->extender().TabIndex() : -1;
        Widget* target = nullptr;
        int best = 0;
        for (Widget* t : form.tabOrder()) {
            const int ti = t->owner()->extender().TabIndex();
            // Picks the smallest tab index above the label's: a label at 2 with candidates at 5, 3
            // and 7 gives the one at 3.
            if (ti > after && t->canReceiveFocus() && (!target || ti < best)) {
                target = t;
                best = ti;
            }
        }
        return target;
    };
    return press(order, form.focusedWidget(), letter, afterLabel, [&form](Widget& w) { form.focusWidget(w); });
}

Widget* AccessKeys::nextInOrder(const std::vector<Widget*>& order, const Widget* focused, bool backwards)
{
    const auto n = static_cast<long>(order.size());
    if (n == 0)
        return nullptr;
    long start = -1;
    if (focused) {
        const auto it = std::find(order.begin(), order.end(), focused);
        if (it != order.end())
            start = it - order.begin();
    }
    // With no focused widget in the list, the first step lands on index 0 going forward (start
    // n-1) and on the last index going backward (start 0).
    if (start < 0)
        start = backwards ? 0 : n - 1;
    // At most n steps, with the focused widget itself tried last (k = n), so a lone focusable
    // widget gets the focus back.
    for (long k = 1; k <= n; ++k) {
        // The double modulo keeps the index positive: with n 4, start 0 and going backward, k 1
        // gives (-1 % 4 + 4) % 4 = 3.
        const long i = ((backwards ? start - k : start + k) % n + n) % n;
        Widget* w = order[static_cast<std::size_t>(i)];
        if (w->TabStop() && w->canReceiveFocus()) {
            // Here the widget takes the focus itself; no focus callback is used as in press.
            w->SetFocus();
            return w;
        }
    }
    return nullptr;
}

} // namespace qvkm
