/*
 * Stores a picture box's picture and border style and calls changed() after each; the border style
 * must be 0 or 1.
 */
#include "quorvex/host/PictureBox.h"

#include "quorvex/base/Error.h"

namespace qvkm {

PictureBox::PictureBox(std::string name, int index) : Widget(std::move(name), index) {}

void PictureBox::setPicture(std::string p)
{
    picture_ = std::move(p);
    changed();
}

void PictureBox::setBorderStyle(int v)
{
    if (v != 0 && v != 1)
        raise(err::InvalidPropertyValue);
    borderStyle_ = v;
    changed();
}

} // namespace qvkm
