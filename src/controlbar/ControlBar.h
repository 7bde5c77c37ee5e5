#pragma once
// The ControlBar: the command bar of a data form. Tables register with it; it keeps which one
// is active and counts the background passes during which it refuses commands.
#include "foundation/Protocol.h"
#include "host/Control.h"

#include <cstdint>
#include <vector>

namespace qvkm {

class ControlBar : public Control, public ControlBarLink {
public:
    ControlBar();
    ~ControlBar() override;

    // QvControl
    std::string QVCntType() const override { return tag::ControlBar; }
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override;

    // ControlBarLink
    void QVRegTable(Extender& table) override;
    void QVTableActivated(Extender& table, std::int16_t actions) override;
    void QVTableReposition(Extender& table, std::int16_t actions) override;
    void QVSetButtons(std::int16_t stateFlags) override { buttonFlags_ = stateFlags; }
    void QVBackgroundProcess(bool flag) override;
    bool QVIsBackgroundProcess() const override { return backgroundCount_ > 0; }

    void Initialize() override;
    void ReadProperties(PropertyBag& bag) override;
    void Show() override;

    const std::vector<Extender*>& Tables() const { return tables_; }
    int ActiveTable() const { return activeTable_; }
    std::int16_t BackgroundCount() const { return backgroundCount_; }
    bool BarInitialised() const { return barInitialised_; }
    bool BrowseMode() const { return browseMode_; }

private:
    int indexOf(const Extender& table) const;
    void activate(Extender& table);

    std::vector<Extender*> tables_;
    int activeTable_ = -1;
    std::int16_t backgroundCount_ = 0;
    bool barInitialised_ = false;
    bool browseMode_ = true;
    std::int16_t buttonFlags_ = 0;
};

} // namespace qvkm
