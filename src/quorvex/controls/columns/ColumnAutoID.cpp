#include "quorvex/controls/columns/ColumnAutoID.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace qvkm {

ColumnAutoID::ColumnAutoID() : Column("ColumnAutoID")
{
    fieldAutoID_.setBorderStyle(1);
    fieldAutoID_.setUseMnemonic(false); // shows data: an "&" in it is text
    fieldAutoID_.setFont(qvkm::Font::fixedPitch());
    addWidget(fieldAutoID_);
    setSize(1020, 285);
}

void ColumnAutoID::Initialize()
{
    if (!userMode())
        fieldAutoID_.setCaption("Auto ID");
}

void ColumnAutoID::Resize() { fieldAutoID_.Move(0, 0, Width(), Height()); }

void ColumnAutoID::setShownText(const std::string& text)
{
    if (text == fieldAutoID_.Caption())
        return;
    fieldAutoID_.setCaption(text);
    notifyChanged();
}

Variant ColumnAutoID::DataValue()
{
    if (userMode() && !assigned_ && LinkedTable()) {
        TableLink& t = table();
        if (t.QVCurrentState() == StateAdd) {
            // The Table's record set counted the table's rows when it opened; while nobody has
            // written since (its stamp unchanged), that count is the table's count now.
            std::optional<FreeNumbers::KnownRows> known;
            if (const auto rs = t.Recordset())
                if (auto rows = rs->tableRowsAtOpen())
                    known = FreeNumbers::KnownRows{std::move(rows->table), rows->rows,
                                                   [weak = std::weak_ptr<Recordset>(rs), stamp = rows->stamp] {
                                                       const auto set = weak.lock();
                                                       const auto now = set ? set->writeStamp() : std::nullopt;
                                                       return now && *now == stamp;
                                                   }};
            const std::int32_t id =
                GetNextID(t.DatabaseName(), t.Connect(), t.RecordSource(), DataField(), 0, known ? &*known : nullptr);
            setShownText(std::to_string(id));
            assigned_ = true;
        }
    }
    return Variant(fieldAutoID_.Caption());
}

void ColumnAutoID::setDataValue(const Variant& v)
{
    if (userMode())
        return;
    fieldAutoID_.setCaption(NullToEmpty(v));
}

void ColumnAutoID::QVInit()
{
    assigned_ = false;
    dropConnection();
    Column::QVInit();
}

void ColumnAutoID::QVClear()
{
    assigned_ = false;
    Column::QVClear();
}

void ColumnAutoID::refreshValue()
{
    assigned_ = false;
    Column::refreshValue();
}

void ColumnAutoID::saveValue()
{
    // The flag is cleared whether the assignment succeeds or not.
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clear{assigned_};
    // Assigned even when empty: the engine decides what an empty identifier means.
    field().setValue(DataValue());
}

bool ColumnAutoID::changedSinceShown() const
{
    return (userMode() && LinkedTable() && table().QVCurrentState() == StateAdd) || Column::changedSinceShown();
}

std::string ColumnAutoID::GetFromSource(const std::string& recordSource)
{
    std::string s = text::trim(text::upper(recordSource));
    const auto from = s.find(" FROM ");
    if (from != std::string::npos) {
        s = s.substr(from + 6);
        for (const char* keyword : {" WHERE ", " GROUP BY ", " HAVING ", " ORDER BY "}) {
            const auto at = s.find(keyword);
            if (at != std::string::npos) {
                s = s.substr(0, at);
                break;
            }
        }
    }
    s = text::trim(s);
    // A statement ended with ";" ("SELECT * FROM T;") names the table without it.
    while (!s.empty() && (s.back() == ';' || s.back() == ' '))
        s.pop_back();
    // The result is read as SQL: a record source that is a name with a blank or a sign in it
    // (KUNDEN LISTE) is that one name, bracketed, not a table and an alias.
    if (from == std::string::npos && !s.empty() && s.front() != '[' && s.rfind("SELECT", 0) != 0
        && s.find(']') == std::string::npos
        && std::any_of(s.begin(), s.end(), [](char ch) {
               const auto u = static_cast<unsigned char>(ch);
               return u < 0x80 && !std::isalnum(u) && ch != '_';
           }))
        s = "[" + s + "]";
    return s;
}

namespace {

std::int32_t fitted(std::int64_t next)
{
    if (next > std::numeric_limits<std::int32_t>::max())
        raise(err::Overflow);
    return static_cast<std::int32_t>(next);
}

std::string plainConnect(const std::string& connect) { return connect == "Access" ? std::string() : connect; }

} // namespace

std::int32_t ColumnAutoID::NextFreeID(const std::string& databaseName, const std::string& connect,
                                      const std::string& recordSource, const std::string& dataField,
                                      std::int32_t start)
{
    SqlDialect::checkName(dataField);
    auto db = DBEngine::OpenDatabase(databaseName, false, true, plainConnect(connect));
    // The second connection is closed on every way out; a failure while closing changes
    // nothing about the number found.
    struct Closer {
        std::shared_ptr<Database>& db;
        ~Closer()
        {
            try {
                db->Close();
            } catch (...) {
            }
        }
    } closer{db};
    FreeNumbers numbers;
    return fitted(numbers.next(*db, GetFromSource(recordSource), dataField, start));
}

void ColumnAutoID::dropConnection()
{
    numbers_.forget();
    if (numbersDb_) {
        try {
            numbersDb_->Close();
        } catch (...) { // closing an idle read-only connection fails only when it is closed
        }
        numbersDb_.reset();
    }
    numbersDbKey_.clear();
}

ColumnAutoID::~ColumnAutoID() { dropConnection(); }

std::int32_t ColumnAutoID::GetNextID(const std::string& databaseName, const std::string& connect,
                                     const std::string& recordSource, const std::string& dataField,
                                     std::int32_t start, const FreeNumbers::KnownRows* known)
{
    for (int attempt = 0;; ++attempt) {
        try {
            SqlDialect::checkName(dataField);
            const std::string key = databaseName + '\n' + plainConnect(connect);
            if (!numbersDb_ || key != numbersDbKey_) {
                dropConnection();
                numbersDb_ = DBEngine::OpenDatabase(databaseName, false, true, plainConnect(connect));
                numbersDbKey_ = key;
            }
            return fitted(numbers_.next(*numbersDb_, GetFromSource(recordSource), dataField, start, known));
        } catch (const Error& e) {
            // A connection that failed once is opened afresh next time (the file may have moved).
            dropConnection();
            // A server connection that sat idle while the server went away learns of it only
            // now; reading the number is asked once more of a fresh connection, since a failure
            // here gives 0 and the record would be saved with it.
            if (e.number() == err::OdbcConnectionFailed && attempt == 0)
                continue;
            showError(e);
            return 0;
        }
    }
}

} // namespace qvkm
