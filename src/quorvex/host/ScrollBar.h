#pragma once
// A vertical scroll bar. Value lies between Min and Max (Min may exceed Max: the bar then runs
// the other way); every property is a 16-bit number. Change is raised whenever Value changes,
// by program or by the user; Scroll while the user drags the thumb. It takes the focus only
// while it is a tab stop.
#include "quorvex/host/Widget.h"

#include <functional>
#include <string>

namespace qvkm {

class ScrollBar : public Widget {
public:
    explicit ScrollBar(std::string name, int index = -1);
    const char* kind() const override { return "ScrollBar"; }
    bool focusable() const override { return TabStop(); }

    // Error 380 outside -32768..32767. A new range that excludes Value moves Value to the
    // nearer end and raises Change.
    int Min() const { return min_; }
    void setMin(int v);
    int Max() const { return max_; }
    void setMax(int v);
    // Error 380 outside the range; Change when it differs.
    int Value() const { return value_; }
    void setValue(int v);
    // Error 380 outside 1..32767.
    int SmallChange() const { return smallChange_; }
    void setSmallChange(int v);
    int LargeChange() const { return largeChange_; }
    void setLargeChange(int v);

    std::function<void()> onChange;
    std::function<void()> onScroll;

    // The user drags the thumb to v (clamped into the range) and lets go: Scroll, then Change.
    void userScrollTo(int v);
    // The arrows and the track: SmallChange or LargeChange towards Max (Down) or Min (Up).
    void userLineDown();
    void userLineUp();
    void userPageDown();
    void userPageUp();

protected:
    // Up/Left, Down/Right, PageUp, PageDown, Home (Min), End (Max).
    void defaultKeyDown(int keyCode, int shift) override;

private:
    int low() const { return min_ < max_ ? min_ : max_; }
    int high() const { return min_ < max_ ? max_ : min_; }
    int direction() const { return max_ >= min_ ? 1 : -1; }
    bool beginUserAction();
    void moveBy(int delta); // a user step, clamped
    void assign(int v);     // Value := v; Change when it differs

    int min_ = 0;
    int max_ = 32767;
    int value_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
};

} // namespace qvkm
