/*
 * Registers each column kind under its type name, with a function that makes a new instance and
 * the property schema that instance persists.
 */
#include "quorvex/controls/columns/ColumnKinds.h"

#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/host/ControlFactory.h"

namespace qvkm {

void addColumnKinds(ControlFactory& factory)
{
    factory.add("ColumnEdit", [] { return std::make_unique<ColumnEdit>(); }, &ColumnEdit::Schema());
    // ColumnNoEdit and ColumnAutoID are registered with the shared Column schema alone, with no
    // schema of their own here.
    factory.add("ColumnNoEdit", [] { return std::make_unique<ColumnNoEdit>(); }, &Column::ColumnSchema());
    factory.add("ColumnAutoID", [] { return std::make_unique<ColumnAutoID>(); }, &Column::ColumnSchema());
    factory.add("ColumnSelect", [] { return std::make_unique<ColumnSelect>(); }, &ColumnSelect::Schema());
    factory.add("ColumnCode", [] { return std::make_unique<ColumnCode>(); }, &ColumnCode::Schema());
}

} // namespace qvkm
