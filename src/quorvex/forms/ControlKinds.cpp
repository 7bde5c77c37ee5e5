/*
 * Builds the factory for every control kind a form document may name. Table and ControlBar bring
 * their own schemas, addColumnKinds adds the column kinds, and four plain widget kinds get their
 * schema from plainControlSchema.
 */
#include "quorvex/forms/ControlKinds.h"

#include "quorvex/controls/columns/ColumnKinds.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/host/PlainControls.h"
#include "quorvex/controls/table/Table.h"

namespace qvkm {

ControlFactory makeControlFactory()
{
    ControlFactory factory;
    factory.add("Table", [] { return std::make_unique<Table>(); }, &Table::Schema());
    factory.add("ControlBar", [] { return std::make_unique<ControlBar>(); }, &ControlBar::Schema());
    addColumnKinds(factory);
    // Each maker captures the kind as a pointer to a string literal, which lives as long as the
    // program, so the factory can call it at any later time.
    for (const char* kind : {"CommandButton", "Label", "TextBox", "CheckBox"})
        factory.add(kind, [kind] { return makePlainControl(kind); }, plainControlSchema(kind));
    return factory;
}

} // namespace qvkm
