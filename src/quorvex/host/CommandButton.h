#pragma once
// A command button. A click, Space or Enter while it has the focus, its access key (through
// the form) and setting Value to True raise Click. The graphical style shows Picture above the
// caption.
#include "quorvex/host/Widget.h"

#include <string>

namespace qvkm {

class CommandButton : public Widget {
public:
    static constexpr int Standard = 0;
    static constexpr int Graphical = 1;

    explicit CommandButton(std::string name, int index = -1);
    const char* kind() const override { return "CommandButton"; }
    bool focusable() const override { return true; }

    const std::string& Caption() const { return caption_; }
    void setCaption(std::string c);
    int Style() const { return style_; }
    void setStyle(int s); // error 380 for other values
    // The name or path of the picture shown in the graphical style ("" none).
    const std::string& Picture() const { return picture_; }
    void setPicture(std::string p);
    // Enter on the form clicks the Default button, Escape the Cancel button (the form decides).
    bool Default() const { return default_; }
    void setDefault(bool v);
    bool Cancel() const { return cancel_; }
    void setCancel(bool v);

    // Always False when read; setting True raises Click (no focus change).
    bool Value() const { return false; }
    void setValue(bool v);

    // The access letter of the caption (see Mnemonic), 0 when none.
    int mnemonic() const;
    std::string displayCaption() const;

protected:
    void defaultKeyDown(int keyCode, int shift) override; // Space, Enter
    void defaultKeyPress(int keyAscii) override;          // a typed blank
    // defaultClick (inherited) raises Click.

private:
    void click();

    std::string caption_;
    int style_ = Standard;
    std::string picture_;
    bool default_ = false;
    bool cancel_ = false;
};

} // namespace qvkm
