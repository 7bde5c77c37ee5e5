/*
 * A Column that differs from its base only in its kind name and tag.
 */
#pragma once
#include "columns/Column.h"

namespace qvkm {

class ColumnEdit : public Column {
public:
    ColumnEdit() : Column("ColumnEdit") {}
    std::string QVCntType() const override { return tag::ColumnEdit; }
};

} // namespace qvkm
