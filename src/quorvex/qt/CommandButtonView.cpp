/*
 * Shows a CommandButton model in a Qt button: a QToolButton for the Graphical style, a QPushButton
 * otherwise. A click reaches the model's userClick through act, and pushKind copies caption,
 * picture, icon size and default flag, setting each only when it differs.
 */
#include "quorvex/qt/CommandButtonView.h"

#include "quorvex/host/CommandButton.h"
#include "quorvex/qt/Pictures.h"
#include "quorvex/qt/QtConvert.h"

#include <QPushButton>
#include <QToolButton>

namespace qvkm::qt {

CommandButtonView::CommandButtonView(CommandButton& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), model_(model)
{
    if (model.Style() == CommandButton::Graphical) {
        auto* b = new QToolButton(parent);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button_ = b;
    } else {
        button_ = new QPushButton(parent);
    }
    QObject::connect(button_, &QAbstractButton::clicked, button_, [this] { act([this] { model_.userClick(); }); });
    watch();
}

QWidget* CommandButtonView::widget() const { return button_; }

void CommandButtonView::pushKind()
{
    const QString caption = QtConvert::text(model_.Caption());
    if (button_->text() != caption) {
        button_->setText(caption);
        button_->setShortcut(QKeySequence()); // access keys come through the form
    }
    // picture_ holds the picture last shown, so the icon is loaded again only when the model's
    // picture changes.
    if (model_.Picture() != picture_) {
        picture_ = model_.Picture();
        button_->setIcon(Pictures::icon(picture_));
    }
    if (model_.Style() == CommandButton::Graphical) {
        // The picture takes what the caption leaves of the button's height.
        const int h = button_->height() - button_->fontMetrics().height() - 12;
        // A button 60 pixels high and 40 wide with a 14-pixel font gets h = 34 and side = min(34,
        // 32) = 32; side never drops below 8.
        const int side = std::max(8, std::min(h, button_->width() - 8));
        button_->setIconSize(QSize(side, side));
    }
    if (auto* push = qobject_cast<QPushButton*>(button_))
        push->setDefault(model_.Default());
}

} // namespace qvkm::qt
