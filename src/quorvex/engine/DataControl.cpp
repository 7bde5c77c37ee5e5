#include "quorvex/engine/DataControl.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/SqliteDatabase.h"
#include "quorvex/engine/odbc/ConnectString.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm {

DataControl::~DataControl() { release(); }

std::string DataControl::engineConnect() const { return connect_ == "Access" ? std::string() : connect_; }

void DataControl::release()
{
    if (recordset_) {
        recordset_->removeRepositionListener(listenerToken_);
        recordset_->Close();
        recordset_.reset();
    }
}

void DataControl::Refresh()
{
    release();
    // A server's database is named by the connect string alone; a file needs its name.
    if (text::trim(databaseName_).empty() && !odbc::isOdbcConnect(connect_)) {
        database_.reset();
        openedKey_.clear();
        return;
    }
    const std::string key = fmt::format("{}\n{}\n{}\n{}", databaseName_, engineConnect(), exclusive_, readOnly_);
    // A file read as it stood (another account's WAL file, see SqliteConnection) is opened
    // again once others changed it: a Refresh shows their changes.
    bool outdated = false;
    if (const auto* sqlite = dynamic_cast<const SqliteDatabase*>(database_.get())) {
        try {
            outdated = sqlite->connection()->outdated();
        } catch (const Error&) { // closed: left as it is
        }
    }
    if (!database_ || key != openedKey_ || outdated) {
        if (database_)
            database_->Close();
        database_.reset();
        openedKey_.clear();
        database_ = DBEngine::OpenDatabase(databaseName_, exclusive_, readOnly_, engineConnect());
        openedKey_ = key;
    }
    if (recordSource_.empty())
        return;
    recordset_ = database_->OpenRecordset(recordSource_, recordsetType_);
    listenerToken_ = recordset_->addRepositionListener([this] {
        if (onReposition_)
            onReposition_();
    });
    if (onReposition_)
        onReposition_();
}

Recordset& DataControl::requireRecordset() const
{
    if (!recordset_)
        raise(err::ObjectNotSet, "The data source has no open record set.");
    return *recordset_;
}

} // namespace qvkm
