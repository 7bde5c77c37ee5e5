/*
 * Builds the ControlFactory a form run uses to make each control from its kind name: Table,
 * ControlBar, the column kinds from addColumnKinds, and four plain controls.
 */
#include "qvrun/ControlKinds.h"

#include "columns/ColumnKinds.h"
#include "controlbar/ControlBar.h"
#include "host/PlainControls.h"
#include "table/Table.h"

namespace qvkm::qvrun {

ControlFactory makeControlFactory()
{
    ControlFactory factory;
    factory.add("Table", [] { return std::make_unique<Table>(); });
    factory.add("ControlBar", [] { return std::make_unique<ControlBar>(); });
    addColumnKinds(factory);
    for (const char* kind : {"CommandButton", "Label", "TextBox", "CheckBox"})
        factory.add(kind, [kind] { return makePlainControl(kind); });
    return factory;
}

} // namespace qvkm::qvrun
