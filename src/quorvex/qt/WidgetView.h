#pragma once
// The Qt rendering of one widget model. The model stays the truth: every change it reports
// (observer) marks the view dirty and the view pushes the model's state into its Qt widget
// when flushed, writing only what differs from what the widget shows (a record move repaints
// the widgets whose text changed, nothing else); every input a person gives the Qt widget is
// forwarded to the model as its user action and Qt's own handling of it is suppressed, so a
// behaviour never happens twice. Keys go to the surface the view lives on (a form's FormView,
// a property page's PageView), which sends them to its focused model.
#include <QObject>
#include <QPalette>

#include <functional>
#include <string>

class QInputMethodEvent;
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

    // The width in pixels the widget needs to show its content whole, when that is more than
    // its model's width (0 otherwise). A form widens the widget's frame for it where no other
    // control stands in the way.
    virtual int wantedWidth() const { return 0; }

    // Starts receiving the Qt widget's input; called once the widget is made.
    void watch();

    // The name assistive technology gives the widget: its caption where it has one, else its
    // control's name (the Qt widget's class gives the role).
    std::string accessibleName() const;
    // Its description: the name of its control, with the widget's own where the control has
    // several ("Bar1 EditBtn(2)"), so a caption always comes with the control it belongs to.
    std::string accessibleDescription() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The kind's own part of the state: text, items, selection, value ...
    virtual void pushKind() = 0;
    // False for a kind whose Qt widget stays enabled when its model is not (it is drawn as it
    // is, and its view refuses the input itself).
    virtual bool greyedWhenDisabled() const { return true; }
    // The kind's mouse handling; true when the event is consumed.
    virtual bool mouse(QObject* watched, QEvent* event);
    // The Qt objects whose input is watched (the widget and the parts that receive events).
    virtual QList<QObject*> watchedObjects() const;
    // Runs a user action on the model (errors become message boxes; the surface is flushed).
    void act(const std::function<void()>& action);
    // True while the view writes into its Qt widget: signals Qt raises then are not input.
    bool pushing() const { return pushing_; }
    ViewSurface& surface() const { return surface_; }
    // Gives a colour role of the widget's palette the model's colour (a colour number, system
    // colours included), in the Active and Inactive groups or, with allGroups, in every group.
    // Nothing is set when the widget already shows it: a push writes only what changed, as a
    // changed palette repaints the widget and all it holds.
    static void setColour(QWidget* w, QPalette::ColorRole role, int colour, bool allGroups);

private:
    // Text a dead key, compose or an input method commits; true when it was taken.
    bool inputMethod(QObject* watched, QInputMethodEvent& e);

    Widget& model_;
    ViewSurface& surface_;
    Widget* container_ = nullptr;
    int observer_ = 0;
    bool dirty_ = true;
    bool pushing_ = false;
};

} // namespace qvkm::qt
