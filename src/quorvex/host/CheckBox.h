#pragma once
// A check box. Value is 0 (unchecked), 1 (checked) or 2 (grayed). A click or Space toggles
// between 0 and 1 (a grayed box becomes unchecked) and raises Click; setting Value to another
// value by program also raises Click.
#include "quorvex/host/Widget.h"

#include <string>

namespace qvkm {

class CheckBox : public Widget {
public:
    static constexpr int Unchecked = 0;
    static constexpr int Checked = 1;
    static constexpr int Grayed = 2;

    explicit CheckBox(std::string name, int index = -1);
    const char* kind() const override { return "CheckBox"; }
    bool focusable() const override { return true; }

    const std::string& Caption() const { return caption_; }
    void setCaption(std::string c);
    int Value() const { return value_; }
    void setValue(int v); // error 380 outside 0..2

    int mnemonic() const;
    std::string displayCaption() const;

protected:
    void defaultClick() override;
    void defaultKeyDown(int keyCode, int shift) override; // Space
    void defaultKeyPress(int keyAscii) override;          // a typed blank

private:
    void toggle();

    std::string caption_;
    int value_ = Unchecked;
};

} // namespace qvkm
