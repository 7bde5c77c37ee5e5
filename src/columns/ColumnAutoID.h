/*
 * A Column that differs from its base only in its kind name and tag.
 */
#pragma once
#include "columns/Column.h"

namespace qvkm {

class ColumnAutoID : public Column {
public:
    ColumnAutoID() : Column("ColumnAutoID") {}
    std::string QVCntType() const override { return tag::ColumnAutoID; }
};

} // namespace qvkm
