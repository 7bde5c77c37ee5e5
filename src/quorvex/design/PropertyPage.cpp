#include "quorvex/design/PropertyPage.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Colors.h"
#include "quorvex/host/Host.h"

#include <fmt/format.h>

#include <string_view>

namespace qvkm {

PropertyPage::PropertyPage(std::string caption) : caption_(std::move(caption)) {}

PropertyPage::~PropertyPage() = default;

PropertyPage::Hourglass::Hourglass() : previous_(Host::current().mousePointer())
{
    Host::current().setMousePointer(pointer::Hourglass);
}

PropertyPage::Hourglass::~Hourglass() { Host::current().setMousePointer(previous_); }

int PropertyPage::box(const std::string& text, int style)
{
    MessageBoxRequest r;
    r.text = text;
    r.style = style;
    return Host::current().messageBox(r);
}

Extender& PropertyPage::SelectedControl(int index) const
{
    if (index < 0 || index >= static_cast<int>(selected_.size()))
        raise(err::SubscriptOutOfRange, fmt::format("There is no selected control number {}.", index));
    return *selected_[static_cast<std::size_t>(index)];
}

void PropertyPage::setChanged(bool v)
{
    if (changed_ == v)
        return;
    changed_ = v;
    if (onChangedMark)
        onChangedMark(*this);
}

Widget* PropertyPage::widget(const std::string& name) const
{
    for (Widget* w : widgets_)
        if (w->name() == name)
            return w;
    return nullptr;
}

void PropertyPage::addWidget(Widget& w)
{
    widgets_.push_back(&w);
    // A page is drawn on the frame's button face; its captions lie on it, not on boxes of the
    // window background a label has by default.
    if (std::string_view(w.kind()) == "Label")
        w.setBackColor(color::ButtonFace);
    // Told after every change of the widget's state; a widget that has just taken the focus
    // shows up here before its GotFocus handler runs.
    w.addObserver([this](Widget& changed) {
        if (changed.hasFocus() && focused_ != &changed)
            focusMoved(changed);
        else if (!changed.hasFocus() && focused_ == &changed)
            focused_ = nullptr;
    });
}

void PropertyPage::focusMoved(Widget& w)
{
    Widget* previous = focused_;
    focused_ = &w;
    if (previous && previous->hasFocus())
        previous->notifyLostFocus();
}

} // namespace qvkm
