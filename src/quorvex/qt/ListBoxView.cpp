#include "quorvex/qt/ListBoxView.h"

#include "quorvex/host/Control.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/ScrollBar.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/ScrollBarView.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <string>

namespace qvkm::qt {

ListBoxView::ListBoxView(ListBox& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), box_(model), list_(new QListWidget(parent))
{
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Dragging the list's own scroll bar scrolls the model's rows (TopIndex), nothing more.
    QObject::connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, list_, [this](int v) {
        if (!pushing() && v != box_.TopIndex())
            act([this, v] { box_.setTopIndex(v); });
    });
    watch();
}

QWidget* ListBoxView::widget() const { return list_; }

QList<QObject*> ListBoxView::watchedObjects() const { return {list_, list_->viewport()}; }

void ListBoxView::pushKind()
{
    list_->setFrameShape(box_.BorderStyle() ? QFrame::StyledPanel : QFrame::NoFrame);
    QPalette p = list_->palette();
    p.setColor(QPalette::Base, QtConvert::color(box_.BackColor(), QPalette()));
    p.setColor(QPalette::Text, QtConvert::color(box_.ForeColor(), QPalette()));
    list_->setPalette(p);

    const int rowPixels = QtConvert::pixelsY(box_.rowHeightTwips());
    const int n = box_.ListCount();
    while (list_->count() > n)
        delete list_->takeItem(list_->count() - 1);
    for (int i = 0; i < n; ++i) {
        const QString text = QtConvert::text(box_.List(i));
        if (i >= list_->count()) {
            auto* item = new QListWidgetItem(text);
            item->setSizeHint(QSize(0, rowPixels));
            list_->addItem(item);
        } else if (QListWidgetItem* item = list_->item(i); item->text() != text || item->sizeHint().height() != rowPixels) {
            item->setText(text);
            item->setSizeHint(QSize(0, rowPixels));
        }
    }
    const int selected = box_.ListIndex();
    if (selected < 0)
        list_->clearSelection();
    if (list_->currentRow() != selected)
        list_->setCurrentRow(selected);
    if (selected >= 0 && !list_->item(selected)->isSelected())
        list_->item(selected)->setSelected(true);
    list_->verticalScrollBar()->setValue(box_.TopIndex());
}

void ListBoxView::wheel(int notches)
{
    if (box_.ListCount() > box_.visibleRows()) {
        const int lines = notches * std::max(1, QApplication::wheelScrollLines());
        const int top = std::max(0, box_.TopIndex() + lines);
        act([this, top] { box_.setTopIndex(top); });
        return;
    }
    if (Control* owner = box_.owner())
        for (Widget* w : owner->widgets())
            if (std::string(w->kind()) == "ScrollBar" && w->userInputAllowed()) {
                auto* bar = static_cast<ScrollBar*>(w);
                act([bar, notches] { ScrollBarView::turnWheel(*bar, notches); });
                return;
            }
}

bool ListBoxView::mouse(QObject* watched, QEvent* event)
{
    if (watched != list_->viewport())
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const auto rowAt = [&] {
        const QModelIndex i = list_->indexAt(me->position().toPoint());
        return i.isValid() ? i.row() : -1;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
            const int row = rowAt();
            act([this, row] {
                if (row >= 0)
                    box_.userClick(row);
                else
                    box_.userClick();
            });
        }
        return true;
    case QEvent::MouseButtonDblClick:
        // The press before it clicked the row already; the double click adds DblClick.
        if (me->button() == Qt::LeftButton && rowAt() >= 0)
            act([this] { box_.Widget::userDblClick(); });
        return true;
    case QEvent::Wheel: {
        wheelRest_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int notches = -wheelRest_ / 120;
        wheelRest_ %= 120;
        if (notches != 0)
            wheel(notches);
        return true;
    }
    default:
        return true; // releases and drags never move the selection
    }
}

} // namespace qvkm::qt
