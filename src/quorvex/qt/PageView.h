#pragma once
// The Qt rendering of one property page (PropertyPage): its widget models drawn by the same
// widget views as a form's, at their places in twips, inside a plain panel (a tab of the
// frame's dialog). Keys go to the page's focused widget as user actions (userType for text,
// userKey otherwise; clipboard and undo keys of a text field stay native); Tab and Shift+Tab move
// the page's focus through its widgets in page order; Alt+letter clicks the first button or
// check box with that access key, or moves the focus past a label with it. The Qt focus follows
// the page's focus. An error a page's handler lets through is shown in a critical box, as the
// frame shows the errors of its pages. The page must outlive its view.
#include "quorvex/qt/ViewSurface.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qvkm {
class PropertyPage;
class Widget;
} // namespace qvkm

namespace qvkm::qt {

class WidgetView;

class PageView : public QWidget, public ViewSurface {
    Q_OBJECT
public:
    explicit PageView(PropertyPage& page, QWidget* parent = nullptr);
    ~PageView() override;

    PropertyPage& page() const { return page_; }

    void flush() override;
    void scheduleFlush() override;
    bool keyPress(const QKeyEvent& e) override;
    bool keyRelease(const QKeyEvent& e) override;

    // Moves the page's focus to the next (previous) widget in page order that can take it and
    // is a tab stop, wrapping around; from no focus, to the first (last) one.
    void focusNext(bool backwards);

    // The page's extent: its widgets with the margin of the nearest one on the right and below.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    bool accessKey(int letter);

    PropertyPage& page_;
    bool flushQueued_ = false;
};

} // namespace qvkm::qt
