/*
 * Keeps the list of tables that registered with the bar and tracks which one is active as an index
 * into that list, with -1 meaning none. QVRegTable appends to tables_. InitBounds clears the list
 * once per initialisation, and ReadProperties resets that flag, so the first registration after a
 * load starts a fresh list. QVTableActivated deactivates the previously active table before moving
 * the index. QVBackgroundProcess keeps a nesting count that, while above zero, makes activation
 * and reposition calls do nothing. Errors raised inside these link methods are caught and passed
 * to ShowHandlerError instead of reaching the caller.
 */
#include "controlbar/ControlBar.h"

#include "foundation/ErrorReporting.h"
#include "host/Extender.h"
#include "host/Form.h"
#include "host/Host.h"

namespace qvkm {

ControlBar::ControlBar() : Control("ControlBar") { setSize(1200, 3975); }

ControlBar::~ControlBar() = default;

void ControlBar::Initialize() { Host::current().setHelpFile(helpFilePath()); }

void ControlBar::ReadProperties(PropertyBag&)
{
    // Clearing barInitialised_ here makes the next QVRegTable call InitBounds, so tables
    // registered before a reload are dropped instead of kept alongside the new ones.
    activeTable_ = -1;
    browseMode_ = true;
    backgroundCount_ = 0;
    barInitialised_ = false;
}

void ControlBar::Show()
{
    if (userMode())
        StartUpLinks(QVControls());
}

void ControlBar::InitBounds()
{
    // Only the first call after a reset clears the list; later calls leave the registered tables
    // alone.
    if (barInitialised_)
        return;
    tables_.clear();
    barInitialised_ = true;
}

void ControlBar::QVRegTable(Extender& table)
{
    try {
        if (!barInitialised_)
            InitBounds();
        tables_.push_back(&table);
    } catch (const Error& e) {
        ShowHandlerError(e, extender(), "19 ");
    }
}

int ControlBar::indexOf(const Extender& table) const
{
    for (std::size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i] == &table)
            return static_cast<int>(i);
    return -1;
}

void ControlBar::activate(Extender& table)
{
    // A table that never registered gives -1. When no table is active, that equals activeTable_
    // and the call returns at once; when another table is active, that table is deactivated and
    // activeTable_ becomes -1.
    const int i = indexOf(table);
    if (i == activeTable_)
        return;
    if (!browseMode_)
        ShowDesignError("Design error. Subroutine 'QVTableActivated'");
    // The old table is told to deactivate before the index moves, so only the newly activated
    // table is left marked active.
    if (activeTable_ != -1)
        as<TableLink>(*tables_[static_cast<std::size_t>(activeTable_)]).QVAction(ActionDeactivate);
    activeTable_ = i;
}

void ControlBar::QVTableActivated(Extender& table, std::int16_t)
{
    // During a background pass the call is ignored entirely, and activeTable_ keeps the index it
    // had before the pass.
    if (backgroundCount_ != 0)
        return;
    try {
        activate(table);
    } catch (const Error& e) {
        // If activation failed before the bar was ever initialised, the list is reset and the
        // activation is tried once more; a second failure is reported with the same code as a
        // first failure after initialisation.
        if (!barInitialised_) {
            InitBounds();
            try {
                activate(table);
                return;
            } catch (const Error& again) {
                ShowHandlerError(again, extender(), "17 ");
                return;
            }
        }
        ShowHandlerError(e, extender(), "17 ");
    }
}

void ControlBar::QVTableReposition(Extender& table, std::int16_t)
{
    try {
        const int i = indexOf(table);
        // Only the active table's repositioning matters, and none matters while a background pass
        // is running.
        if (backgroundCount_ != 0 || i != activeTable_)
            return;
        if (!browseMode_)
            ShowDesignError("Design error. Subroutine 'QVTableReposition'");
    } catch (const Error& e) {
        ShowHandlerError(e, extender(), "");
    }
}

void ControlBar::QVBackgroundProcess(bool flag)
{
    // Each true call adds one and each false call removes one, so nested passes must be balanced.
    // The floor at zero absorbs an extra false: true, false, false leaves 0, not -1.
    backgroundCount_ = static_cast<std::int16_t>(backgroundCount_ + (flag ? 1 : -1));
    if (backgroundCount_ < 0)
        backgroundCount_ = 0;
}

} // namespace qvkm
