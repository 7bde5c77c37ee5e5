#pragma once
// A text box. Text, selection and MaxLength count code points. Change is raised after every
// change of the text, whether a person or the program made it (only when the text differs).
// MaxLength limits what a person types; text set by the program is never cut.
#include "quorvex/host/EditBuffer.h"
#include "quorvex/host/Widget.h"

#include <functional>
#include <string>

namespace qvkm {

class TextBox : public Widget {
public:
    explicit TextBox(std::string name, int index = -1);
    const char* kind() const override { return "TextBox"; }
    bool focusable() const override { return true; }

    std::string Text() const { return buffer_.text(); }
    // Puts the caret at the start; raises Change when the text differs.
    void setText(const std::string& t);
    bool MultiLine() const { return multiLine_; }
    void setMultiLine(bool v);
    // 0: no limit. Error 380 below 0. A limit below the present length cuts nothing.
    int MaxLength() const { return maxLength_; }
    void setMaxLength(int n);
    // A locked box shows its text and lets the caret move, but a person cannot change it.
    bool Locked() const { return locked_; }
    void setLocked(bool v);

    // Error 380 for negative values; larger values are clamped to the text.
    int SelStart() const { return buffer_.selStart(); }
    void setSelStart(int n);
    int SelLength() const { return buffer_.selLength(); }
    void setSelLength(int n);
    std::string SelText() const { return buffer_.selText(); }
    // Replaces the selection (not limited by MaxLength); Change when the text changed.
    void setSelText(const std::string& t);

    // Raised after each change of Text.
    std::function<void()> onChange;

    // The view's native editing fed back: the text a person's edit produced and the caret
    // after it. Raises Change when the text differs. Ignored when input is not allowed or the
    // box is locked.
    void userEdit(const std::string& newText, int caret);

protected:
    // Left, Right, Home, End, Up, Down (Shift extends the selection, Ctrl+Home/End go to the
    // ends of the text), Delete.
    void defaultKeyDown(int keyCode, int shift) override;
    // Backspace, Enter (a line break in a multi-line box), printable characters.
    void defaultKeyPress(int keyAscii) override;

private:
    void edited(); // after a change of the text

    EditBuffer buffer_;
    bool multiLine_ = false;
    int maxLength_ = 0;
    bool locked_ = false;
};

} // namespace qvkm
