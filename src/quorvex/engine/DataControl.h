#pragma once
// The data source a Table binds (T_Data): opens a database and a record set on RecordSource,
// and announces every change of the record set's current record, also the moves that
// application code makes on Recordset() itself.
#include "quorvex/engine/Database.h"

#include <functional>
#include <memory>
#include <string>

namespace qvkm {

class DataControl {
public:
    DataControl() = default;
    ~DataControl();
    DataControl(const DataControl&) = delete;
    DataControl& operator=(const DataControl&) = delete;

    // "Access" stands for the empty connect string (a SQLite file).
    const std::string& Connect() const { return connect_; }
    void setConnect(const std::string& v) { connect_ = v; }
    const std::string& DatabaseName() const { return databaseName_; }
    void setDatabaseName(const std::string& v) { databaseName_ = v; }
    const std::string& RecordSource() const { return recordSource_; }
    void setRecordSource(const std::string& v) { recordSource_ = v; }
    bool Exclusive() const { return exclusive_; }
    void setExclusive(bool v) { exclusive_ = v; }
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool v) { readOnly_ = v; }
    int RecordsetType() const { return recordsetType_; }
    void setRecordsetType(int v) { recordsetType_ = v; }

    // Opens the database (again when its name or options changed) and a record set on
    // RecordSource, then announces the current record. With an empty DatabaseName (and a
    // Connect that is no "ODBC;..." string, which names its database itself) nothing is
    // opened and Recordset() and Database() are empty; with an empty RecordSource only the
    // database is opened. Errors of opening reach the caller, and leave Recordset() empty.
    void Refresh();
    std::shared_ptr<qvkm::Recordset> Recordset() const { return recordset_; }
    std::shared_ptr<qvkm::Database> Database() const { return database_; }
    // Closes the record set (the database stays open); Recordset() is empty afterwards.
    void CloseRecordset() { release(); }
    // The record set, or error 91 when none is open.
    qvkm::Recordset& requireRecordset() const;

    void setOnReposition(std::function<void()> handler) { onReposition_ = std::move(handler); }

private:
    void release();
    std::string engineConnect() const;

    std::string connect_;
    std::string databaseName_;
    std::string recordSource_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    int recordsetType_ = dbOpenDynaset;

    std::shared_ptr<qvkm::Database> database_;
    std::string openedKey_;
    std::shared_ptr<qvkm::Recordset> recordset_;
    int listenerToken_ = 0;
    std::function<void()> onReposition_;
};

} // namespace qvkm
