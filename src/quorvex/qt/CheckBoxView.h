#pragma once
// A check box model shown by a tristate QCheckBox. A click becomes userClick; the box then
// shows the model's Value, whatever Qt toggled.
#include "quorvex/qt/WidgetView.h"

class QCheckBox;

namespace qvkm {
class CheckBox;
}

namespace qvkm::qt {

class CheckBoxView : public WidgetView {
public:
    CheckBoxView(CheckBox& model, ViewSurface& surface, QWidget* parent);
    QWidget* widget() const override;
    QCheckBox* checkBox() const { return box_; }

protected:
    void pushKind() override;

private:
    CheckBox& model_;
    QCheckBox* box_;
};

} // namespace qvkm::qt
