#include "quorvex/qt/ListBoxView.h"

#include "quorvex/host/Control.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/ScrollBar.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/ScrollBarView.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvkm::qt {

namespace {

// Draws a row as Qt's own delegate does (the style's panel and marking; the focus frame is a
// plain rectangle of its own), with its text laid out once: a row painted again (its marking changed, or the window scrolled) reuses
// the shaped text instead of shaping it anew, which is most of what a row costs to paint.
// The list widget's property that tells the rows' delegate to draw the selection muted.
constexpr const char* kMutedProperty = "qvkmSelectionMuted";

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        const QString text = opt.text;
        opt.text.clear();
        // Where the text goes does not depend on the text (the rest of the row beside a check
        // box or icon); asked without it, the style does not lay the text out to find it.
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        // The focus frame of the current row is one plain rectangle, drawn here when the focus
        // came from the keyboard: a style's own (an antialiased, rounded, gradient-filled
        // outline the width of the row) costs more than the rest of the row together, and the
        // current row is painted on every record move.
        const bool focusFrame = (opt.state & QStyle::State_HasFocus) && (opt.state & QStyle::State_KeyboardFocusChange);
        opt.state &= ~QStyle::State_HasFocus;
        // A muted selection (the list's Table is not the one the commands act on) is a frame in
        // the highlight's colour over the row's own background, with the row's own text colour.
        const bool muted = (opt.state & QStyle::State_Selected) && w && w->property(kMutedProperty).toBool();
        if (muted)
            opt.state &= ~QStyle::State_Selected;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w); // panel and marking
        QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        if (muted) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing, false);
            p->setPen(QPen(opt.palette.color(group, QPalette::Highlight), 1, Qt::DashLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
            p->restore();
        }
        if (focusFrame) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing, false);
            p->setPen(opt.palette.color(group, QPalette::Highlight).darker(125));
            p->setBrush(Qt::NoBrush);
            p->drawRect(opt.rect.adjusted(0, 0, -1, -1));
            p->restore();
        }
        if (text.isEmpty())
            return;
        const QStaticText& shaped = laidOut(text, opt.font);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        const QRect room = textRect.adjusted(margin, 0, -margin, 0);
        const QSize size = shaped.size().toSize();
        const QRect at = QStyle::alignedRect(opt.direction, opt.displayAlignment, size, room);
        p->save();
        p->setClipRect(opt.rect);
        p->setPen(opt.palette.color(group, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
        p->setFont(opt.font);
        p->drawStaticText(at.topLeft(), shaped);
        p->restore();
    }

    // Forgets the laid-out texts but those of the rows shown (a list's rows changed).
    void keepOnly(const QListWidget& list)
    {
        if (cache_.size() <= 2 * list.count() + 16)
            return;
        QHash<QString, QStaticText> kept;
        for (int i = 0; i < list.count(); ++i)
            if (const auto it = cache_.constFind(list.item(i)->text()); it != cache_.constEnd())
                kept.insert(it.key(), it.value());
        cache_.swap(kept);
    }

private:
    const QStaticText& laidOut(const QString& text, const QFont& font) const
    {
        if (font != font_) {
            cache_.clear();
            font_ = font;
        }
        auto it = cache_.find(text);
        if (it == cache_.end()) {
            QStaticText t(text);
            t.setTextFormat(Qt::PlainText);
            t.setPerformanceHint(QStaticText::AggressiveCaching);
            t.prepare(QTransform(), font);
            it = cache_.insert(text, t);
        }
        return it.value();
    }

    mutable QHash<QString, QStaticText> cache_;
    mutable QFont font_;
};

} // namespace

ListBoxView::ListBoxView(ListBox& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), box_(model), list_(new QListWidget(parent))
{
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setItemDelegate(new RowDelegate(list_));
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
    // Qt repaints a frame whose style is set, even to the one it has: the whole list.
    const QFrame::Shape shape = box_.BorderStyle() ? QFrame::StyledPanel : QFrame::NoFrame;
    if (list_->frameShape() != shape)
        list_->setFrameShape(shape);
    setColour(list_, QPalette::Base, box_.BackColor(), true);
    setColour(list_, QPalette::Text, box_.ForeColor(), true);
    if (list_->property(kMutedProperty).toBool() != box_.SelectionMuted()) {
        list_->setProperty(kMutedProperty, box_.SelectionMuted());
        if (const int row = list_->currentRow(); row >= 0 && row < list_->count())
            list_->viewport()->update(list_->visualItemRect(list_->item(row)));
    }

    const int oldSelected = list_->currentRow();
    const int shift = pushRows();
    const int selected = box_.ListIndex();
    if (selected < 0)
        list_->clearSelection();
    if (list_->currentRow() != selected)
        list_->setCurrentRow(selected);
    if (selected >= 0 && !list_->item(selected)->isSelected())
        list_->item(selected)->setSelected(true);
    list_->verticalScrollBar()->setValue(box_.TopIndex());
    if (shift != 0) {
        // The marked row's picture moved with the others: the row it now covers is drawn again.
        const int stale = oldSelected - shift;
        if (stale >= 0 && stale < list_->count() && stale != selected)
            list_->viewport()->update(list_->visualItemRect(list_->item(stale)));
    }
}

int ListBoxView::pushRows()
{
    const ItemList& items = box_.items();
    const int rowPixels = QtConvert::pixelsY(box_.rowHeightTwips());
    if (shownRevision_ == items.revision() && shownRowPixels_ == rowPixels && list_->count() == items.count())
        return 0;
    shownRevision_ = items.revision();
    const int n = items.count();
    std::vector<QString> next;
    next.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        next.push_back(QtConvert::text(items.text(i)));

    int shift = 0;
    if (shownRowPixels_ == rowPixels && list_->count() == n && list_->isVisible())
        shift = shiftOf(next);
    shownRowPixels_ = rowPixels;
    if (shift != 0) {
        // The rows moved by `shift` (a window of records scrolled): the rows still shown keep
        // their pixels, moved as Qt's own views scroll; only the rows that come in are drawn.
        // Qt is not told of the rows that moved (it would draw them all again).
        QAbstractItemModel* m = list_->model();
        const bool blocked = m->blockSignals(true);
        for (int i = 0; i < n; ++i)
            list_->item(i)->setText(next[static_cast<std::size_t>(i)]);
        m->blockSignals(blocked);
        // Only the part no later widget covers (uncoveredArea); the rest that shows is drawn.
        QWidget* viewport = list_->viewport();
        QRegion hidden;
        const QRect area = uncoveredArea(hidden);
        if (!area.isEmpty())
            viewport->scroll(0, -shift * rowPixels, area);
        const QRegion rest = QRegion(viewport->rect()) - area - hidden;
        if (!rest.isEmpty())
            viewport->update(rest);
        // The rows that came in are drawn whole, and so is what lies below the last row (a
        // window not a whole number of rows high moves part of a row with the others).
        const int first = shift > 0 ? n - shift : 0;
        for (int i = first; i < first + std::abs(shift); ++i)
            viewport->update(list_->visualItemRect(list_->item(i)));
        const int below = list_->visualItemRect(list_->item(n - 1)).bottom() + 1;
        if (below < viewport->height())
            viewport->update(QRect(0, below, viewport->width(), viewport->height() - below));
        if (QAccessible::isActive()) {
            QAccessibleTableModelChangeEvent changed(list_, QAccessibleTableModelChangeEvent::DataChanged);
            changed.setFirstRow(0);
            changed.setLastRow(n - 1);
            QAccessible::updateAccessibility(&changed);
        }
        static_cast<RowDelegate*>(list_->itemDelegate())->keepOnly(*list_);
        return shift;
    }
    while (list_->count() > n)
        delete list_->takeItem(list_->count() - 1);
    for (int i = 0; i < n; ++i) {
        const QString& text = next[static_cast<std::size_t>(i)];
        if (i >= list_->count()) {
            auto* item = new QListWidgetItem(text);
            item->setSizeHint(QSize(0, rowPixels));
            list_->addItem(item);
        } else if (QListWidgetItem* item = list_->item(i); item->text() != text || item->sizeHint().height() != rowPixels) {
            item->setText(text);
            item->setSizeHint(QSize(0, rowPixels));
        }
    }
    static_cast<RowDelegate*>(list_->itemDelegate())->keepOnly(*list_);
    return 0;
}

QRect ListBoxView::uncoveredArea(QRegion& hidden) const
{
    // Qt moves pixels only where no widget drawn later lies over the viewport: a sibling of
    // the viewport, of the list, or of any widget the list is drawn in (a control placed over
    // the list's last rows). The part kept is the largest band left of or above each such
    // widget; what the widgets cover is drawn anew, except under one that paints all of its
    // place (the Table's scroll bar over the list's right edge hides the rows under it):
    // `hidden` gets what such widgets hide.
    QWidget* viewport = list_->viewport();
    QRect area = viewport->rect();
    hidden = QRegion();
    for (const QWidget* w = viewport; w && !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const QObjectList siblings = parent->children();
        for (auto i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            const auto* over = qobject_cast<const QWidget*>(siblings[i]);
            if (!over || !over->isVisible() || over->isWindow())
                continue;
            const QRect r(viewport->mapFrom(parent, over->geometry().topLeft()), over->size());
            if (!r.intersects(viewport->rect()))
                continue;
            if (over->autoFillBackground() || over->testAttribute(Qt::WA_OpaquePaintEvent))
                hidden += r & viewport->rect();
            if (!r.intersects(area))
                continue;
            // Keep the larger of the band left of it and the band above it.
            const long left = r.left() > area.left() ? long(r.left() - area.left()) * area.height() : 0;
            const long above = r.top() > area.top() ? long(r.top() - area.top()) * area.width() : 0;
            if (left == 0 && above == 0)
                return {};
            if (left >= above)
                area.setRight(r.left() - 1);
            else
                area.setBottom(r.top() - 1);
        }
    }
    return area;
}

int ListBoxView::shiftOf(const std::vector<QString>& next) const
{
    // The smallest k for which the new rows are the shown ones moved up (k > 0) or down (k < 0)
    // by k rows, keeping at least one row. Only short lists (a window of records) are looked at.
    const int n = static_cast<int>(next.size());
    if (n < 2 || n > 200)
        return 0;
    const auto shown = [this](int i) { return list_->item(i)->text(); };
    for (int k = 1; k < n; ++k) {
        bool up = true, down = true;
        for (int i = 0; i + k < n && (up || down); ++i) {
            up = up && next[static_cast<std::size_t>(i)] == shown(i + k);
            down = down && next[static_cast<std::size_t>(i + k)] == shown(i);
        }
        if (up)
            return k;
        if (down)
            return -k;
    }
    return 0;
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
