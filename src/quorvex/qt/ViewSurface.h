#pragma once
// What a widget view lives on: a form (FormView) or a property page (PageView). The surface
// routes the keys its widgets receive to its focused model, runs a person's actions on the
// models (an escaping error becomes a message box, then the surface is flushed), and pushes the
// models' changes into the Qt widgets when flushed. Every live surface takes part in flushAll,
// which the host runs before and after a modal dialog. The shared rules of rendering widget
// models (which view draws which kind, containment in picture boxes, the keys a text field
// keeps native) are here, so that forms and pages draw and type alike.
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace qvkm {
class Widget;
}

namespace qvkm::qt {

class WidgetView;

class ViewSurface {
public:
    virtual ~ViewSurface();
    ViewSurface(const ViewSurface&) = delete;
    ViewSurface& operator=(const ViewSurface&) = delete;

    // Pushes every pending model change into the Qt widgets and moves the Qt focus.
    virtual void flush() = 0;
    // Flushes from the event loop (once, however often it is asked before it runs).
    virtual void scheduleFlush() = 0;
    // Runs a person's action on the models: an error that escapes it is shown in a message box;
    // then the surface is flushed.
    virtual void run(const std::function<void()>& action);
    // Key input of the surface's widgets. True when the key was taken (Qt does not apply it).
    virtual bool keyPress(const QKeyEvent& e) = 0;
    virtual bool keyRelease(const QKeyEvent& e) = 0;

    // Flushes every live surface (forms and pages).
    static void flushAll();

    // The view of a widget model shown on this surface; nullptr when it shows no such widget.
    WidgetView* viewOf(const Widget& w) const;
    QWidget* qtWidgetOf(const Widget& w) const;

    // The view of a widget model of the kinds the view knows (ListBox, ComboBox, TextBox,
    // Label, CommandButton, CheckBox, PictureBox, ScrollBar); nullptr for another kind.
    static std::unique_ptr<WidgetView> makeView(Widget& w, ViewSurface& surface, QWidget* parent);
    // The views of a group of widgets (a control's, a page's) in their order, drawn in parent:
    // later widgets over earlier ones, and a widget that follows a picture box of the group and
    // starts inside it drawn inside it (clipped). Each Qt widget is named after its model.
    static std::vector<std::unique_ptr<WidgetView>> makeViews(const std::vector<Widget*>& widgets,
                                                              ViewSurface& surface, QWidget* parent);
    // Clipboard and undo keys (Ctrl+C/V/X/A/Z/Y/Insert) of a text field stay native; their result
    // comes back as an edit.
    static bool nativeEditingKey(const QKeyEvent& e, QWidget* focus);

protected:
    ViewSurface() = default;
    // Joins and leaves flushAll. A surface enlists once it can be flushed.
    void enlist();
    void delist();
    // Takes the views the surface shows (in drawing order).
    void adopt(std::vector<std::unique_ptr<WidgetView>> views);
    // Pushes the pending changes of every view, then gives the Qt focus to the view of the
    // model that has the focus (the surface's focused widget), so Qt's focus follows the model.
    void flushViews(const Widget* focused);
    // How far right (in the parent's pixels) the widgets drawn in `parent` want to reach
    // (WidgetView::wantedWidth); 0 when none wants more than its model's width.
    int wantedRight(const QWidget* parent) const;

private:
    std::vector<std::unique_ptr<WidgetView>> views_;
    std::map<const Widget*, WidgetView*> byModel_;
};

} // namespace qvkm::qt
