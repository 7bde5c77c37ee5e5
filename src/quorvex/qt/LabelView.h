#pragma once
// A label model shown by a QLabel: the caption without its "&" markings, alignment, border and
// opaque or transparent background. A press raises the model's Click.
#include "quorvex/qt/WidgetView.h"

class QLabel;

namespace qvkm {
class Label;
}

namespace qvkm::qt {

class LabelView : public WidgetView {
public:
    LabelView(Label& model, ViewSurface& surface, QWidget* parent);
    QWidget* widget() const override;
    QLabel* label() const { return label_; }

protected:
    void pushKind() override;
    bool mouse(QObject* watched, QEvent* event) override;

private:
    Label& model_;
    QLabel* label_;
};

} // namespace qvkm::qt
