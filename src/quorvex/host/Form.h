#pragma once
// The container: the form that owns the controls in container order, gives each an extender,
// delivers the life cycle, keeps the focus and the active control, moves the focus in tab
// order, and raises the controls' events to the handlers the form's code registered.
#include "quorvex/base/Variant.h"
#include "quorvex/host/PropertyBag.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

namespace qvkm {

class Control;
class Extender;
class Form;
class Widget;

// ParentControls: the container's controls with Count and Item(i), i from 0.
class ParentControls {
public:
    explicit ParentControls(Form& form) : form_(form) {}
    int Count() const;
    Extender& Item(int i) const; // error 9 out of range
private:
    Form& form_;
};

// One event as the form's code receives it. Arguments are by reference: a handler changes
// args[i] and the raising control reads it back.
struct FormEvent {
    Extender& control;
    const std::string& name;
    std::vector<Variant>& args;
};
using EventHandler = std::function<void(FormEvent&)>;

class Form {
public:
    Form();
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Caption() const { return caption_; }
    void setCaption(std::string c) { caption_ = std::move(c); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void setSize(int w, int h) { width_ = w, height_ = h; }

    // Ambient.UserMode of every control: true when the form runs, false while designed.
    bool userMode() const { return userMode_; }
    void setUserMode(bool v) { userMode_ = v; }

    // Places a control at the end of the container order. index >= 0 makes it a member of the
    // control array `name`. A tabIndex < 0 puts it last in the tab order.
    Extender& add(std::unique_ptr<Control> control, const std::string& name, int index = -1,
                  int tabIndex = -1);
    // Loads a placed control: Initialize, then ReadProperties from the bag (restored) or
    // InitProperties (bag null: a new control).
    void loadControl(Extender& e, PropertyBag* bag);
    // Takes a control off the form: Terminate, then the focus is dropped (LostFocus) when one
    // of its widgets has it, then the control and its widgets are destroyed; the others keep
    // their container order. Links other controls hold to it are not undone, so this is for
    // forms whose controls have not linked (design time). Error 5 for a control of another
    // form.
    void remove(Extender& e);
    ParentControls& Controls() { return controls_; }
    int count() const { return static_cast<int>(extenders_.size()); }
    Extender& item(int i) const;
    // The control of that name (and array index); nullptr when none.
    Extender* find(const std::string& name, int index = -1) const;

    // Shows the form: Resize and Show of every control in container order, then the form
    // becomes active and the focus goes to the first control in tab order that can take it.
    void show();
    bool shown() const { return shown_; }
    bool isActive() const { return active_ && !unloaded_; }
    void activate();
    void deactivate() { active_ = false; }
    // Unloads the form: Terminate of every control; the form is gone for its user.
    void unload();
    bool unloaded() const { return unloaded_; }
    // Whether any control holds unsaved typing (Control::holdsUnsavedWork).
    bool holdsUnsavedWork() const;

    // Saves every control: WriteProperties into a fresh bag per control, in container order.
    std::vector<PropertyBag> saveProperties();

    // Focus.
    Widget* focusedWidget() const { return focused_; }
    // ActiveControl: error 91 while the form is not active or nothing has the focus.
    Extender& ActiveControl() const;
    // Moves the focus to the widget (LostFocus of the old one, GotFocus of the new one).
    void focusWidget(Widget& w);
    // Moves the focus to the next (previous) widget in tab order that can take it.
    void focusNext(bool backwards = false);
    // The widgets that take part in tab order, sorted: controls by TabIndex, then each
    // control's widgets by their TabIndex.
    std::vector<Widget*> tabOrder() const;

    // Keys pressed by a person go to the focused widget; Tab (Shift+Tab) moves the focus.
    void userKey(int keyCode, int shift = 0);
    void userType(const std::string& text);
    // SendKeys: "{Tab}", "+{Tab}", "%{Down}", "{Enter}", "{F1}" or plain text, to the focused
    // widget. Error 5 for a key name it does not know.
    void SendKeys(const std::string& keys);

    // Events raised by the controls go to handlers registered by control name and event name
    // (a control array's members share their handlers; FormEvent.control tells which one).
    void on(const std::string& controlName, const std::string& eventName, EventHandler handler);
    void raiseEvent(Extender& control, const std::string& name, std::vector<Variant>& args);
    // Whether raising the event on the control reaches anyone (a handler or the observer): a
    // control may leave out preparing the arguments of an event that nobody receives.
    bool listens(const Extender& control, std::string_view name) const;
    // Grows with every event raised: the form's own code runs only in events, so a control
    // that saw the same number before and after a piece of its own work knows that no handler
    // ran in between (and changed data or texts behind its back).
    std::uint64_t eventSerial() const { return eventSerial_; }
    // Sees every event after its handlers ran (for transcripts).
    void setEventObserver(EventHandler observer) { observer_ = std::move(observer); }
    // Sees PropertyChanged of every control (a designer marks the document dirty).
    void setPropertyChangedObserver(std::function<void(Extender&, const std::string&)> o)
    {
        propertyObserver_ = std::move(o);
    }
    void propertyChanged(Extender& control, const std::string& property);

    // Called by the extender and the widgets when visibility or enabling changes, so that a
    // focused widget that can no longer take the focus loses it: the control that owns it
    // names the successor (Control::focusSuccessor), otherwise the next widget in tab order
    // takes it.
    void focusabilityChanged();

    // Keeps the focus on a widget its control hides or disables for a moment (a list laid out
    // again): while the hold lasts the widget keeps the focus and nobody is told; when it ends
    // and the widget still cannot take the focus, the focus rule above runs.
    class FocusHold {
    public:
        FocusHold(Form& form, Widget& w);
        ~FocusHold();
        FocusHold(const FocusHold&) = delete;
        FocusHold& operator=(const FocusHold&) = delete;

    private:
        Form& form_;
        Widget* saved_;
    };
    void widgetDestroyed(Widget& w);

    // Kept by the extenders (setName, setIndex, setTabIndex): the index find reads, and the
    // end of the tab order that add continues.
    void unindex(const Extender& e);
    void index(Extender& e);
    void tabIndexChanged() { tabEndKnown_ = false; }

private:
    std::string caption_;
    int width_ = 9600, height_ = 6000;
    bool userMode_ = true;
    bool shown_ = false;
    bool active_ = false;
    bool unloaded_ = false;
    std::vector<std::unique_ptr<Extender>> extenders_;
    // The controls by "index:name" (index -1 outside an array): find and the check of add take
    // a constant time, so that loading n controls costs n steps, not n squared.
    std::unordered_multimap<std::string, Extender*> byKey_;
    static std::string keyOf(const std::string& name, int index);
    // One more than the largest TabIndex of the controls, while known (add keeps it; a changed
    // or removed control makes it unknown until add needs it again).
    int tabEnd_ = 0;
    bool tabEndKnown_ = true;
    ParentControls controls_;
    Widget* focused_ = nullptr;
    Widget* held_ = nullptr;
    // Keyed by (control name, event name), looked up without copying either name.
    struct HandlerKeyLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return std::pair<std::string_view, std::string_view>(a.first, a.second) <
                   std::pair<std::string_view, std::string_view>(b.first, b.second);
        }
    };
    std::map<std::pair<std::string, std::string>, std::vector<EventHandler>, HandlerKeyLess> handlers_;
    EventHandler observer_;
    std::function<void(Extender&, const std::string&)> propertyObserver_;
    std::uint64_t eventSerial_ = 0;
};

} // namespace qvkm
