#pragma once
// A list box model shown by a QListWidget. The rows are exactly the model's row height, so the
// rows the model counts as visible are the rows shown. Mouse presses become userClick(row),
// double clicks userDblClick; Qt never moves the selection itself. The wheel scrolls the rows
// (TopIndex); over a list whose rows all show, it turns the scroll bar of the list's control
// (a Table's list shows one window of records and its scroll bar moves the records).
#include "quorvex/qt/WidgetView.h"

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
    void wheel(int notches);

    ListBox& box_;
    QListWidget* list_;
    int wheelRest_ = 0;
};

} // namespace qvkm::qt
