/*
 * Keeps the form's controls in container order as owned extenders, with a multimap keyed by name
 * and array index beside the list for lookups; add, remove, the destructor and the extenders'
 * setters keep the two in step. The focus is a single widget pointer that focusWidget moves,
 * sending LostFocus before GotFocus and stopping if a LostFocus handler sends the focus elsewhere.
 * Tab order is built afresh from the controls' and widgets' TabIndex values whenever it is needed.
 * Keys from the user or from SendKeys pass through userKey and userType, and controls' events
 * reach the handlers registered under control and event name, then the observer.
 */
#include "quorvex/host/Form.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/AccessKeys.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/ControlName.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/Widget.h"

#include <algorithm>
#include <map>

namespace qvkm {

int ParentControls::Count() const { return form_.count(); }
Extender& ParentControls::Item(int i) const { return form_.item(i); }

Form::Form() : controls_(*this) {}

Form::~Form()
{
    // Cleared before any control goes, so the form keeps no pointer into widgets that are being
    // destroyed.
    focused_ = nullptr;
    // Controls go in reverse order of placement, as the container destroys them.
    while (!extenders_.empty()) {
        // Each extender leaves byKey_ before it is destroyed, so the index never holds a pointer
        // to a destroyed extender.
        unindex(*extenders_.back());
        extenders_.pop_back();
    }
}

// Example: "Text1" at index 2 gives "2:Text1"; the same name outside an array gives "-1:Text1".
std::string Form::keyOf(const std::string& name, int index) { return std::to_string(index) + ':' + name; }

// Removes only the entry that points to e, so another control with the same key stays findable. It
// must run while e still has the name and index it was indexed under, which is why setName and
// setIndex call it before changing them.
void Form::unindex(const Extender& e)
{
    auto [b, end] = byKey_.equal_range(keyOf(e.Name(), e.isArrayMember() ? e.Index() : -1));
    for (; b != end; ++b)
        if (b->second == &e) {
            byKey_.erase(b);
            return;
        }
}

void Form::index(Extender& e)
{
    // Only a control on the form: add indexes a new one once it is placed.
    if (std::any_of(extenders_.rbegin(), extenders_.rend(), [&](const auto& x) { return x.get() == &e; }))
        byKey_.emplace(keyOf(e.Name(), e.isArrayMember() ? e.Index() : -1), &e);
}

// Rejects a null control and a (name, index) pair already in use; the tab end is rescanned only
// when a removal or a TabIndex change has made it unknown.
Extender& Form::add(std::unique_ptr<Control> control, const std::string& name, int index, int tabIndex)
{
    if (!control)
        raise(err::ObjectNotSet);
    if (find(name, index))
        raise(err::InvalidProcedureCall, "A control named " + ControlTitle(name, index) + " is already on the form");
    Control& c = *control;
    auto e = std::make_unique<Extender>(*this, std::move(control), name, index);
    // Example: controls with TabIndex 0 and 4 give tabEnd_ 5, so a new control added with tabIndex
    // -1 gets 5.
    if (!tabEndKnown_) {
        tabEnd_ = 0;
        for (const auto& x : extenders_)
            tabEnd_ = std::max(tabEnd_, x->TabIndex() + 1);
    }
    if (tabIndex < 0)
        tabIndex = tabEnd_;
    e->setTabIndex(tabIndex);
    tabEnd_ = std::max(tabEnd_, tabIndex + 1);
    // setTabIndex above calls tabIndexChanged, which clears this flag; it is set again because
    // tabEnd_ was just brought up to date.
    tabEndKnown_ = true;
    // attach runs before the extender is in extenders_, so an index call it might cause is
    // ignored; the key is added explicitly once the extender is placed.
    c.attach(*e);
    extenders_.push_back(std::move(e));
    // The reference stays valid after later additions, since growing the vector moves only the
    // unique_ptr, not the Extender.
    Extender& placed = *extenders_.back();
    byKey_.emplace(keyOf(placed.Name(), placed.isArrayMember() ? placed.Index() : -1), &placed);
    return placed;
}

void Form::loadControl(Extender& e, PropertyBag* bag)
{
    Control& c = e.object();
    c.Initialize();
    if (bag)
        c.ReadProperties(*bag);
    else
        c.InitProperties();
}

// Terminate and LostFocus run while the control is still on the form, so their handlers still find
// it there.
void Form::remove(Extender& e)
{
    const auto it = std::find_if(extenders_.begin(), extenders_.end(), [&](const auto& x) { return x.get() == &e; });
    if (it == extenders_.end())
        raise(err::InvalidProcedureCall, "The control " + e.Name() + " is not on this form");
    Control& c = e.object();
    c.Terminate();
    // focused_ is cleared before LostFocus runs, so a handler that reads focusedWidget sees no
    // focus on the departing control.
    if (focused_ && focused_->owner() == &c) {
        Widget* lost = focused_;
        focused_ = nullptr;
        if (lost->hasFocus())
            lost->notifyLostFocus();
    }
    // Terminate or LostFocus handlers may have changed the list; find the control again.
    const auto at = std::find_if(extenders_.begin(), extenders_.end(), [&](const auto& x) { return x.get() == &e; });
    if (at == extenders_.end())
        return;
    // Out of the list before it is destroyed, so that the widgets going away see a consistent
    // form.
    unindex(e);
    // The removed control may have held the largest TabIndex, so add must rescan.
    tabEndKnown_ = false;
    // Moved out and erased before reset, so the control is destroyed with e already gone from
    // extenders_.
    std::unique_ptr<Extender> doomed = std::move(*at);
    extenders_.erase(at);
    doomed.reset();
}

Extender& Form::item(int i) const
{
    if (i < 0 || i >= count())
        raise(err::SubscriptOutOfRange);
    return *extenders_[static_cast<std::size_t>(i)];
}

// The key lookup settles the usual case of no match or one match; only duplicate keys fall back to
// a scan in container order.
Extender* Form::find(const std::string& name, int index) const
{
    const auto [b, end] = byKey_.equal_range(keyOf(name, index));
    if (b == end)
        return nullptr;
    if (std::next(b) == end)
        return b->second;
    // A designer may have given two controls the same name: the first in container order.
    for (const auto& e : extenders_)
        if (e->Name() == name && (e->isArrayMember() ? e->Index() : -1) == index)
            return e.get();
    return nullptr;
}

// A second call does nothing; every control's Resize finishes before any control's Show.
void Form::show()
{
    if (shown_)
        return;
    shown_ = true;
    // Controls may be added by a Show handler in theory; walk by index.
    for (int i = 0; i < count(); ++i)
        item(i).object().Resize();
    for (int i = 0; i < count(); ++i)
        item(i).object().Show();
    activate();
    // If a Show handler already gave some widget the focus, it stays there.
    if (!focused_) {
        for (Widget* w : tabOrder())
            if (w->canReceiveFocus()) {
                focusWidget(*w);
                break;
            }
    }
}

void Form::activate() { active_ = true; }

// Only the first call acts. The focus is dropped without a LostFocus, and the controls stay owned
// by the form until it is destroyed.
void Form::unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    active_ = false;
    focused_ = nullptr;
    for (int i = 0; i < count(); ++i)
        item(i).object().Terminate();
}

bool Form::holdsUnsavedWork() const
{
    for (const auto& e : extenders_)
        if (e->object().holdsUnsavedWork())
            return true;
    return false;
}

// One bag per control in container order, so bags[i] belongs to item(i) while the form is
// unchanged.
std::vector<PropertyBag> Form::saveProperties()
{
    std::vector<PropertyBag> bags;
    bags.reserve(extenders_.size());
    for (const auto& e : extenders_) {
        bags.emplace_back();
        e->object().WriteProperties(bags.back());
    }
    return bags;
}

Extender& Form::ActiveControl() const
{
    if (!isActive() || !focused_ || !focused_->owner())
        raise(err::ObjectNotSet, "The form is not active or no control has the focus");
    return focused_->owner()->extender();
}

// Example: A has the focus and B is asked for; focused_ becomes B first, then A gets LostFocus,
// and if A's handler calls focusWidget(C), focused_ is C and B gets no GotFocus. A call for the
// widget that already has the focus does nothing.
void Form::focusWidget(Widget& w)
{
    if (focused_ == &w && w.hasFocus())
        return;
    Widget* old = focused_;
    focused_ = &w;
    if (old && old != &w && old->hasFocus()) {
        old->notifyLostFocus();
        if (focused_ != &w) // the LostFocus handler sent the focus elsewhere
            return;
    }
    // GotFocus goes only to a widget not already reporting the focus, so it is not sent twice.
    if (!w.hasFocus())
        w.notifyGotFocus();
}

// Ties in TabIndex keep container order, thanks to the stable sorts. Widgets that are hidden or
// disabled are still listed, so callers check canReceiveFocus before focusing one.
std::vector<Widget*> Form::tabOrder() const
{
    std::vector<Extender*> order;
    for (const auto& e : extenders_)
        order.push_back(e.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const Extender* a, const Extender* b) { return a->TabIndex() < b->TabIndex(); });
    std::vector<Widget*> result;
    for (Extender* e : order) {
        std::vector<Widget*> ws;
        for (Widget* w : e->object().widgets())
            if (w->focusable() && w->TabStop())
                ws.push_back(w);
        std::stable_sort(ws.begin(), ws.end(),
                         [](const Widget* a, const Widget* b) { return a->TabIndex() < b->TabIndex(); });
        result.insert(result.end(), ws.begin(), ws.end());
    }
    return result;
}

// When nothing is focused, or the focused widget is not in the order, start is placed so that the
// first step lands on the first widget forward or the last one backward. The loop can come back
// round to the focused widget itself, and focusing it again changes nothing.
void Form::focusNext(bool backwards)
{
    const auto order = tabOrder();
    if (order.empty())
        return;
    const auto n = static_cast<long>(order.size());
    long start = -1;
    if (focused_) {
        auto it = std::find(order.begin(), order.end(), focused_);
        if (it != order.end())
            start = it - order.begin();
    }
    if (start < 0)
        start = backwards ? 0 : n - 1;
    for (long k = 1; k <= n; ++k) {
        // The double modulo keeps i within 0 to n-1 for negative steps: n = 4, start 0, backwards,
        // k = 1 gives ((-1 % 4) + 4) % 4 = 3.
        const long i = ((backwards ? start - k : start + k) % n + n) % n;
        Widget* w = order[static_cast<std::size_t>(i)];
        if (w->canReceiveFocus()) {
            focusWidget(*w);
            return;
        }
    }
}

void Form::userKey(int keyCode, int shift)
{
    // After unload every key is dropped.
    if (unloaded_)
        return;
    if (keyCode == key::Tab) {
        // Shift reverses the direction; other modifiers do not change what Tab does.
        focusNext((shift & key::ShiftMask) != 0);
        return;
    }
    // Alt+letter: an access key of the form before the focused widget sees the key.
    if ((shift & key::AltMask) && ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9')) &&
        AccessKeys::pressOnForm(*this, keyCode))
        return;
    // A key not taken by Tab or an access key goes only to the focused widget; with no focus it is
    // dropped.
    if (focused_)
        focused_->userKey(keyCode, shift);
}

void Form::userType(const std::string& text)
{
    if (focused_ && !unloaded_)
        focused_->userType(text);
}

namespace {
// Returns 0 for an unknown name, which SendKeys turns into error 5. Matching ignores ASCII case;
// F1 to F16 map to consecutive codes from key::F1, so "f12" gives key::F1 + 11, while "F0" and
// "F17" give 0.
int keyByName(const std::string& name)
{
    static const std::map<std::string, int> names = {
        {"TAB", key::Tab},       {"ENTER", key::Return},  {"ESC", key::Escape},
        {"ESCAPE", key::Escape}, {"DOWN", key::Down},     {"UP", key::Up},
        {"LEFT", key::Left},     {"RIGHT", key::Right},   {"HOME", key::Home},
        {"END", key::End},       {"PGUP", key::PageUp},   {"PGDN", key::PageDown},
        {"DEL", key::Delete},    {"DELETE", key::Delete}, {"BS", key::Back},
        {"BACKSPACE", key::Back}, {"INSERT", key::Insert}, {"INS", key::Insert},
    };
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (auto it = names.find(upper); it != names.end())
        return it->second;
    if (upper.size() >= 2 && upper[0] == 'F') {
        const int n = std::atoi(upper.c_str() + 1);
        if (n >= 1 && n <= 16)
            return key::F1 + n - 1;
    }
    return 0;
}
} // namespace

// The signs +, ^ and % add up and apply only to the next key, since shift is reset after each key
// and ~ stands for Enter. Example: "+{TAB}a" sends Shift+Tab (backwards) and then types "a" with
// no modifier. A modifier before plain text is dropped, because userType takes none.
void Form::SendKeys(const std::string& keys)
{
    int shift = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const char c = keys[i];
        if (c == '+') {
            shift |= key::ShiftMask;
            continue;
        }
        if (c == '^') {
            shift |= key::CtrlMask;
            continue;
        }
        if (c == '%') {
            shift |= key::AltMask;
            continue;
        }
        if (c == '~') {
            userKey(key::Return, shift);
        } else if (c == '{') {
            const auto close = keys.find('}', i + 2); // "{}}" names the brace itself
            if (close == std::string::npos)
                raise(err::InvalidProcedureCall, "SendKeys: a '{' without its '}'");
            // Example: "{DOWN}" at i = 0 finds close = 5, so name is "DOWN" and i moves on to the
            // brace.
            const std::string name = keys.substr(i + 1, close - i - 1);
            i = close;
            // A one-character name such as "{+}" or "{}}" is typed as text, so the modifier signs
            // and braces can be sent as they are.
            if (name.size() == 1) {
                userType(name);
            } else {
                const int k = keyByName(name);
                if (k == 0)
                    raise(err::InvalidProcedureCall, "SendKeys: unknown key {" + name + "}");
                userKey(k, shift);
            }
        } else {
            userType(std::string(1, c));
        }
        shift = 0;
    }
}

// Handlers add up: registering twice for the same pair runs both, in the order they were
// registered.
void Form::on(const std::string& controlName, const std::string& eventName, EventHandler handler)
{
    handlers_[{controlName, eventName}].push_back(std::move(handler));
}

void Form::raiseEvent(Extender& control, const std::string& name, std::vector<Variant>& args)
{
    // The serial grows before any handler runs, even when nobody listens.
    ++eventSerial_;
    FormEvent ev{control, name, args};
    const std::pair<std::string_view, std::string_view> key(control.Name(), name);
    if (auto it = handlers_.find(key); it != handlers_.end()) {
        const auto handlers = it->second; // a handler may register more
        for (const auto& h : handlers)
            h(ev);
    }
    if (observer_)
        observer_(ev);
}

// Mirrors what raiseEvent reaches: always true while an observer is set, otherwise true only once
// a handler was registered for this control name and event.
bool Form::listens(const Extender& control, std::string_view name) const
{
    if (observer_)
        return true;
    const std::pair<std::string_view, std::string_view> key(control.Name(), name);
    return handlers_.find(key) != handlers_.end();
}

void Form::propertyChanged(Extender& control, const std::string& property)
{
    if (propertyObserver_)
        propertyObserver_(control, property);
}

// Does nothing when no widget is focused, when the focused one is under a FocusHold, or when it
// can still take the focus. The owning control decides first through focusSuccessor; if it answers
// true but names no usable widget, the focus is dropped instead of moving on in tab order.
void Form::focusabilityChanged()
{
    if (!focused_ || focused_ == held_ || focused_->canReceiveFocus())
        return;
    Widget* lost = focused_;
    Widget* next = nullptr;
    Control* owner = lost->owner();
    if (owner && owner->focusSuccessor(*lost, next)) {
        if (next && next != lost && next->canReceiveFocus()) {
            focusWidget(*next);
            return;
        }
        next = nullptr;
    } else {
        // focusNext leaves focused_ at lost when no other widget can take the focus, and lost is
        // then dropped below.
        focusNext();
        if (focused_ != lost)
            return;
    }
    // Nothing (else) is to take the focus.
    focused_ = nullptr;
    if (lost->hasFocus())
        lost->notifyLostFocus();
}

// Only the widget that has the focus is held; for any other widget the hold changes nothing.
// saved_ keeps an outer hold to restore, so holds can nest.
Form::FocusHold::FocusHold(Form& form, Widget& w) : form_(form), saved_(form.held_)
{
    if (form_.focused_ == &w)
        form_.held_ = &w;
}

Form::FocusHold::~FocusHold()
{
    // True only when this hold's constructor replaced held_; the focus rule then runs again now
    // that the widget has lost its exemption.
    const bool held = form_.held_ != saved_;
    form_.held_ = saved_;
    if (!held)
        return;
    try {
        form_.focusabilityChanged();
    } catch (...) {
        // A focus handler's failure has nobody to go to from a destructor; the focus stays.
    }
}

// Only the pointer is forgotten: no LostFocus is sent and no other widget gets the focus.
void Form::widgetDestroyed(Widget& w)
{
    if (focused_ == &w)
        focused_ = nullptr;
}

} // namespace qvkm
