#pragma once
// The Qt rendering of a Form: one frame per control at its extender's place, and inside it one
// WidgetView per widget model. Model changes are pushed when the view is flushed: at once after
// every input it forwards, and otherwise from the event loop (queued), before every modal
// dialog and in DoEvents. Keys go to the form's focused model (Tab moves the focus in the
// form's tab order); Alt+letter reaches the widget whose caption has that access key. The Qt
// focus follows the model's focus. The form must outlive its view.
#include "quorvex/qt/ViewSurface.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qvkm {
class Extender;
class Form;
class Widget;
} // namespace qvkm

namespace qvkm::qt {

class WidgetView;

class FormView : public QWidget, public ViewSurface {
    Q_OBJECT
public:
    explicit FormView(Form& form, QWidget* parent = nullptr);
    ~FormView() override;

    Form& form() const { return form_; }
    // The frame of a control.
    QWidget* frameOf(const Extender& e) const;

    // Pushes every pending model change into the Qt widgets and moves the Qt focus.
    void flush() override;
    void scheduleFlush() override;
    // Flushes every view (forms and property pages): ViewSurface::flushAll.
    static void flushAll();

    // Key input of the form's widgets. True when the key was taken.
    bool keyPress(const QKeyEvent& e) override;
    bool keyRelease(const QKeyEvent& e) override;

    // The size the form asks for, in pixels.
    QSize sizeHint() const override;

signals:
    // The form was unloaded (by its Close button, its code or the window closing).
    void unloaded();

private:
    bool accessKey(int letter);
    void syncFrames();
    int roomRight(const Extender& self, const QRect& place, int wanted) const;

    Form& form_;
    std::vector<std::pair<const Extender*, QWidget*>> frames_;
    bool flushQueued_ = false;
    bool unloadSignalled_ = false;
};

} // namespace qvkm::qt
