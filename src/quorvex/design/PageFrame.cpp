/*
 * Builds the frame's pages from a control's type tag, hands every page the selection, and applies
 * the pages marked changed, in page order. Each page's change mark is wired to
 * onApplyEnabledChanged, so the view can re-enable Apply. Every SelectionChanged and ApplyChanges
 * call goes through deliver, which turns an Error into a critical message box instead of letting
 * it escape. A failed apply marks its page changed again, so applyEnabled stays true and OK leaves
 * the frame open.
 */
#include "quorvex/design/PageFrame.h"

#include "quorvex/design/PageColumn.h"
#include "quorvex/design/PageColumnCode.h"
#include "quorvex/design/PageColumnSelect.h"
#include "quorvex/design/PageTable.h"
#include "quorvex/design/PageTree.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/link/Protocol.h"
#include "quorvex/host/Host.h"

#include <fmt/format.h>

namespace qvkm {

PageFrame::PageFrame() = default;
PageFrame::~PageFrame() = default;

std::vector<std::unique_ptr<PropertyPage>> PageFrame::pagesFor(const std::string& typeTag)
{
    std::vector<std::unique_ptr<PropertyPage>> pages;
    if (typeTag == tag::Table)
        pages.push_back(std::make_unique<PageTable>());
    else if (typeTag == tag::ColumnEdit || typeTag == tag::ColumnNoEdit || typeTag == tag::ColumnAutoID)
        pages.push_back(std::make_unique<PageColumn>());
    else if (typeTag == tag::ColumnSelect)
        pages.push_back(std::make_unique<PageColumnSelect>());
    else if (typeTag == tag::ColumnCode)
        pages.push_back(std::make_unique<PageColumnCode>());
    // Checked after the type chain, so a tag matched there that also contains "QVKM_" yields two
    // pages. An unmatched tag without it yields none.
    if (typeTag.find("QVKM_") != std::string::npos)
        pages.push_back(std::make_unique<PageTree>());
    return pages;
}

std::unique_ptr<PageFrame> PageFrame::openFor(Extender& control)
{
    auto frame = std::make_unique<PageFrame>();
    for (auto& p : pagesFor(cntTypeOf(control)))
        frame->addPage(std::move(p));
    frame->setSelection({&control});
    return frame;
}

PropertyPage& PageFrame::addPage(std::unique_ptr<PropertyPage> page)
{
    // The lambda captures this. The page is owned by pages_, so it never outlives the frame it
    // calls back into.
    page->onChangedMark = [this](PropertyPage&) {
        if (onApplyEnabledChanged)
            onApplyEnabledChanged();
    };
    pages_.push_back(std::move(page));
    return *pages_.back();
}

PropertyPage& PageFrame::page(int index) const
{
    // With two pages, only 0 and 1 are valid; page(2) or page(-1) raises SubscriptOutOfRange.
    if (index < 0 || index >= pageCount())
        raise(err::SubscriptOutOfRange, fmt::format("There is no page number {}.", index));
    return *pages_[static_cast<std::size_t>(index)];
}

void PageFrame::setActivePage(int index)
{
    (void)page(index);
    active_ = index;
}

std::string PageFrame::Caption() const
{
    return selection_.empty() ? "Property Pages" : "Property Pages - " + ControlTitle(*selection_.front());
}

void PageFrame::deliver(PropertyPage& page, void (PropertyPage::*call)())
{
    try {
        (page.*call)();
    } catch (const Error& e) {
        MessageBoxRequest r;
        r.text = e.description();
        r.style = mb::Critical;
        Host::current().messageBox(r);
        // Apply cleared the mark before the call. Without setting it again, a page that failed to
        // apply would drop out of applyEnabled, and OK would close over the unapplied edits.
        if (call == &PropertyPage::ApplyChanges)
            page.setChanged(true);
    }
}

void PageFrame::setSelection(std::vector<Extender*> controls)
{
    selection_ = std::move(controls);
    open_ = true;
    for (auto& p : pages_) {
        p->setSelectedControls(selection_);
        deliver(*p, &PropertyPage::SelectionChanged);
    }
}

bool PageFrame::applyEnabled() const
{
    for (auto& p : pages_)
        if (p->Changed())
            return true;
    return false;
}

void PageFrame::Apply()
{
    for (auto& p : pages_) {
        if (!p->Changed())
            continue;
        // The mark is cleared first so that anything marking the page during ApplyChanges,
        // including deliver on failure, leaves it marked afterwards.
        p->setChanged(false);
        deliver(*p, &PropertyPage::ApplyChanges);
    }
}

void PageFrame::OK()
{
    Apply();
    // OK only closes when no page is still marked, that is, when every apply succeeded.
    if (!applyEnabled())
        open_ = false;
}

void PageFrame::Cancel() { open_ = false; }

} // namespace qvkm
