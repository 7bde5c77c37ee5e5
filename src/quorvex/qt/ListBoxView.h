#pragma once
// A list box model shown by a QListWidget. The rows are exactly the model's row height, so the
// rows the model counts as visible are the rows shown. Mouse presses become userClick(row),
// double clicks userDblClick; Qt never moves the selection itself. The wheel scrolls the rows
// (TopIndex); over a list whose rows all show, it turns the scroll bar of the list's control
// (a Table's list shows one window of records and its scroll bar moves the records). Rows are
// shown again only when the model's entries changed; when they are the shown rows moved by a
// few (the Table scrolled its window of records), their pixels are moved and only the rows that
// came in are drawn, as Qt's own views scroll.
#include "quorvex/qt/WidgetView.h"

#include <QRect>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <vector>

class QListWidget;

namespace qvkm {
class ListBox;
}

namespace qvkm::qt {

class ListBoxView : public WidgetView {
public:
    ListBoxView(ListBox& model, ViewSurface& surface, QWidget* parent);
    QWidget* widget() const override;
    QListWidget* list() const { return list_; }

protected:
    void pushKind() override;
    bool mouse(QObject* watched, QEvent* event) override;
    QList<QObject*> watchedObjects() const override;

private:
    // Shows the model's rows when they changed; returns k when they are the shown rows moved
    // by k (their pixels were moved, only the new rows are drawn), else 0.
    int pushRows();
    int shiftOf(const std::vector<QString>& next) const;
    // The part of the rows no later widget is drawn over, where Qt moves pixels; `hidden`
    // gets what later widgets that paint all of their place hide.
    QRect uncoveredArea(QRegion& hidden) const;
    void wheel(int notches);

    ListBox& box_;
    QListWidget* list_;
    int wheelRest_ = 0;
    std::uint64_t shownRevision_ = ~std::uint64_t(0);
    int shownRowPixels_ = -1;
};

} // namespace qvkm::qt
