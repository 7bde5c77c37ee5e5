/*
 * A Column that differs from its base only in its kind name and tag.
 */
#pragma once
#include "columns/Column.h"

namespace qvkm {

class ColumnCode : public Column {
public:
    ColumnCode() : Column("ColumnCode") {}
    std::string QVCntType() const override { return tag::ColumnCode; }
};

} // namespace qvkm
