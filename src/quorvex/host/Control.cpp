#include "quorvex/host/Control.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"

namespace qvkm {

Control::Control(std::string kind) : kind_(std::move(kind)) {}

// The widgets are members of the derived control and are gone by now; each one took itself
// off the form when it was destroyed.
Control::~Control() = default;

void Control::attach(Extender& extender) { extender_ = &extender; }

Extender& Control::extender() const
{
    if (!extender_)
        raise(err::ObjectNotSet, "The control is not placed on a form");
    return *extender_;
}

Form& Control::form() const { return extender().Container(); }

bool Control::userMode() const { return extender_ ? form().userMode() : false; }

ParentControls& Control::parentControls() const { return form().Controls(); }

void Control::setSize(int width, int height)
{
    if (width < 0 || height < 0)
        raise(err::InvalidPropertyValue);
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    // A control that sets its own size inside Resize gets no second Resize.
    if (inResize_)
        return;
    inResize_ = true;
    try {
        Resize();
    } catch (...) {
        inResize_ = false;
        throw;
    }
    inResize_ = false;
}

Widget* Control::widget(const std::string& name, int index) const
{
    for (Widget* w : widgets_)
        if (w->name() == name && w->index() == index)
            return w;
    return nullptr;
}

void Control::addWidget(Widget& w)
{
    w.setOwner(this);
    w.setTabIndex(static_cast<int>(widgets_.size()));
    widgets_.push_back(&w);
}

void Control::RaiseEvent(const std::string& event, std::vector<Variant>& args)
{
    if (!extender_)
        return;
    form().raiseEvent(*extender_, event, args);
}

void Control::RaiseEvent(const std::string& event)
{
    std::vector<Variant> none;
    RaiseEvent(event, none);
}

void Control::PropertyChanged(const std::string& property)
{
    if (extender_)
        form().propertyChanged(*extender_, property);
}

} // namespace qvkm
