/*
 * Declares a Column kind whose type tag, returned by QVCntType, is tag::ColumnNoEdit.
 */
#pragma once
#include "columns/Column.h"

namespace qvkm {

class ColumnNoEdit : public Column {
public:
    ColumnNoEdit() : Column("ColumnNoEdit") {}
    std::string QVCntType() const override { return tag::ColumnNoEdit; }
};

} // namespace qvkm
