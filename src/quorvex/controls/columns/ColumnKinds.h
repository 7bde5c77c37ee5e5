#pragma once
// Registers the five column kinds ("ColumnEdit", "ColumnNoEdit", "ColumnAutoID",
// "ColumnSelect", "ColumnCode") with a control factory, for form documents and designers.
namespace qvkm {

class ControlFactory;

void addColumnKinds(ControlFactory& factory);

} // namespace qvkm
