#include "quorvex/controls/columns/DirectoryColumn.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/RowReader.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/ItemList.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/PropertySchema.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qvkm {

DirectoryColumn::DirectoryColumn(std::string kind, const char* comboName, const char* pictureName,
                                 const char* labelName)
    : Column(std::move(kind)), combo_(comboName), picture_(pictureName), label_(labelName)
{
    const FontPtr font = qvkm::Font::fixedPitch();
    combo_.setSorted(true);
    combo_.setEnabled(false);
    combo_.setFont(font);
    picture_.setEnabled(false);
    label_.setFont(font);
    label_.setUseMnemonic(false); // shows data: an "&" in it is text
    addWidget(combo_);
    addWidget(picture_);
    addWidget(label_);
    // Laid out on the first Resize: the layout asks the host for screen metrics, and a
    // control may be made before any host exists.
}

void DirectoryColumn::setDirDataBase(const Variant& v)
{
    dirDataBase_ = v;
    PropertyChanged("DirDataBase");
}

void DirectoryColumn::setDirTable(const Variant& v)
{
    dirTable_ = v;
    PropertyChanged("DirTable");
}

void DirectoryColumn::setDirFldString(const Variant& v)
{
    dirFldString_ = v;
    PropertyChanged("DirFldString");
}

PropertySchema DirectoryColumn::directorySchema(const PropertySchema& codeField)
{
    using Own = SchemaOf<DirectoryColumn>::Flags;
    const PropertySchema head =
        SchemaOf<DirectoryColumn>()
            .variant("DirDataBase", "", "Kept for reference; the list is read from the Table's database",
                     &DirectoryColumn::dirDataBase_, &DirectoryColumn::setDirDataBase, Own{.path = true})
            .variant("DirTable", "", "The directory table the pick list is read from", &DirectoryColumn::dirTable_,
                     &DirectoryColumn::setDirTable);
    const PropertySchema tail = SchemaOf<DirectoryColumn>().variant(
        "DirFldString", "", "The directory field whose text the list shows", &DirectoryColumn::dirFldString_,
        &DirectoryColumn::setDirFldString);
    return head + codeField + tail + ColumnSchema();
}

void DirectoryColumn::applyFont(const FontPtr& f)
{
    combo_.setFont(f);
    label_.setFont(f);
    layout();
}

// The label shows the value; the combo box takes the same colours so that an opened list
// matches it.
void DirectoryColumn::applyForeColor(std::int32_t c)
{
    label_.setForeColor(c);
    combo_.setForeColor(label_.ForeColor());
}

void DirectoryColumn::applyBackColor(std::int32_t c)
{
    label_.setBackColor(c);
    combo_.setBackColor(label_.BackColor());
}

void DirectoryColumn::Resize() { layout(); }

void DirectoryColumn::layout()
{
    combo_.Move(0, 0, Width(), combo_.Height()); // the height follows the font
    setHeight(combo_.Height());
    const Host& host = Host::current();
    const int button = (host.scrollBarWidthPixels() + 2) * host.twipsPerPixelX();
    picture_.Move(0, 0, std::max(0, combo_.Width() - button), combo_.Height());
    label_.Move(0, 0, Width(), picture_.Height());
}

void DirectoryColumn::QVEnable(std::int16_t mode)
{
    if (!Bound())
        return;
    try {
        const bool editing = mode == StateAdd || mode == StateEdit;
        combo_.setEnabled(editing);
        extender().setEnabled(editing);
    } catch (const Error& e) {
        showError(e);
    }
}

bool DirectoryColumn::HasDelField(Database& db, const std::string& table)
{
    try {
        return text::equalsNoCase(db.TableDefs()->Item(table)->Fields()->Item("DEL")->Name(), "DEL");
    } catch (...) {
        return false;
    }
}

std::string DirectoryColumn::bracketed(const Variant& name)
{
    if (!name.isString())
        raise(err::TypeMismatch);
    const std::string n = name.toString();
    SqlDialect::checkName(n);
    return "[" + n + "]";
}

std::unique_ptr<RowReader> DirectoryColumn::openDirectory(const std::shared_ptr<Database>& db)
{
    const std::string table = bracketed(dirTable_);
    std::string distinct = "SELECT DISTINCT " + directoryFields() + " FROM " + table;
    // Directory rows marked deleted are not offered.
    if (HasDelField(*db, dirTable_.toString()))
        distinct += " WHERE [DEL] IS NULL";
    // No ORDER BY: the rows are put in the list's own order here (ListOrderRows), which costs
    // a fraction of the database's sort of a folded expression and is exactly the order the
    // sorted list compares in (a server's LOWER folds more than ASCII letters).
    return db->OpenForwardOnly(distinct);
}

namespace {

// The directory's rows in the sorted list's order (ItemList::sortsBefore on the text of the
// first field, equal texts in the order read), so that each entry joins the end of the list
// instead of being inserted in its middle. The rows are held once, as read.
class ListOrderRows final : public RowReader {
public:
    explicit ListOrderRows(RowReader& rows) : width_(rows.fieldCount())
    {
        if (width_ <= 0)
            return;
        std::vector<std::string> keys;
        while (rows.next()) {
            for (int i = 0; i < width_; ++i)
                cells_.push_back(rows.value(i));
            const Variant& text = cells_[cells_.size() - static_cast<std::size_t>(width_)];
            std::string key;
            try {
                if (!text.isNull())
                    key = text.toString();
            } catch (const Error&) {
                // The list's own fill meets the same value again and handles it as it does.
            }
            keys.push_back(std::move(key));
        }
        order_.resize(keys.size());
        for (std::size_t i = 0; i < order_.size(); ++i)
            order_[i] = i;
        const auto before = [&keys](std::size_t a, std::size_t b) { return ItemList::sortsBefore(keys[a], keys[b]); };
        if (!std::is_sorted(order_.begin(), order_.end(), before))
            std::stable_sort(order_.begin(), order_.end(), before);
    }
    bool next() override
    {
        if (at_ <= order_.size())
            ++at_;
        return at_ <= order_.size();
    }
    int fieldCount() const override { return width_; }
    Variant value(int i) const override
    {
        if (at_ == 0 || at_ > order_.size())
            raise(err::NoCurrentRecord);
        if (i < 0 || i >= width_)
            raise(err::ItemNotFound);
        return cells_[order_[at_ - 1] * static_cast<std::size_t>(width_) + static_cast<std::size_t>(i)];
    }
    void close() override
    {
        cells_.clear();
        order_.clear();
        at_ = 0;
    }

private:
    int width_;
    std::vector<Variant> cells_;       // the rows read, field by field
    std::vector<std::size_t> order_;   // rows in the list's order
    std::size_t at_ = 0;               // 1-based current row, 0 before the first
};

} // namespace

void DirectoryColumn::afterBind()
{
    std::string connect;
    try {
        connect = table().Connect();
    } catch (const Error& e) {
        showError(e);
        return;
    }
    if (connect == "Access")
        connect.clear();

    std::shared_ptr<Database> db;
    std::unique_ptr<RowReader> rows;
    try {
        // Relative names resolve as the Table's data source resolves them: the same text.
        db = DBEngine::OpenDatabase(table().DatabaseName(), false, true, connect);
        rows = openDirectory(db);
    } catch (const Error&) {
        rows.reset();
        if (db) {
            try {
                db->Close();
            } catch (...) {
            }
        }
        RaiseConfigurationError(extender().Name() + ": Error binding with the Directory table", "ERROR_DIR_CODE");
    }
    bool closed = false;
    try {
        combo_.Clear();
        ListOrderRows sorted(*rows);
        rows->close();
        db->Close();
        closed = true; // the connection is free before the list is filled
        fillList(sorted);
    } catch (const Error& e) {
        if (!closed) {
            try {
                rows->close();
                db->Close();
            } catch (...) {
            }
        }
        showError(e);
    }
}

} // namespace qvkm
