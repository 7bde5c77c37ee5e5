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
    box_->setText(QtConvert::text(model_.Caption()));
    box_->setShortcut(QKeySequence());
    const Qt::CheckState s = model_.Value() == CheckBox::Checked   ? Qt::Checked
                             : model_.Value() == CheckBox::Grayed ? Qt::PartiallyChecked
                                                                  : Qt::Unchecked;
    box_->setCheckState(s);
    QPalette p = box_->palette();
    p.setColor(QPalette::WindowText, QtConvert::color(model_.ForeColor(), QPalette()));
    box_->setPalette(p);
}

} // namespace qvkm::qt
