#pragma once
// A stand-in Table for testing the command bar alone: it records every protocol call, answers
// QVActionValid as the test says, and can fail an action on request.
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/ListBox.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvkm::test {

class FakeTable : public Control, public TableLink {
public:
    FakeTable() : Control("FakeTable") { addWidget(list_); }

    // What the test sets.
    std::map<std::int16_t, std::int16_t> valid; // QVActionValid answers; True when absent
    std::vector<std::string> orders;
    std::int16_t orderIndex = 0;
    std::int16_t flags = 0;              // the StateFlags sent on activation
    std::optional<Error> failAction;     // thrown by the next QVAction
    std::optional<Error> failSetOrder;   // thrown by QVSetOrder
    std::vector<std::string>* log = nullptr; // shared by the Tables of one test
    Extender* bar = nullptr;

    ListBox& list() { return list_; }
    std::int16_t state = StateInactive;

    std::string QVCntType() const override { return tag::Table; }
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override {}
    void QVRegField(Extender&) override {}
    void QVActivate() override
    {
        note("activate");
        state = StateBrowse;
        as<ControlBarLink>(*bar).QVTableActivated(extender(), flags);
    }
    std::int16_t QVActionValid(std::int16_t action) override
    {
        note("valid " + std::to_string(action));
        auto it = valid.find(action);
        return it == valid.end() ? True16 : it->second;
    }
    void QVAction(std::int16_t action) override
    {
        note("action " + std::to_string(action));
        if (action == ActionDeactivate)
            state = StateInactive;
        if (failAction) {
            Error e = *failAction;
            failAction.reset();
            throw e;
        }
    }
    std::int16_t QVGetOrders(ComboBox& combo) override
    {
        for (const auto& o : orders)
            combo.AddItem(o);
        return orderIndex;
    }
    void QVSetOrder(std::int16_t n) override
    {
        note("order " + std::to_string(n));
        if (failSetOrder)
            throw *failSetOrder;
        orderIndex = n;
    }
    void QVFieldChanged() override {}
    void QVSetActiveField(Extender&) override {}
    bool QVCheckFieldValid() const override { return false; }
    void setQVCheckFieldValid(bool) override {}
    std::int16_t QVCurrentState() const override { return state; }
    std::shared_ptr<qvkm::Recordset> Recordset() const override { return nullptr; }
    std::shared_ptr<qvkm::Database> Database() const override { return nullptr; }
    const std::string& DatabaseName() const override { return empty_; }
    const std::string& Connect() const override { return empty_; }
    const std::string& RecordSource() const override { return empty_; }

private:
    void note(const std::string& what)
    {
        if (log)
            log->push_back(extender().Name() + " " + what);
    }
    ListBox list_{"V_List"};
    std::string empty_;
};

} // namespace qvkm::test
