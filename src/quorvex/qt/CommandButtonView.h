#pragma once
// A command button model shown by a QPushButton, or by a QToolButton with its picture above the
// caption in the graphical style. The caption's "&" underlines its access key, but Qt's own
// shortcut is removed: Alt+letter reaches the button through the form, so a key never clicks
// twice. A mouse click becomes userClick.
#include "quorvex/qt/WidgetView.h"

#include <string>

class QAbstractButton;

namespace qvkm {
class CommandButton;
}

namespace qvkm::qt {

class CommandButtonView : public WidgetView {
public:
    CommandButtonView(CommandButton& model, ViewSurface& surface, QWidget* parent);
    QWidget* widget() const override;
    QAbstractButton* button() const { return button_; }

protected:
    void pushKind() override;

private:
    CommandButton& model_;
    QAbstractButton* button_;
    std::string picture_;
};

} // namespace qvkm::qt
