#pragma once
// The property-page frame in a real dialog: one tab per page of a PageFrame (in its order, the
// tab captions the pages' captions), each page's widget models rendered by the same widget
// views as a form's, and the frame's OK, Cancel and Apply buttons (Apply enabled while any page
// is marked changed). The models stay the truth: clicks and keys go to the page's widgets as
// user actions (Tab moves the page's focus through its focusable widgets in order), boxes the
// pages show are the host's real message boxes. The dialog closes when the frame closes (OK
// that applied, Cancel, the window's close button = Cancel). The frame must outlive the view;
// deleting it on the view's destroyed() signal is safe (the page views are gone by then).
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QTabWidget;

namespace qvkm {
class PageFrame;
class PropertyPage;
class Widget;
} // namespace qvkm

namespace qvkm::qt {

class PageView;

class PageFrameView : public QDialog {
    Q_OBJECT
public:
    explicit PageFrameView(PageFrame& frame, QWidget* parent = nullptr);
    ~PageFrameView() override;

    PageFrame& frame() const { return frame_; }
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }
    // The view of page i (in the frame's order).
    PageView& pageView(int i) const;
    // The Qt widget that renders a page's widget model; nullptr when none does.
    QWidget* qtWidgetOf(const Widget& w) const;

    // Pushes every pending model change into the Qt widgets (all pages, the buttons); closes
    // the dialog once the frame is closed.
    void flush();

    // OK: the frame applies and closes (the dialog stays open when a page failed to apply).
    void accept() override;
    // Cancel (also the window's close button, and Escape when no widget of the page has the
    // focus): the frame closes without applying.
    void reject() override;

protected:
    bool event(QEvent* e) override;
    // Keys the dialog itself receives (no Qt widget has the focus) go to the page in front
    // first: Tab moves its focus, and a page widget with the focus takes every key; what the
    // page leaves (Enter, Escape without a focused widget) is the dialog's.
    void keyPressEvent(QKeyEvent* e) override;

private:
    PageView* activePageView() const;
    // Runs an action of the frame's buttons; an escaping error is shown in a critical box. Then
    // the view is flushed; closing the dialog with that result when the frame has closed.
    void act(const std::function<void()>& action, int closedResult);

    PageFrame& frame_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::vector<PageView*> pages_;
    std::function<void()> previousApplyHandler_;
    int closedResult_ = Rejected;
};

} // namespace qvkm::qt
