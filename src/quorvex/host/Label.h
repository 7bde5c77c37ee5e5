#pragma once
// A label: a caption the user cannot edit. It never takes the focus; with UseMnemonic its
// access key ("&Name") moves the focus to the next control in tab order, which the form does.
#include "quorvex/host/Widget.h"

#include <string>

namespace qvkm {

class Label : public Widget {
public:
    static constexpr int LeftJustify = 0;
    static constexpr int RightJustify = 1;
    static constexpr int Center = 2;

    explicit Label(std::string name, int index = -1);
    const char* kind() const override { return "Label"; }

    const std::string& Caption() const { return caption_; }
    // With AutoSize the label takes the estimated size of the new caption.
    void setCaption(std::string c);
    int Alignment() const { return alignment_; }
    void setAlignment(int a); // error 380 outside 0..2
    // 0 none (the default), 1 fixed single.
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int v); // error 380 for other values
    // 0 transparent, 1 opaque (the default).
    int BackStyle() const { return backStyle_; }
    void setBackStyle(int v); // error 380 for other values
    bool UseMnemonic() const { return useMnemonic_; }
    void setUseMnemonic(bool v);
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool v);

    // The access letter (see Mnemonic), 0 without UseMnemonic or without an "&".
    int mnemonic() const;
    // The caption as shown (the "&" markings removed when UseMnemonic).
    std::string displayCaption() const;

    // An estimate of the caption's size in the label's font (single line, average character
    // width), used by AutoSize; a view that measures exactly may set the size itself.
    int estimatedTextWidth() const;
    int estimatedTextHeight() const;

private:
    void fitToCaption();

    std::string caption_;
    int alignment_ = LeftJustify;
    int borderStyle_ = 0;
    int backStyle_ = 1;
    bool useMnemonic_ = true;
    bool autoSize_ = false;
};

} // namespace qvkm
