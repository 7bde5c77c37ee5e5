#pragma once
// The Table: the browse list over one record source, the centre of a data form. It links to
// its ControlBar by name, keeps its registered columns in TabIndex order and becomes the
// command bar's active Table when it is shown or used.
#include "foundation/Protocol.h"
#include "host/Control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvkm {

class Table : public Control, public TableLink {
public:
    Table();
    ~Table() override;

    // Link property: the name (ControlTitle) of the command bar. Writes are ignored while the
    // form runs.
    const std::string& ControlBar() const { return controlBar_; }
    void setControlBar(const std::string& name);

    // QvControl
    std::string QVCntType() const override { return tag::Table; }
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override;

    // TableLink
    void QVRegField(Extender& column) override;
    void QVActivate() override;
    void QVAction(std::int16_t action) override;
    bool QVCheckFieldValid() const override { return checkFieldValid_; }
    void setQVCheckFieldValid(bool value) override { checkFieldValid_ = value; }
    std::int16_t QVCurrentState() const override { return state_; }

    // Life cycle.
    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;
    void Show() override;

    // Run-time links (read by tests and by the other parts of the Table).
    Extender* LinkedControlBar() const { return linkedControlBar_; }
    const std::vector<Extender*>& Columns() const { return columns_; }
    int ActiveField() const { return activeField_; }
    bool BoundsInitialised() const { return boundsInitialised_; }
    // The browse-state flags word sent to the command bar.
    std::int16_t StateFlags() const;

private:
    void startUp();

    std::string controlBar_;
    Extender* linkedControlBar_ = nullptr;
    std::vector<Extender*> columns_;
    int activeField_ = -1;
    bool boundsInitialised_ = false;
    std::int16_t state_ = StateInactive;
    bool checkFieldValid_ = false;
    std::int16_t enabledActions_ = 0;
};

} // namespace qvkm
