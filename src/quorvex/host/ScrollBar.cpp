/*
 * Keeps Value inside the range between Min and Max, whichever of the two is larger. Program
 * setters check their input and raise errors. User actions clamp instead, first take the focus
 * when they can, and raise Scroll and Change through onScroll and onChange.
 */
#include "quorvex/host/ScrollBar.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"

#include <algorithm>

namespace qvkm {

namespace {
void checkRange(int v, int low, int high)
{
    if (v < low || v > high)
        raise(err::InvalidPropertyValue);
}
} // namespace

ScrollBar::ScrollBar(std::string name, int index) : Widget(std::move(name), index)
{
    // Only the width is set, to 255, keeping the present position and height.
    Move(Left(), Top(), 255, Height());
}

void ScrollBar::assign(int v)
{
    // Setting the present value raises no Change.
    if (v == value_)
        return;
    value_ = v;
    changed();
    if (onChange)
        onChange();
}

void ScrollBar::setMin(int v)
{
    checkRange(v, -32768, 32767);
    min_ = v;
    changed();
    // Example: Min 0, Max 100, Value 50; setMin(60) makes the range 60..100 and moves Value to 60
    // with a Change.
    assign(std::clamp(value_, low(), high()));
}

void ScrollBar::setMax(int v)
{
    checkRange(v, -32768, 32767);
    max_ = v;
    changed();
    assign(std::clamp(value_, low(), high()));
}

void ScrollBar::setValue(int v)
{
    checkRange(v, low(), high());
    assign(v);
}

void ScrollBar::setSmallChange(int v)
{
    checkRange(v, 1, 32767);
    smallChange_ = v;
}

void ScrollBar::setLargeChange(int v)
{
    checkRange(v, 1, 32767);
    largeChange_ = v;
}

bool ScrollBar::beginUserAction()
{
    if (!userInputAllowed())
        return false;
    if (canReceiveFocus() && !hasFocus())
        SetFocus();
    // Checked again because a GotFocus handler may have disabled or hidden the bar.
    return userInputAllowed();
}

void ScrollBar::userScrollTo(int v)
{
    if (!beginUserAction())
        return;
    v = std::clamp(v, low(), high());
    if (v == value_)
        return;
    // Written directly rather than through assign, so Scroll is raised before Change.
    value_ = v;
    changed();
    if (onScroll)
        onScroll();
    if (onChange)
        onChange();
}

void ScrollBar::moveBy(int delta)
{
    // direction flips the step when Min exceeds Max: with Min 100, Max 0, Value 50 and SmallChange
    // 10, LineDown targets 40, towards Max.
    const long target = static_cast<long>(value_) + static_cast<long>(delta) * direction();
    assign(static_cast<int>(std::clamp<long>(target, low(), high())));
}

void ScrollBar::userLineDown()
{
    if (beginUserAction())
        moveBy(smallChange_);
}

void ScrollBar::userLineUp()
{
    if (beginUserAction())
        moveBy(-smallChange_);
}

void ScrollBar::userPageDown()
{
    if (beginUserAction())
        moveBy(largeChange_);
}

void ScrollBar::userPageUp()
{
    if (beginUserAction())
        moveBy(-largeChange_);
}

void ScrollBar::defaultKeyDown(int keyCode, int)
{
    switch (keyCode) {
    case key::Up:
    case key::Left: moveBy(-smallChange_); break;
    case key::Down:
    case key::Right: moveBy(smallChange_); break;
    case key::PageUp: moveBy(-largeChange_); break;
    case key::PageDown: moveBy(largeChange_); break;
    case key::Home: assign(min_); break;
    case key::End: assign(max_); break;
    default: break;
    }
}

} // namespace qvkm
