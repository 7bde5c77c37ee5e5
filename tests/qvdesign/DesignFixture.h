#pragma once
// A design document on the headless host, with the factory of every kind, and a record of
// what the document told its observers.
#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "qvdesign/DesignDocument.h"
#include "qvdesign/PropertySheet.h"
#include "quorvex/forms/ControlKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvkm::test {

class DesignFixture : public ::testing::Test {
protected:
    DesignFixture() { watch(doc); }

    void watch(qvdesign::DesignDocument& d)
    {
        d.onChanged = [this] { ++changes; };
        d.onStructureChanged = [this] { ++structureChanges; };
    }
    void resetNotices()
    {
        changes = 0;
        structureChanges = 0;
    }

    // "Name" or "Name(Index)" of every control, in container order.
    static std::vector<std::string> titles(const Form& form)
    {
        std::vector<std::string> t;
        for (int i = 0; i < form.count(); ++i) {
            const Extender& e = form.item(i);
            t.push_back(e.isArrayMember() ? e.Name() + "(" + std::to_string(e.Index()) + ")" : e.Name());
        }
        return t;
    }
    std::vector<std::string> titles() const { return titles(doc.form()); }
    std::vector<int> tabIndexes() const
    {
        std::vector<int> t;
        for (int i = 0; i < doc.form().count(); ++i)
            t.push_back(doc.form().item(i).TabIndex());
        return t;
    }

    HeadlessHost host;
    ControlFactory factory = makeControlFactory();
    qvdesign::DesignDocument doc{factory};
    int changes = 0;
    int structureChanges = 0;
};

} // namespace qvkm::test
