#pragma once
// The host's property-page frame as a model: it holds the pages of the selected controls,
// gives them the selection (SelectionChanged), enables Apply while any page is marked changed,
// and applies (ApplyChanges) on Apply and OK. Cancel closes without applying. An error that a
// page lets through reaches the frame, which shows it in a critical box, as a host does.
#include "quorvex/design/PropertyPage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class Extender;

class PageFrame {
public:
    PageFrame();
    ~PageFrame();
    PageFrame(const PageFrame&) = delete;
    PageFrame& operator=(const PageFrame&) = delete;

    // The pages a control names, by its type tag, then PageTree ("Whole Construction"):
    // PageTable for a Table; PageColumn for ColumnEdit, ColumnNoEdit and ColumnAutoID;
    // PageColumnSelect for ColumnSelect; PageColumnCode for ColumnCode; PageTree alone for the
    // ControlBar.
    static std::vector<std::unique_ptr<PropertyPage>> pagesFor(const std::string& typeTag);
    // A frame with the pages of the control, opened on it.
    static std::unique_ptr<PageFrame> openFor(Extender& control);

    PropertyPage& addPage(std::unique_ptr<PropertyPage> page);
    int pageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage& page(int index) const;
    template <class P>
    P* find() const
    {
        for (auto& p : pages_)
            if (auto* q = dynamic_cast<P*>(p.get()))
                return q;
        return nullptr;
    }
    // The page shown in front (its tab selected).
    int activePage() const { return active_; }
    void setActivePage(int index);

    // "Property Pages - " + the ControlTitle of the first selected control.
    std::string Caption() const;

    // Gives every page the selection and delivers SelectionChanged; the frame is open
    // afterwards.
    void setSelection(std::vector<Extender*> controls);
    const std::vector<Extender*>& selection() const { return selection_; }

    // Apply is enabled while any page is marked changed.
    bool applyEnabled() const;
    // Applies every page marked changed, in page order. A page's mark is cleared before its
    // ApplyChanges runs; a page that fails to apply marks itself changed again.
    void Apply();
    // Apply, then close; the frame stays open when a page failed to apply.
    void OK();
    // Closes without applying.
    void Cancel();
    bool isOpen() const { return open_; }

    // Told when Apply's enabling may have changed (the view enables its button).
    std::function<void()> onApplyEnabledChanged;

private:
    void deliver(PropertyPage& page, void (PropertyPage::*call)());

    std::vector<std::unique_ptr<PropertyPage>> pages_;
    std::vector<Extender*> selection_;
    int active_ = 0;
    bool open_ = false;
};

} // namespace qvkm
