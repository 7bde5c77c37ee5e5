#pragma once
// The Qt rendering of one widget model. The model stays the truth: every change it reports
// (observer) marks the view dirty and the view pushes the model's whole state into its Qt
// widget when flushed; every input a person gives the Qt widget is forwarded to the model as
// its user action and Qt's own handling of it is suppressed, so a behaviour never happens
// twice. Keys go to the surface the view lives on (a form's FormView, a property page's
// PageView), which sends them to its focused model.
#include <QObject>

#include <functional>
#include <string>

class QWidget;

namespace qvkm {
class Widget;
}

namespace qvkm::qt {

class ViewSurface;

class WidgetView : public QObject {
public:
    WidgetView(Widget& model, ViewSurface& surface);
    ~WidgetView() override;

    Widget& model() const { return model_; }
    virtual QWidget* widget() const = 0;
    // The widget that contains this one, when it is drawn inside a picture box of its control.
    void setContainer(Widget* container) { container_ = container; }
    Widget* container() const { return container_; }

    bool dirty() const { return dirty_; }
    void markDirty();
    // Pushes the model's state into the Qt widget when it changed since the last push.
    void flush();
    // Pushes the whole state now.
    void push();

    // Starts receiving the Qt widget's input; called once the widget is made.
    void watch();

    // The name assistive technology gives the widget (the Qt widget's class gives the role).
    std::string accessibleName() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The kind's own part of the state: text, items, selection, value ...
    virtual void pushKind() = 0;
    // The kind's mouse handling; true when the event is consumed.
    virtual bool mouse(QObject* watched, QEvent* event);
    // The Qt objects whose input is watched (the widget and the parts that receive events).
    virtual QList<QObject*> watchedObjects() const;
    // Runs a user action on the model (errors become message boxes; the surface is flushed).
    void act(const std::function<void()>& action);
    // True while the view writes into its Qt widget: signals Qt raises then are not input.
    bool pushing() const { return pushing_; }
    ViewSurface& surface() const { return surface_; }

private:
    Widget& model_;
    ViewSurface& surface_;
    Widget* container_ = nullptr;
    int observer_ = 0;
    bool dirty_ = true;
    bool pushing_ = false;
};

} // namespace qvkm::qt
