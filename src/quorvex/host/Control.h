#pragma once
// A control on a form: one of the library's controls, or a plain widget placed on the form
// (PlainControl). The form delivers the life cycle; the control owns its widgets and raises its
// events to the form's handlers through its extender.
#include "quorvex/base/Variant.h"
#include "quorvex/host/Widget.h"

#include <string>
#include <vector>

namespace qvkm {

class Extender;
class Form;
class PropertyBag;
class PropertySchema;
class ParentControls;

class Control : public Object {
public:
    explicit Control(std::string kind);
    ~Control() override;

    // "Table", "ControlBar", "CommandButton" ...
    const std::string& kind() const { return kind_; }

    // Set by the form when the control is placed.
    void attach(Extender& extender);
    Extender& extender() const;
    Form& form() const;
    bool attached() const { return extender_ != nullptr; }

    // Ambient.UserMode: true while the form runs, false while it is designed.
    bool userMode() const;
    // ParentControls: the controls of the container.
    ParentControls& parentControls() const;

    // Life cycle, in this order: Initialize; InitProperties (new) or ReadProperties (restored);
    // Resize; Show. WriteProperties when the container saves; Terminate when it unloads.
    virtual void Initialize() {}
    virtual void InitProperties() {}
    virtual void ReadProperties(PropertyBag&) {}
    virtual void WriteProperties(PropertyBag&) {}
    virtual void Resize() {}
    virtual void Show() {}
    virtual void Terminate() {}

    // The focus rule of the form: when `lost`, one of this control's widgets, has the focus and
    // can no longer take it (the control hid or disabled it), the form asks the control where
    // the focus goes. Return true to decide: `next` is the widget that takes it, or nullptr to
    // leave the form with no focused control for now. Return false (the default) for the
    // form's own rule: the next widget in tab order. Controls that act on other controls of
    // the form (a command bar and its Tables) decide, so that the focus never hands the
    // person's work to another control by accident.
    virtual bool focusSuccessor(Widget& lost, Widget*& next)
    {
        (void)lost;
        (void)next;
        return false;
    }

    // True while the control holds what a person typed and has not saved, which unloading the
    // form now would throw away. A window's close box asks before it unloads the form; the
    // form's own ways of closing (its command bar) have rules of their own.
    virtual bool holdsUnsavedWork() const { return false; }

    // The kind's persisted properties (PropertySchema.h); nullptr for a kind without any.
    virtual const PropertySchema* propertySchema() const { return nullptr; }

    // The size of the control in twips (its extender's Width and Height).
    int Width() const { return width_; }
    int Height() const { return height_; }
    void setSize(int width, int height); // raises Resize when the size changes
    void setWidth(int w) { setSize(w, height_); }
    void setHeight(int h) { setSize(width_, h); }

    // The widgets inside, in the control's tab order.
    const std::vector<Widget*>& widgets() const { return widgets_; }
    // The widget of that name and array index (-1: not an array member); nullptr when none.
    Widget* widget(const std::string& name, int index = -1) const;

    // Raises an event to the form's handlers; by-reference arguments come back changed.
    void RaiseEvent(const std::string& event, std::vector<Variant>& args);
    void RaiseEvent(const std::string& event);
    // Tells the host that a persisted property changed (a designer marks the form dirty).
    void PropertyChanged(const std::string& property);

protected:
    // Registers a widget the control owns (as a member); the order is the tab order.
    void addWidget(Widget& w);

private:
    std::string kind_;
    Extender* extender_ = nullptr;
    std::vector<Widget*> widgets_;
    int width_ = 1200;
    int height_ = 375;
    bool inResize_ = false;
};

// A plain widget placed on the form as a control of its own (a command button, a label ...).
template <class W>
class PlainControl : public Control {
public:
    explicit PlainControl(const std::string& kind) : Control(kind), w_(kind)
    {
        addWidget(w_);
    }
    W& widget() { return w_; }
    const W& widget() const { return w_; }
    void Resize() override { w_.Move(0, 0, Width(), Height()); }

private:
    W w_;
};

} // namespace qvkm
