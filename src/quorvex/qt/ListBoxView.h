#pragma once
// A list box model shown by a QListWidget. The rows are exactly the model's row height, so the
// rows the model counts as visible are the rows shown. Mouse presses become userClick(row),
// double clicks userDblClick; Qt never moves the selection itself.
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
    ListBox& box_;
    QListWidget* list_;
};

} // namespace qvkm::qt
