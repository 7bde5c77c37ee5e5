#include "quorvex/qt/CheckBoxView.h"

#include "quorvex/host/CheckBox.h"
#include "quorvex/qt/QtConvert.h"

#include <QCheckBox>

namespace qvkm::qt {

CheckBoxView::CheckBoxView(CheckBox& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), model_(model), box_(new QCheckBox(parent))
{
    box_->setTristate(true);
    QObject::connect(box_, &QAbstractButton::clicked, box_, [this] {
        act([this] { model_.userClick(); });
        markDirty(); // Qt toggled its own state; show the model's again even if it did not change
        flush();
    });
    watch();
}

QWidget* CheckBoxView::widget() const { return box_; }

void CheckBoxView::pushKind()
{
    // Only what differs from what the box shows: QCheckBox repaints on every setCheckState.
    const QString caption = QtConvert::text(model_.Caption());
    if (box_->text() != caption) {
        box_->setText(caption);
        box_->setShortcut(QKeySequence()); // access keys come through the form
    }
    const Qt::CheckState s = model_.Value() == CheckBox::Checked   ? Qt::Checked
                             : model_.Value() == CheckBox::Grayed ? Qt::PartiallyChecked
                                                                  : Qt::Unchecked;
    if (box_->checkState() != s)
        box_->setCheckState(s);
    setColour(box_, QPalette::WindowText, model_.ForeColor(), true);
}

} // namespace qvkm::qt
