#pragma once
// A property page as a model: what the page shows (its widgets, as widget models) and what the
// host's property-page frame gives it (the selected controls, the Changed mark, the
// SelectionChanged and ApplyChanges calls). Tests drive pages through their widgets' user entry
// points; the Qt view shows the same models inside its frame.
#include "quorvex/host/Widget.h"

#include <functional>
#include <string>
#include <vector>

namespace qvkm {

class Extender;

class PropertyPage {
public:
    explicit PropertyPage(std::string caption);
    virtual ~PropertyPage();
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    // The caption of the page's tab in the frame.
    const std::string& Caption() const { return caption_; }

    // The controls the developer selected; a page edits item 0. Error 9 for a missing item.
    const std::vector<Extender*>& SelectedControls() const { return selected_; }
    Extender& SelectedControl(int index) const;

    // The Changed mark: set by the page on every edit; enables the frame's Apply button.
    bool Changed() const { return changed_; }
    void setChanged(bool v);

    // From the frame: the selection changed (load the page from SelectedControls(0)).
    virtual void SelectionChanged() = 0;
    // From the frame: the user applied; write the page into the selected control.
    virtual void ApplyChanges() {}

    // The page's widgets in their order on the page (top to bottom).
    const std::vector<Widget*>& widgets() const { return widgets_; }
    Widget* widget(const std::string& name) const;
    // The widget holding the page's focus, nullptr when none.
    Widget* focusedWidget() const { return focused_; }

    // Frame side.
    void setSelectedControls(std::vector<Extender*> controls) { selected_ = std::move(controls); }
    std::function<void(PropertyPage&)> onChangedMark;

protected:
    // Marks the page changed, unless the page itself is setting its widgets (quiet).
    void edited()
    {
        if (!quiet_)
            setChanged(true);
    }
    // True while the page itself sets its widgets: their events are no edits of the developer.
    bool quiet() const { return quiet_; }
    // While one lives, the page's own settings of its widgets are no edits.
    class Quiet {
    public:
        explicit Quiet(PropertyPage& page) : flag_(page.quiet_), was_(page.quiet_) { flag_ = true; }
        ~Quiet() { flag_ = was_; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        bool& flag_;
        bool was_;
    };
    // The hourglass pointer while a page works; the previous pointer comes back on every way
    // out.
    class Hourglass {
    public:
        Hourglass();
        ~Hourglass();
        Hourglass(const Hourglass&) = delete;
        Hourglass& operator=(const Hourglass&) = delete;

    private:
        int previous_;
    };
    // A message box without a title of its own.
    static int box(const std::string& text, int style);

    // Registers a widget of the page. The page keeps one focused widget: a widget that takes
    // the focus (a click, SetFocus) takes it from the one that had it, LostFocus first.
    void addWidget(Widget& w);

private:
    void focusMoved(Widget& w);

    std::string caption_;
    std::vector<Extender*> selected_;
    bool changed_ = false;
    bool quiet_ = false;
    std::vector<Widget*> widgets_;
    Widget* focused_ = nullptr;
};

} // namespace qvkm
