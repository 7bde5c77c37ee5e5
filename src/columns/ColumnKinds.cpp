/*
 * Registers the five column kinds with the control factory, so a kind name in a form builds a new
 * control of that class.
 */
#include "columns/ColumnKinds.h"

#include "columns/ColumnAutoID.h"
#include "columns/ColumnCode.h"
#include "columns/ColumnEdit.h"
#include "columns/ColumnNoEdit.h"
#include "columns/ColumnSelect.h"
#include "host/ControlFactory.h"

namespace qvkm {

void addColumnKinds(ControlFactory& factory)
{
    // Each registered name matches the kind string that class passes to Column.
    factory.add("ColumnEdit", [] { return std::make_unique<ColumnEdit>(); });
    factory.add("ColumnNoEdit", [] { return std::make_unique<ColumnNoEdit>(); });
    factory.add("ColumnAutoID", [] { return std::make_unique<ColumnAutoID>(); });
    factory.add("ColumnSelect", [] { return std::make_unique<ColumnSelect>(); });
    factory.add("ColumnCode", [] { return std::make_unique<ColumnCode>(); });
}

} // namespace qvkm
