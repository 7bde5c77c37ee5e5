#pragma once
// A picture box model shown by a framed panel that draws its picture at the top left. Widgets
// its control places inside it are drawn inside it (clipped to it). It is never greyed by Qt,
// so what it holds is drawn as it is; a disabled picture box swallows clicks, as a disabled
// window covering others does.
#include "quorvex/qt/WidgetView.h"

#include <QSize>

#include <string>

class QFrame;

namespace qvkm {
class PictureBox;
}

namespace qvkm::qt {

class PictureBoxView : public WidgetView {
public:
    PictureBoxView(PictureBox& model, ViewSurface& surface, QWidget* parent);
    QWidget* widget() const override;

protected:
    void pushKind() override;
    bool greyedWhenDisabled() const override { return false; }
    bool mouse(QObject* watched, QEvent* event) override;

private:
    PictureBox& model_;
    QFrame* frame_;
    std::string shownPicture_;
    QSize shownSize_{-1, -1};
};

} // namespace qvkm::qt
