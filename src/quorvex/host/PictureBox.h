#pragma once
// A picture box: a panel that shows a picture and may hold other widgets drawn over it (the
// owning control lays them out). It raises Click and DblClick but never takes the focus.
#include "quorvex/host/Widget.h"

#include <string>

namespace qvkm {

class PictureBox : public Widget {
public:
    explicit PictureBox(std::string name, int index = -1);
    const char* kind() const override { return "PictureBox"; }

    // The name or path of the picture shown ("" none).
    const std::string& Picture() const { return picture_; }
    void setPicture(std::string p);
    // 0 none, 1 fixed single (the default).
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int v); // error 380 for other values

private:
    std::string picture_;
    int borderStyle_ = 1;
};

} // namespace qvkm
