// Sort orders and the find mark that keeps the current record across a reopening.
#include "quorvex/controls/table/Table.h"

#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/PropertySchema.h"
#include "quorvex/controls/table/RecordSourceSql.h"
#include "quorvex/controls/table/TableInternal.h"

#include <algorithm>
#include <cmath>

namespace qvkm {

// The criterion of the order at orderIndex_ is appended to the record source; an index past the
// end of orders_ (a negative one too, once cast) composes it with an empty criterion.
std::string Table::ComposeSql() const
{
    const std::size_t i = static_cast<std::size_t>(orderIndex_);
    return RecordSourceSql::ComposeSql(recordSource_, i < orders_.size() ? orders_[i].second : std::string());
}

// An empty mark finds nothing without touching the record set; on a match, currentPosition_
// follows the record set's absolute position.
bool Table::FindByFindmark(const std::string& mark)
{
    if (mark.empty())
        return false;
    auto& rs = data_.requireRecordset();
    rs.FindFirst(mark);
    if (rs.NoMatch())
        return false;
    currentPosition_ = static_cast<std::int32_t>(rs.AbsolutePosition());
    return true;
}

void Table::AddOrder(const std::string& mnemonic, const std::string& criterion)
{
    if (QVCurrentState() == StateAdd || QVCurrentState() == StateEdit)
        RaiseConfigurationError("Method 'AddOrder' cannot be used in ADD or EDIT mode", "ADDORDER_CANNOT_BE_USED");
    if (!linkedControlBar_)
        BroadcastInitBounds(QVControls());
    if (!linkedControlBar_)
        return;
    // Each added order leaves orderIndex_ at 1, whichever order was just added.
    orders_.emplace_back(mnemonic, criterion);
    orderIndex_ = 1;
}

std::int16_t Table::QVGetOrders(ComboBox& combo)
{
    // Entry 0 is not offered, so combo item k names orders_[k + 1].
    for (std::size_t i = 1; i < orders_.size(); ++i)
        combo.AddItem(orders_[i].first);
    return orderIndex_;
}

void Table::QVSetOrder(std::int16_t orderIndex)
{
    // Stored before reopening, since ComposeSql reads it; a failed opening closes the Table
    // through failOpening, which raises the error again.
    orderIndex_ = orderIndex;
    try {
        data_.setRecordSource(ComposeSql());
        Reload();
    } catch (Error& e) {
        failOpening(e);
    }
}

} // namespace qvkm
