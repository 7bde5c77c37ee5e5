#include "quorvex/host/Extender.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Form.h"

namespace qvkm {

Extender::Extender(Form& form, std::unique_ptr<Control> control, std::string name, int index)
    : form_(form), control_(std::move(control)), name_(std::move(name)), index_(index)
{
}

Extender::~Extender() = default;

// The form finds its controls by (name, index) through an index of its own: it is told of
// every change to either, and of a tab index that may no longer be the last.
void Extender::setName(std::string n)
{
    form_.unindex(*this);
    name_ = std::move(n);
    form_.index(*this);
}

void Extender::setIndex(int index)
{
    form_.unindex(*this);
    index_ = index < 0 ? -1 : index;
    form_.index(*this);
}

void Extender::setTabIndex(int v)
{
    tabIndex_ = v;
    form_.tabIndexChanged();
}

int Extender::Index() const
{
    if (index_ < 0)
        raise(err::NotAnArray);
    return index_;
}

void Extender::setVisible(bool v)
{
    if (visible_ == v)
        return;
    visible_ = v;
    if (!v)
        form_.focusabilityChanged();
}

void Extender::setEnabled(bool v)
{
    if (enabled_ == v)
        return;
    enabled_ = v;
    if (!v)
        form_.focusabilityChanged();
}

int Extender::Width() const { return control_->Width(); }
int Extender::Height() const { return control_->Height(); }
void Extender::setWidth(int v) { control_->setSize(v, control_->Height()); }
void Extender::setHeight(int v) { control_->setSize(control_->Width(), v); }

void Extender::Move(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    control_->setSize(width, height);
}

void Extender::SetFocus()
{
    for (Widget* w : form_.tabOrder())
        if (w->owner() == control_.get() && w->canReceiveFocus()) {
            form_.focusWidget(*w);
            return;
        }
    // A control whose widgets all lack a tab stop still takes the focus on its first one.
    for (Widget* w : control_->widgets())
        if (w->canReceiveFocus()) {
            form_.focusWidget(*w);
            return;
        }
    raise(err::InvalidProcedureCall, "The control cannot receive the focus");
}

} // namespace qvkm
