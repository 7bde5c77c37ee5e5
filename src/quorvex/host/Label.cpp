/*
 * Stores a label's caption and display properties and calls changed() after each setter.
 * Alignment, BorderStyle and BackStyle are validated first. With AutoSize, changing the caption or
 * turning AutoSize on resizes the label from estimated text metrics and keeps its position.
 */
#include "quorvex/host/Label.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/Mnemonic.h"

#include <cmath>

namespace qvkm {

Label::Label(std::string name, int index) : Widget(std::move(name), index) {}

void Label::setCaption(std::string c)
{
    caption_ = std::move(c);
    // The caption is stored before fitting, because the estimate measures the new caption.
    if (autoSize_)
        fitToCaption();
    changed();
}

void Label::setAlignment(int a)
{
    // Only LeftJustify, RightJustify and Center are accepted.
    if (a < LeftJustify || a > Center)
        raise(err::InvalidPropertyValue);
    alignment_ = a;
    changed();
}

void Label::setBorderStyle(int v)
{
    if (v != 0 && v != 1)
        raise(err::InvalidPropertyValue);
    borderStyle_ = v;
    changed();
}

void Label::setBackStyle(int v)
{
    if (v != 0 && v != 1)
        raise(err::InvalidPropertyValue);
    backStyle_ = v;
    changed();
}

void Label::setUseMnemonic(bool v)
{
    useMnemonic_ = v;
    changed();
}

void Label::setAutoSize(bool v)
{
    autoSize_ = v;
    if (v)
        fitToCaption();
    changed();
}

int Label::mnemonic() const { return useMnemonic_ ? Mnemonic::of(caption_) : 0; }

std::string Label::displayCaption() const
{
    return useMnemonic_ ? Mnemonic::displayText(caption_) : caption_;
}

int Label::estimatedTextWidth() const
{
    // An average character is a little over half the font's height wide.
    const double perChar = Font()->size * 20.0 * 0.55;
    // Counts the characters shown, so "&Save" with UseMnemonic is 4 characters: ceil(4 * 110) =
    // 440 twips at 10 pt.
    return static_cast<int>(std::ceil(static_cast<double>(text::length(displayCaption())) * perChar));
}

// One line is as tall as a list box row in the same font.
int Label::estimatedTextHeight() const { return ListBox::rowHeightTwips(*Font()); }

void Label::fitToCaption()
{
    // A single border takes one pixel on each side, 2 * 15 twips in all.
    const int border = borderStyle_ == 1 ? 2 * 15 : 0;
    Move(Left(), Top(), estimatedTextWidth() + border, estimatedTextHeight() + border);
}

} // namespace qvkm
