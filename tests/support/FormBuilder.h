/*
 * Builds forms in code for tests. Every control goes through place(), which adds it to the owned
 * Form under a name, container index and tab index, then loads it at once from a PropertyBag
 * carrying its link properties. bar() links nothing, table() names its ControlBar, and column()
 * names its DataTable. take() moves the Form out of the builder. control<C>() casts an extender's
 * object with a reference dynamic_cast, which throws std::bad_cast on a type mismatch.
 */
#pragma once
// Builds small forms in code for tests: controls placed in container order with their link
// properties set as a designer would, then loaded and (optionally) shown.
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/controls/table/Table.h"

#include <memory>
#include <string>

namespace qvkm::test {

class FormBuilder {
public:
    FormBuilder() : form_(std::make_unique<Form>()) {}

    Extender& bar(const std::string& name, int index = -1)
    {
        return place(std::make_unique<ControlBar>(), name, index, {});
    }
    Extender& table(const std::string& name, const std::string& controlBar, int index = -1)
    {
        PropertyBag bag;
        bag.WriteProperty("ControlBar", controlBar);
        return place(std::make_unique<Table>(), name, index, bag);
    }
    template <class C = ColumnEdit>
    Extender& column(const std::string& name, const std::string& dataTable, int tabIndex = -1)
    {
        PropertyBag bag;
        bag.WriteProperty("DataTable", dataTable);
        // Columns are always placed at container index -1. Only their tab index can be chosen.
        return place(std::make_unique<C>(), name, -1, bag, tabIndex);
    }
    Extender& place(std::unique_ptr<Control> c, const std::string& name, int index, PropertyBag bag,
                    int tabIndex = -1)
    {
        // Adding and loading happen back to back, so a control is loaded with the links present
        // when it is placed.
        Extender& e = form_->add(std::move(c), name, index, tabIndex);
        form_->loadControl(e, &bag);
        return e;
    }

    Form& form() { return *form_; }
    std::unique_ptr<Form> take() { return std::move(form_); }

private:
    std::unique_ptr<Form> form_;
};

template <class C>
C& control(Extender& e)
{
    return dynamic_cast<C&>(e.object());
}

} // namespace qvkm::test
