/*
 * Declares a Column kind whose type tag, returned by QVCntType, is tag::ColumnSelect.
 */
#pragma once
#include "columns/Column.h"

namespace qvkm {

class ColumnSelect : public Column {
public:
    ColumnSelect() : Column("ColumnSelect") {}
    std::string QVCntType() const override { return tag::ColumnSelect; }
};

} // namespace qvkm
