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

#include <algorithm>
#include <cmath>

namespace qvkm {

namespace {

// Sets a flag for the life of a scope and puts the previous value back, also when an error
// leaves the scope.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

std::int32_t roundHalfEven(double v) { return static_cast<std::int32_t>(numtext::roundHalfEven(v)); }

bool okOf(const std::vector<Variant>& args) { return args.empty() || args[0].toBool(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and properties

Table::Table() : Control("Table")
{
    addWidget(list_);
    addWidget(scroll_);
    list_.setFont(qvkm::Font::fixedPitch());
    list_.setEnabled(false);
    scroll_.setTabStop(false);
    timer_.setEnabled(false);
    timer_.setInterval(100);
    data_.setConnect("Access");
    setSize(2070, 1575);
    resetRunState();

    list_.onKeyDown = [this](int& k, int s) { onListKeyDown(k, s); };
    list_.onKeyPress = [this](int& a) { onListKeyPress(a); };
    list_.onClick = [this] { onListClick(); };
    list_.onDblClick = [this] { onListDblClick(); };
    list_.onGotFocus = [this] { onListGotFocus(); };
    scroll_.onChange = [this] { onScrollChange(); };
    timer_.onTimer = [this] { onTimer(); };
    data_.setOnReposition([this] { onDataReposition(); });
}

Table::~Table() = default;

void Table::resetRunState()
{
    orders_.assign(1, Order{});
    orderIndex_ = 0;
    delFieldPresent_ = true;
    scrollTracking_ = false;
    refreshDone_ = false;
}

void Table::setControlBar(const std::string& name)
{
    if (userMode())
        return;
    controlBar_ = name;
}

void Table::setColorActive(std::int32_t c)
{
    colorActive_ = c;
    PropertyChanged("ColorActive");
}

void Table::setColorInactive(std::int32_t c)
{
    colorInactive_ = c;
    PropertyChanged("ColorInactive");
}

void Table::setConnect(const std::string& v)
{
    data_.setConnect(v);
    PropertyChanged("Connect");
}

void Table::setDatabaseName(const std::string& v)
{
    data_.setDatabaseName(v);
    PropertyChanged("DatabaseName");
}

void Table::setRecordSource(const std::string& v)
{
    recordSource_ = v;
    PropertyChanged("RecordSource");
}

void Table::setEnableAdd(bool v)
{
    enableAdd_ = v;
    PropertyChanged("EnableAdd");
}

void Table::setEnableEdit(bool v)
{
    enableEdit_ = v;
    PropertyChanged("EnableEdit");
}

void Table::setEnableDel(bool v)
{
    enableDel_ = v;
    PropertyChanged("EnableDel");
}

void Table::setEnableRecall(bool v)
{
    enableRecall_ = v;
    PropertyChanged("EnableRecall");
}

void Table::setEnableErase(bool v)
{
    enableErase_ = v;
    PropertyChanged("EnableErase");
}

void Table::setFont(FontPtr f)
{
    list_.setFont(std::move(f));
    PropertyChanged("Font");
}

void Table::About()
{
    ShowLibraryAbout();
}

const PropertySchema& Table::Schema()
{
    using Own = SchemaOf<Table>::Flags;
    static const PropertySchema schema =
        SchemaOf<Table>()
            .color("ColorActive", 0, "Returns/sets color of active borwser", &Table::colorActive_,
                   &Table::setColorActive)
            .color("ColorInactive", 0, "Returns/sets color of inactive borwser", &Table::colorInactive_,
                   &Table::setColorInactive)
            .text(
                "Connect", "Access",
                "Indicates the source of an open database, a database used in a pass-through query, or an attached "
                "table.",
                [](const Table& t) { return t.data_.Connect(); }, &Table::setConnect, Own{},
                [](Table& t, const std::string& v) { t.data_.setConnect(v); })
            .text(
                "DatabaseName", "", "Returns/sets the name and location of the source of data for a Data control.",
                [](const Table& t) { return t.data_.DatabaseName(); }, &Table::setDatabaseName, Own{.path = true},
                [](Table& t, const std::string& v) { t.data_.setDatabaseName(v); })
            .text("RecordSource", "",
                  "Returns/sets the underlying table, SQL statement, or QueryDef object for a Data control.",
                  &Table::recordSource_, &Table::setRecordSource)
            .boolean("EnableAdd", true, "Sets if adding of record is supported in the table", &Table::enableAdd_,
                     &Table::setEnableAdd)
            .boolean("EnableEdit", true, "Sets if correction of records is supported in the table",
                     &Table::enableEdit_, &Table::setEnableEdit)
            .boolean("EnableDel", true, "Sets if it is possible to mark a record as deleted in the table",
                     &Table::enableDel_, &Table::setEnableDel)
            .boolean("EnableRecall", true, "Sets if it is possible to recall a record marked as deleted in the table",
                     &Table::enableRecall_, &Table::setEnableRecall)
            .boolean("EnableErase", true, "Sets if it possible to erase all records marked 'deleted' in the table",
                     &Table::enableErase_, &Table::setEnableErase)
            .text("ControlBar", "", "", &Table::controlBar_, &Table::setControlBar, Own{.designTimeOnly = true})
            // Stored always; restored apart (readFont): a form saved without it keeps the list's font.
            .font(
                "Font", SchemaOf<Table>::NoDefault, "", [](const Table& t) { return t.list_.Font(); }, &Table::setFont,
                Own{.lenient = true}, [](Table& t, const FontPtr& f) { t.list_.setFont(f); });
    return schema;
}

void Table::InitProperties()
{
    Schema().initialise(*this);
    resetRunState();
}

void Table::ReadProperties(PropertyBag& bag)
{
    boundsInitialised_ = false;
    Schema().restore(*this, bag);
    resetRunState();
    readFont(bag);
}

void Table::readFont(PropertyBag& bag)
{
    const std::optional<Error> failure = Schema().restoreLenient(*this, bag);
    // No stored font (327): the list keeps its own.
    if (failure && failure->number() != err::DataValueNotFound)
        ShowPlainMessage(Error::standardText(failure->number()) + " Code " + Variant(failure->number()).toStr());
}

void Table::WriteProperties(PropertyBag& bag) { Schema().write(*this, bag); }

// ---------------------------------------------------------------------------------------------
// Linking and start-up

void Table::InitBounds()
{
    if (boundsInitialised_)
        return;
    boundsInitialised_ = true; // a failing search is not repeated
    columns_.clear();
    ParentControls& controls = QVControls();
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& item = controls.Item(i);
        if (cntTypeOf(item) != tag::ControlBar)
            continue;
        if (ControlTitle(item) != controlBar_)
            continue;
        linkedControlBar_ = &item;
        as<ControlBarLink>(item).QVRegTable(extender());
        return;
    }
    ReportControlBarLinkError(controlBar_, ControlTitle(extender()));
}

void Table::QVRegField(Extender& column)
{
    if (!boundsInitialised_)
        InitBounds();
    // Ascending TabIndex; a column with the TabIndex of a registered one goes after it.
    const auto at = std::find_if(columns_.begin(), columns_.end(), [&](const Extender* c) {
        return c->TabIndex() > column.TabIndex();
    });
    columns_.insert(at, &column);
}

void Table::Show()
{
    if (!userMode())
        return;
    try {
        startUp();
    } catch (const Error& e) {
        if (configErrorReported())
            return;
        MessageBoxRequest box;
        box.text = e.description();
        box.style = mb::OKOnly | mb::HelpButton;
        box.helpFile = e.helpFile();
        box.helpContext = e.helpContext();
        Host::current().messageBox(box);
        markConfigErrorReported();
    }
}

void Table::startUp()
{
    if (!boundsInitialised_)
        BroadcastInitBounds(QVControls());
    if (linkedControlBar_) {
        timer_.setEnabled(true);
        QVActivate();
    }
}

void Table::onTimer()
{
    if (refreshDone_) {
        timer_.setEnabled(false);
        return;
    }
    // The form must be shown and active. A form on which nothing can take the focus yet (the
    // list is disabled until it is opened, the bar's buttons hidden until then) has no active
    // control, but is active all the same: waiting for a focused control would never open it.
    if (!form().isActive())
        return;
    try {
        Refresh();
    } catch (const Error&) {
        // Start-up errors have been reported where they arose.
    }
}

void Table::WaitContainerShown()
{
    for (;;) {
        try {
            (void)form().ActiveControl();
            return;
        } catch (const Error& e) {
            if (e.number() == err::ObjectNotSet || e.number() == err::FormNotActive) {
                Host::current().doEvents();
                continue;
            }
            ShowPlainMessage(Variant(e.number()).toStr());
            refreshDone_ = true;
            return;
        }
    }
}

void Table::QVActivate()
{
    if (!boundsInitialised_)
        InitBounds();
    state_ = StateBrowse;
    if (linkedControlBar_)
        as<ControlBarLink>(*linkedControlBar_).QVTableActivated(extender(), StateFlags());
    list_.setForeColor(colorActive_);
    RaiseEvent("TableActivated");
}

// ---------------------------------------------------------------------------------------------
// Opening and the browse window

std::string Table::ComposeSql() const
{
    const std::size_t i = static_cast<std::size_t>(orderIndex_);
    return RecordSourceSql::ComposeSql(recordSource_, i < orders_.size() ? orders_[i].second : std::string());
}

long Table::recordCount() const
{
    return data_.requireRecordset().RecordCount();
}

void Table::Refresh()
{
    refreshDone_ = true;
    if (!extender().Enabled())
        return;
    if (!boundsInitialised_)
        BroadcastInitBounds(QVControls());
    if (!linkedControlBar_)
        return;
    if (state_ == StateAdd || state_ == StateEdit)
        RaiseConfigurationError("Method 'Refresh' cannot be used in ADD or EDIT mode", "REFRESH_CANNOT_BE_USED");
    list_.setEnabled(true);
    Host& host = Host::current();
    const int pointer = host.mousePointer();
    host.setMousePointer(pointer::Hourglass);
    checkFieldValid_ = false;
    activeField_ = -1;
    enabledActions_ = static_cast<std::int16_t>((enableAdd_ ? ActionAdd : 0) | (enableEdit_ ? ActionEdit : 0) |
                                                (enableDel_ ? ActionDelete : 0) |
                                                (enableRecall_ ? ActionRecall : 0) |
                                                (enableErase_ ? ActionErase : 0));
    try {
        data_.setRecordSource(ComposeSql());
        Reload();
        // A database or record source that cannot be written offers no command that writes.
        auto db = data_.Database();
        auto rs = data_.Recordset();
        if ((db && !db->Updatable()) || (rs && !rs->Updatable()))
            enabledActions_ = 0;
        Repositioned();
    } catch (const Error& e) {
        const std::string name = extender().Name();
        switch (e.number()) {
        case err::TableNotFound:
        case err::RecordSourceNotFound:
        case err::FromClauseSyntaxError:
        case err::InvalidName: // not a valid table or query name: it cannot name one in the database
            RaiseConfigurationError(name + ": Recordsource '" + recordSource_ + "' not found in database '" +
                                        data_.DatabaseName() + "'",
                                    "RECORDSOURCE_NOT_FOUND");
        case err::DatabaseNotFound:
        case err::FolderNotFound:
        case err::FormatNotAvailable:
            RaiseConfigurationError(name + ": Database '" + data_.DatabaseName() + "' not found",
                                    "DATABASE_NOT_FOUND");
        case err::UnknownNameInStatement:
            RaiseConfigurationError(name + ": Error in SQL '" + recordSource_ + "'", "ERROR_IN_SQL");
        case err::RecordSourceNotDefined:
            RaiseConfigurationError(name + ": Recordsource not defined", "RECORDSOURCE_NOT_DEFINED");
        case err::NoDatabaseOpen:
            RaiseConfigurationError(name + ": DatabaseName not defined", "DATABASE_NOT_DEFINED");
        default:
            throw;
        }
    }
    host.setMousePointer(pointer);
    refreshDone_ = true;
}

void Table::Resize()
{
    // Nothing to lay out before the control is placed: whether the design-time rows are shown
    // depends on the form.
    if (inLayout_ || !attached())
        return;
    LayoutList();
    // Before the record source is open there is no window to set up.
    if (userMode() && boundsInitialised_ && data_.Recordset())
        SetupScroll();
}

void Table::LayoutList()
{
    const bool design = !userMode();
    if (design)
        list_.Clear();
    list_.Move(0, 0, Width(), 0);
    const int h = list_.Height();
    windowSize_ = 1;
    if (design)
        list_.AddItem("");
    list_.setVisible(false);
    // A list that does not grow (no row height) would never fill the control.
    while (h > 0 && Height() > list_.Height()) {
        list_.setHeight(list_.Height() + h);
        if (design)
            list_.AddItem("String " + Variant(windowSize_ + 1).toStr());
        ++windowSize_;
    }
    if (design)
        list_.setList(0, "String  1 of " + Variant(static_cast<int>(windowSize_)).toStr() + " visible");
    list_.setVisible(true);
    {
        FlagScope layout(inLayout_, true);
        setHeight(list_.Height());
    }
    const int w = Host::current().scrollBarWidthPixels() * Host::current().twipsPerPixelX();
    scroll_.Move(Width() - w, 0, w, Height());
}

void Table::Reload()
{
    LayoutList();
    Requery();
    SetupScroll();
}

void Table::Requery()
{
    trackReposition_ = false;
    std::string mark;
    if (auto rs = data_.Recordset())
        mark = RecordSourceSql::GetFindmark(*rs);
    data_.Refresh();
    InitColumns();
    DetectDeleted();
    if (recordCount() > 0) {
        if (mark.empty() || !FindByFindmark(mark)) {
            data_.requireRecordset().MoveLast();
            currentPosition_ = static_cast<std::int32_t>(recordCount() - 1);
        }
    }
    trackReposition_ = true;
}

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

void Table::MoveTo(std::int32_t p)
{
    FlagScope quiet(trackReposition_, false);
    data_.requireRecordset().Move(p - currentPosition_);
    currentPosition_ = p;
}

void Table::SetScrollPosition(std::int32_t p)
{
    scrollTracking_ = false;
    // An empty record source has position -1; the bar (hidden then) keeps to its range.
    const int v = roundHalfEven(p / static_cast<double>(scrollRatio_));
    scroll_.setValue(std::clamp(v, scroll_.Min(), scroll_.Max()));
    scrollTracking_ = true;
}

void Table::MoveAndScroll(std::int32_t p)
{
    MoveTo(p);
    SetScrollPosition(p);
}

std::string Table::BuildRow()
{
    std::string row;
    // A row deleted by another user keeps its place until the next Refresh, so positions,
    // the window and the selection stay as they are.
    if (currentGone())
        return " #Deleted";
    try {
        if (delFieldPresent_)
            row = currentMarked() ? "*" : " ";
        for (Extender* c : columns_)
            row += as<ColumnLink>(*c).QVBrowseString() + " ";
    } catch (Error& e) {
        if (e.number() != err::ItemNotFound) {
            e.setDescription(e.description() + "44 ");
            throw;
        }
        // No DEL field (or another missing item): no marks from now on.
        delFieldPresent_ = false;
        row.clear();
        for (Extender* c : columns_)
            row += as<ColumnLink>(*c).QVBrowseString() + " ";
    }
    return row;
}

bool Table::currentMarked()
{
    return !data_.requireRecordset().Fields("DEL")->Value().isNull();
}

bool Table::currentGone()
{
    auto rs = data_.Recordset();
    return rs && !rs->Bof() && !rs->Eof() && rs->RecordGone();
}

// The current record is read again (another user may have changed it since its row was read),
// its row and the columns show it as stored, and that is what a later write is checked against.
void Table::showCurrentAsStored()
{
    shown_ = RecordVersion{};
    auto rs = data_.Recordset();
    if (!rs || rs->Bof() || rs->Eof() || rs->EditMode() != dbEditNone)
        return;
    rs->Resync();
    if (!rs->RecordGone())
        shown_ = rs->Version();
    const int row = list_.ListIndex();
    if (row >= 0 && row < list_.ListCount() && windowStart_ + row == currentPosition_) {
        const std::string text = BuildRow();
        if (text != list_.List(row))
            list_.setList(row, text);
    }
}

void Table::FillWindow(std::int32_t first, std::int32_t last)
{
    list_.Clear();
    auto& rs = data_.requireRecordset();
    if (rs.RecordCount() == 0)
        return;
    const Variant bookmark = rs.Bookmark();
    const std::int32_t position = currentPosition_;
    MoveTo(first);
    {
        FlagScope quiet(trackReposition_, false);
        for (std::int32_t p = first; p <= last && !rs.Eof(); ++p) {
            list_.AddItem(BuildRow());
            rs.MoveNext();
        }
        rs.setBookmark(bookmark);
        currentPosition_ = position;
    }
    CheckIntegrity();
}

void Table::ShowPosition(std::int32_t& p)
{
    clickTracking_ = false;
    const std::int32_t count = static_cast<std::int32_t>(recordCount());
    if (p > count - 1)
        p = count - 1;
    if (p >= windowStart_ + windowSize_) {
        windowStart_ = p - windowSize_ + 1;
        FillWindow(windowStart_, windowStart_ + windowSize_ - 1);
        list_.setListIndex(windowSize_ - 1);
    } else if (p < windowStart_) {
        windowStart_ = p;
        FillWindow(windowStart_, windowStart_ + windowSize_ - 1);
        if (p >= 0)
            list_.setListIndex(0);
    } else {
        list_.setListIndex(p - windowStart_);
    }
    Repositioned();
    clickTracking_ = true;
}

void Table::SetupScroll()
{
    const long count = recordCount();
    scroll_.setVisible(count > windowSize_);
    scrollTracking_ = false;
    {
        const long max = std::min<long>(count - 1, 32767);
        scroll_.setMax(static_cast<int>(std::max<long>(max, 0)));
        scrollRatio_ = max <= 0 ? 1.0f : static_cast<float>(static_cast<double>(count - 1) / static_cast<double>(max));
        // A one-row list gives a large change of 0, which the bar does not take: 1 then.
        scroll_.setLargeChange(std::max(1, roundHalfEven(windowSize_ / static_cast<double>(scrollRatio_) - 1)));
    }
    if (windowStart_ + windowSize_ > count)
        windowStart_ = static_cast<std::int32_t>(count - windowSize_);
    if (windowStart_ < 0)
        windowStart_ = 0;
    if (windowStart_ <= currentPosition_ && currentPosition_ <= windowStart_ + windowSize_ - 1)
        FillWindow(windowStart_, windowStart_ + windowSize_ - 1);
    ShowPosition(currentPosition_);
    SetScrollPosition(currentPosition_);
}

void Table::onScrollChange()
{
    if (!scrollTracking_)
        return;
    std::int32_t p = roundHalfEven(scroll_.Value() * static_cast<double>(scrollRatio_));
    MoveTo(p);
    ShowPosition(p);
    CheckIntegrity();
}

void Table::onDataReposition()
{
    if (!trackReposition_)
        return;
    auto rs = data_.Recordset();
    if (!rs)
        return;
    const long pos = rs->AbsolutePosition();
    if (pos == -1) {
        // No current record (moved past an end): go back to the one shown.
        FlagScope quiet(trackReposition_, false);
        if (currentPosition_ >= 0 && currentPosition_ < rs->RecordCount())
            rs->setAbsolutePosition(currentPosition_);
        return;
    }
    currentPosition_ = static_cast<std::int32_t>(pos);
    ShowPosition(currentPosition_);
    SetScrollPosition(currentPosition_);
}

void Table::Repositioned()
{
    if (state_ != StateAdd)
        showCurrentAsStored();
    RefreshColumns();
    if (state_ == StateBrowse && linkedControlBar_)
        as<ControlBarLink>(*linkedControlBar_).QVTableReposition(extender(), StateFlags());
    try {
        RaiseEvent("TableReposition");
    } catch (const Error&) {
        // The form's handler failed; the Table goes on.
    }
}

void Table::CheckIntegrity()
{
    const int row = list_.ListIndex();
    if (currentPosition_ != windowStart_ + row && row > 0)
        ShowPlainMessage("Integrity Error: RecNo " + Variant(currentPosition_).toStr() + " Offset " +
                         Variant(windowStart_).toStr() + " Index " + std::to_string(row));
    if (currentPosition_ < 0)
        ShowPlainMessage("Negative RecNo " + std::to_string(currentPosition_));
    if (row >= windowSize_)
        ShowPlainMessage("Too Long List: ListSize " + Variant(static_cast<int>(windowSize_)).toStr() +
                         " but index " + Variant(row).toStr());
}

// ---------------------------------------------------------------------------------------------
// Column passes

template <class F>
void Table::columnPass(F&& call)
{
    ControlBarLink* bar = linkedControlBar_ ? &as<ControlBarLink>(*linkedControlBar_) : nullptr;
    if (bar)
        bar->QVBackgroundProcess(true);
    try {
        for (Extender* c : columns_)
            call(as<ColumnLink>(*c));
    } catch (...) {
        if (bar)
            bar->QVBackgroundProcess(false);
        throw;
    }
    if (bar)
        bar->QVBackgroundProcess(false);
}

void Table::InitColumns()
{
    columnPass([](ColumnLink& c) { c.QVInit(); });
}

void Table::ClearColumns()
{
    columnPass([](ColumnLink& c) { c.QVClear(); });
}

void Table::SaveColumns()
{
    columnPass([](ColumnLink& c) { c.QVSave(); });
}

void Table::EnableColumns(std::int16_t mode)
{
    columnPass([mode](ColumnLink& c) { c.QVEnable(mode); });
}

void Table::RefreshColumns()
{
    auto rs = data_.Recordset();
    if (!rs || rs->Bof() || rs->Eof() || (state_ != StateAdd && rs->RecordGone())) {
        ClearColumns();
        return;
    }
    columnPass([](ColumnLink& c) { c.QVRefresh(); });
    if (state_ == StateAdd)
        RaiseEvent("ControlBarAdd");
}

// ---------------------------------------------------------------------------------------------
// Deletion marks and state flags

void Table::DetectDeleted()
{
    try {
        auto clone = data_.requireRecordset().Clone();
        clone->FindFirst("NOT DEL IS NULL");
        deletedCount_ = clone->NoMatch() ? 0 : 1;
        deletedCountExact_ = deletedCount_ == 0;
        clone->Close();
    } catch (Error& e) {
        if (e.number() == err::UnknownNameInCriterion) {
            delFieldPresent_ = false;
            return;
        }
        if (e.number() == err::ObjectNotSet)
            raise(err::NoDatabaseOpen, "No database is open");
        e.setDescription(e.description() + "4 ");
        throw;
    }
}

int Table::MarkStateIs(int p)
{
    if (list_.ListCount() == 0 || currentGone())
        return 0;
    if (!delFieldPresent_)
        return p == 0 ? 1 : 0;
    return ((currentMarked() ? 8 : 0) == p) ? 1 : 0;
}

std::int16_t Table::StateFlags()
{
    int flags = ActionAdd;
    if (list_.ListCount() > 0 && !currentGone())
        flags |= ActionEdit;
    if (deletedCount_ > 0)
        flags |= ActionErase;
    if (MarkStateIs(0))
        flags |= ActionDelete;
    if (MarkStateIs(8))
        flags |= ActionRecall;
    return static_cast<std::int16_t>(flags & enabledActions_);
}

void Table::CountDeleted()
{
    if (deletedCountExact_ || !delFieldPresent_)
        return;
    FlagScope quiet(trackReposition_, false);
    Host& host = Host::current();
    host.setMousePointer(pointer::Hourglass);
    auto& rs = data_.requireRecordset();
    const std::string filter = rs.Filter();
    rs.setFilter("DEL IS NOT NULL");
    try {
        auto snapshot = rs.OpenRecordset(dbOpenSnapshot);
        if (!snapshot->Eof())
            snapshot->MoveLast();
        deletedCount_ = static_cast<std::int32_t>(snapshot->RecordCount());
        snapshot->Close();
    } catch (...) {
        rs.setFilter(filter);
        host.setMousePointer(pointer::Default);
        throw;
    }
    deletedCountExact_ = true;
    rs.setFilter(filter);
    host.setMousePointer(pointer::Default);
}

bool Table::DeletionValid(int p)
{
    if (list_.ListCount() == 0 || currentGone())
        return false;
    if (p == 0 && !delFieldPresent_)
        return false;
    bool ok = true;
    if (delFieldPresent_)
        ok = !currentMarked() == (p == 8);
    if (!ok)
        return true;
    return raiseValid(p == 8 ? "ValidDelete" : "ValidRecall");
}

void Table::MarkRecord(int p)
{
    if (list_.ListCount() == 0)
        return;
    CountDeleted();
    int delta = 0;
    auto& rs = data_.requireRecordset();
    // The record marked or deleted must be the one the person sees: its identity is checked
    // against the record as shown. Another user's change to it is not overwritten.
    const auto refused = [&](Error& e) {
        if (rs.EditMode() != 0)
            rs.CancelUpdate();
        if (e.number() != err::RecordDeleted && e.number() != err::WriteConflict)
            throw;
        if (!e.reported()) {
            MessageBoxRequest box;
            box.text = e.number() == err::WriteConflict
                           ? "Another user changed the record " + recordName() +
                                 " since you read it. It is now shown as stored; nothing was changed."
                           : e.description();
            box.style = mb::OKOnly | mb::Exclamation;
            box.title = ControlTitle(extender());
            Host::current().messageBox(box);
        }
        showCurrentAsStored();
        RefreshColumns();
    };
    if (delFieldPresent_) {
        try {
            whileBusyRetry([&] {
                if (shown_.empty() || shown_.key != rs.Version().key)
                    shown_ = rs.Version();
                rs.Edit(shown_);
                rs.Fields("DEL")->setValue(p == 8 ? Variant("*") : Variant::null());
                rs.Update(UpdateCheck::Identity);
            });
        } catch (Error& e) {
            refused(e);
            return;
        } catch (...) {
            if (rs.EditMode() != 0)
                rs.CancelUpdate();
            throw;
        }
        delta = p == 8 ? 1 : -1;
        showCurrentAsStored();
    } else {
        MessageBoxRequest box;
        box.text = "You are close to delete record. If answer Yes you will not be able to undo it.";
        box.style = mb::YesNo | mb::Information;
        if (Host::current().messageBox(box) == mb::Yes) {
            try {
                whileBusyRetry([&] { rs.Delete(); });
            } catch (Error& e) {
                refused(e);
                return;
            }
            Reload();
            return;
        }
    }
    deletedCount_ += delta;
    const int row = list_.ListIndex();
    if (row >= 0)
        list_.setList(row, BuildRow());
}

void Table::iT_DeletionAction(std::int16_t action)
{
    switch (action) {
    case ActionDelete:
        MarkRecord(8);
        Repositioned();
        break;
    case ActionRecall:
        MarkRecord(0);
        Repositioned();
        break;
    case ActionErase:
        if (!delFieldPresent_)
            return;
        eraseMarked();
        break;
    default:
        ShowDesignError("Design error. Subroutine 'iT_DeletionAction'");
    }
}

// The question named a count; other users may have marked or recalled records since. The count
// is taken again inside the transaction that erases, and a different count is asked about
// again, so the number the person agreed to is the number erased.
void Table::eraseMarked()
{
    const std::size_t i = static_cast<std::size_t>(orderIndex_);
    const std::string statement =
        RecordSourceSql::EraseStatement(recordSource_, i < orders_.size() ? orders_[i].second : std::string());
    auto db = data_.Database();
    if (!db)
        raise(err::ObjectNotSet, "No database is open");
    for (;;) {
        bool erased = false;
        whileBusyRetry([&] {
            db->BeginTrans();
            try {
                deletedCountExact_ = false;
                CountDeleted();
                if (eraseAsked_ < 0 || deletedCount_ == eraseAsked_) {
                    db->Execute(statement);
                    erased = true;
                }
                if (erased)
                    db->CommitTrans();
                else
                    db->Rollback();
            } catch (...) {
                if (db->TransactionDepth() > 0)
                    db->Rollback();
                throw;
            }
        });
        if (erased || deletedCount_ == 0)
            break;
        eraseAsked_ = deletedCount_;
        MessageBoxRequest box;
        box.text = "Other users have changed the deletion marks. Do You want to remove all " +
                   std::to_string(deletedCount_) + " deleted records from Data Base?";
        box.style = mb::YesNo | mb::Question;
        if (Host::current().messageBox(box) != mb::Yes)
            break;
    }
    eraseAsked_ = -1;
    Refresh();
}

// Runs a write; while another user's lock keeps the database busy (the engine waits a moment
// first, under the hourglass) the person is asked to retry or to give up. Giving up raises the
// busy error, marked as reported.
template <class F>
void Table::whileBusyRetry(F&& write)
{
    Host& host = Host::current();
    for (;;) {
        const int pointer = host.mousePointer();
        host.setMousePointer(pointer::Hourglass);
        try {
            write();
            host.setMousePointer(pointer);
            return;
        } catch (Error& e) {
            host.setMousePointer(pointer);
            if (e.number() != err::DataLocked)
                throw;
            MessageBoxRequest box;
            box.text = "The database is busy: another user is writing to it. Retry, or Cancel to give up "
                       "this change for now.";
            box.style = mb::RetryCancel | mb::Exclamation;
            box.title = ControlTitle(extender());
            if (host.messageBox(box) != mb::Retry) {
                e.markReported();
                throw;
            }
        }
    }
}

std::string Table::recordName()
{
    std::string name;
    const int row = list_.ListIndex();
    if (row >= 0 && row < list_.ListCount()) {
        for (char ch : list_.List(row))
            if (ch != ' ' || (!name.empty() && name.back() != ' '))
                name += ch;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (!name.empty() && name.front() == '*')
            name.erase(0, 1);
    }
    return name.empty() ? std::string("(current)") : "\"" + name + "\"";
}

// ---------------------------------------------------------------------------------------------
// States and actions

void Table::SetTableEnabled(bool flag)
{
    list_.setEnabled(flag);
    extender().setEnabled(flag);
}

bool Table::raiseValid(const char* event)
{
    std::vector<Variant> args{Variant(true)};
    RaiseEvent(event, args);
    return okOf(args);
}

std::int16_t Table::QVActionValid(std::int16_t action)
{
    switch (action) {
    case ActionQuit:
        return raiseValid("ValidClose") ? True16 : False16;
    case ActionDelete:
        return DeletionValid(8) ? True16 : False16;
    case ActionRecall:
        return DeletionValid(0) ? True16 : False16;
    case ActionErase: {
        deletedCountExact_ = false; // other users mark and recall too
        CountDeleted();
        const std::int16_t n =
            (StateFlags() & ActionErase) ? static_cast<std::int16_t>(std::min(deletedCount_, 32767)) : False16;
        eraseAsked_ = n;
        return n;
    }
    case ActionDone:
        return raiseValid("ValidDone") ? True16 : False16;
    case ActionSave: {
        // Without a current column there is no column to ask; the form still decides.
        if (activeField_ >= 0 && activeField_ < static_cast<int>(columns_.size())) {
            Extender& column = *columns_[static_cast<std::size_t>(activeField_)];
            if (!as<ColumnLink>(column).Valid().toBool()) {
                try {
                    column.SetFocus();
                } catch (const Error&) {
                    // A column that cannot take the focus still refuses the save.
                }
                return False16;
            }
        }
        return raiseValid("ValidSave") ? True16 : False16;
    }
    default:
        return True16;
    }
}

void Table::QVAction(std::int16_t action)
{
    FlagScope quiet(trackReposition_, false);
    switch (action) {
    case ActionAdd:
    case ActionEdit:
        if (state_ == StateBrowse) {
            state_ = action == ActionAdd ? StateAdd : StateEdit;
            RaiseEvent(action == ActionAdd ? "ControlBarAdd" : "ControlBarEdit");
        } else if (state_ == StateAdd || state_ == StateEdit) {
            ShowDesignError("Design error 2. Subroutine 'QVAction'");
        } else {
            SetTableEnabled(false);
        }
        EnableColumns(state_);
        break;
    case ActionDone:
        if (state_ == StateInactive) {
            SetTableEnabled(true);
        } else if (state_ == StateAdd || state_ == StateEdit) {
            if (!list_.Enabled())
                ShowDesignError("Design error 3. Subroutine 'QVAction'");
            state_ = StateBrowse;
            list_.setForeColor(colorActive_);
            Repositioned();
        } else {
            ShowDesignError("Design error 4. Subroutine 'QVAction'");
        }
        EnableColumns(StateBrowse);
        activeField_ = -1;
        break;
    case ActionSave:
        actionSave();
        break;
    case ActionCancel:
        checkFieldValid_ = false;
        if (state_ == StateAdd || state_ == StateEdit) {
            SetTableEnabled(true);
            if (state_ == StateAdd) {
                clickTracking_ = false;
                // Record 0 too: its row was unselected by the change like any other.
                if (currentPosition_ >= 0 && currentPosition_ - windowStart_ < list_.ListCount())
                    list_.setListIndex(currentPosition_ - windowStart_);
                clickTracking_ = true;
            }
            RefreshColumns();
        } else {
            ShowDesignError("Design error 6. Subroutine 'QVAction'");
        }
        break;
    case ActionChanged:
        checkFieldValid_ = true;
        if (state_ == StateAdd || state_ == StateEdit) {
            if (state_ == StateAdd && list_.Enabled()) {
                FlagScope noClicks(clickTracking_, false);
                list_.setListIndex(-1);
            }
            SetTableEnabled(false);
        } else {
            ShowDesignError("Design error 5. Subroutine 'QVAction'");
        }
        break;
    case ActionDeactivate:
        if (state_ != StateBrowse)
            ShowDesignError("Design error 1. Subroutine 'QVAction'");
        RaiseEvent("TableDeactivated");
        state_ = StateInactive;
        list_.setForeColor(colorInactive_);
        break;
    default:
        if (state_ == StateBrowse)
            iT_DeletionAction(action);
        else
            ShowDesignError("Design error 8. Subroutine 'QVAction'");
    }
}

void Table::actionSave()
{
    SetTableEnabled(true);
    if (state_ != StateAdd && state_ != StateEdit) {
        ShowDesignError("Design error 7. Subroutine 'QVAction'");
        checkFieldValid_ = false;
        return;
    }
    auto& rs = data_.requireRecordset();
    try {
        if (state_ == StateEdit) {
            saveEdit(rs);
            showCurrentAsStored();
            const int row = list_.ListIndex();
            if (row >= 0)
                list_.setList(row, BuildRow());
            RefreshColumns();
        } else {
            whileBusyRetry([&] {
                rs.AddNew();
                SaveColumns();
                rs.Update();
            });
            rs.MoveLast();
            currentPosition_ = static_cast<std::int32_t>(rs.RecordCount() - 1);
            SetupScroll();
            RefreshColumns();
        }
    } catch (Error& e) {
        // Nothing half-written stays in the record buffer; the user's input stays in the
        // columns and the change stays pending, so Save can be tried again or cancelled.
        SetTableEnabled(false);
        if (e.number() == err::WriteConflict && rs.EditMode() == dbEditInProgress) {
            resolveConflict(rs, e);
            throw;
        }
        if (rs.EditMode() != 0)
            rs.CancelUpdate();
        if (!e.reported()) {
            MessageBoxRequest box;
            box.text = e.description();
            box.style = mb::OKOnly | mb::Critical;
            box.title = ControlTitle(extender());
            Host::current().messageBox(box);
        }
        e.markReported();
        throw;
    }
    checkFieldValid_ = false;
}

// The write is checked against the record as the person was shown it, not against a read made
// now: a change another user saved in between is never overwritten.
void Table::saveEdit(qvkm::Recordset& rs)
{
    whileBusyRetry([&] {
        if (shown_.empty() || rs.RecordGone() || shown_.key != rs.Version().key)
            shown_ = rs.Version();
        rs.Edit(shown_);
        SaveColumns();
        rs.Update();
    });
}

// Another user saved the record since it was shown. One box names the record and the fields
// they changed. OK shows the record as stored now with the person's typing put back into the
// fields they changed; the next Save is checked against that. Cancel leaves the typing as it
// is. Either way nothing is written now and the change stays pending.
void Table::resolveConflict(qvkm::Recordset& rs, Error& e)
{
    std::vector<std::pair<int, Variant>> typed;
    for (int i : rs.TouchedFields())
        typed.emplace_back(i, rs.Fields(i)->Value());
    rs.CancelUpdate();
    std::vector<std::string> changed;
    try {
        changed = rs.ChangedFields(shown_);
    } catch (Error& gone) {
        MessageBoxRequest box;
        box.text = "The record " + recordName() + " was deleted by another user; your changes were not saved.";
        box.style = mb::OKOnly | mb::Exclamation;
        box.title = ControlTitle(extender());
        Host::current().messageBox(box);
        e.markReported();
        return;
    }
    std::string fields;
    for (const auto& f : changed)
        fields += (fields.empty() ? "" : ", ") + f;
    std::string yours;
    for (const auto& [i, v] : typed)
        yours += (yours.empty() ? "" : ", ") + rs.Fields(i)->Name();
    MessageBoxRequest box;
    box.text = "Another user changed the record " + recordName() + " since you read it (" +
               (fields.empty() ? std::string("its fields") : fields) +
               "). Your changes were not saved.\n\nOK: show the record as it is now, with your changes" +
               (yours.empty() ? std::string() : " to " + yours) +
               " put back, to check and save again.\nCancel: go back to your changes as they are.";
    box.style = mb::OKCancel | mb::Exclamation;
    box.title = ControlTitle(extender());
    const int answer = Host::current().messageBox(box);
    e.markReported();
    if (answer != mb::OK)
        return;
    rs.Resync();
    if (rs.RecordGone())
        return;
    shown_ = rs.Version();
    const int row = list_.ListIndex();
    if (row >= 0 && windowStart_ + row == currentPosition_)
        list_.setList(row, BuildRow());
    rs.Edit(shown_);
    try {
        for (const auto& [i, v] : typed)
            rs.Fields(i)->setValue(v);
        columnPass([](ColumnLink& c) { c.QVRefresh(); });
    } catch (...) {
        rs.CancelUpdate();
        throw;
    }
    rs.CancelUpdate();
}

void Table::QVFieldChanged()
{
    if (!linkedControlBar_)
        return;
    auto& bar = as<ControlBarLink>(*linkedControlBar_);
    if (bar.QVIsBackgroundProcess())
        return;
    QVAction(ActionChanged);
    bar.QVSetButtons(ActionChanged);
    try {
        if (activeField_ >= 0 && activeField_ < static_cast<int>(columns_.size()))
            columns_[static_cast<std::size_t>(activeField_)]->SetFocus();
    } catch (const Error&) {
        // Disabling the Table may have moved the focus; the column keeps what it has.
    }
}

void Table::QVSetActiveField(Extender& column)
{
    const auto it = std::find(columns_.begin(), columns_.end(), &column);
    const int i = it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
    if (i == activeField_)
        return;
    if (activeField_ == -1 || as<ColumnLink>(*columns_[static_cast<std::size_t>(activeField_)]).Valid().toBool())
        activeField_ = i;
    else
        columns_[static_cast<std::size_t>(activeField_)]->SetFocus();
}

// ---------------------------------------------------------------------------------------------
// Orders

void Table::AddOrder(const std::string& mnemonic, const std::string& criterion)
{
    if (state_ == StateAdd || state_ == StateEdit)
        RaiseConfigurationError("Method 'AddOrder' cannot be used in ADD or EDIT mode", "ADDORDER_CANNOT_BE_USED");
    if (!linkedControlBar_)
        BroadcastInitBounds(QVControls());
    if (!linkedControlBar_)
        return;
    orders_.emplace_back(mnemonic, criterion);
    orderIndex_ = 1;
}

std::int16_t Table::QVGetOrders(ComboBox& combo)
{
    for (std::size_t i = 1; i < orders_.size(); ++i)
        combo.AddItem(orders_[i].first);
    return orderIndex_;
}

void Table::QVSetOrder(std::int16_t orderIndex)
{
    orderIndex_ = orderIndex;
    data_.setRecordSource(ComposeSql());
    Reload();
}

// ---------------------------------------------------------------------------------------------
// The list's events

void Table::onListKeyDown(int& keyCode, int shift)
{
    if (shift == key::AltMask || shift == (key::AltMask | key::ShiftMask))
        return;
    auto rs = data_.Recordset();
    if (!rs)
        return;
    const std::int32_t count = static_cast<std::int32_t>(rs->RecordCount());
    if (count <= windowSize_)
        return;
    const int row = list_.ListIndex();
    const std::int32_t current = windowStart_ + row;
    switch (keyCode) {
    case key::Up:
    case key::Left:
        if (current == 0)
            return;
        MoveAndScroll(current - 1);
        if (row == 0) {
            std::int32_t p = windowStart_ - 1;
            ShowPosition(p);
        }
        break;
    case key::Down:
    case key::Right:
        if (current >= count - 1)
            return;
        MoveAndScroll(current + 1);
        if (row == windowSize_ - 1) {
            std::int32_t p = current + 1;
            ShowPosition(p);
        }
        break;
    case key::PageUp: {
        if (current == 0)
            return;
        std::int32_t target = std::max(0, current - windowSize_);
        MoveAndScroll(target);
        ShowPosition(target);
        break;
    }
    case key::PageDown: {
        if (current >= count - 1)
            return;
        std::int32_t target = current + windowSize_ >= count ? count - 1 : current + windowSize_;
        MoveAndScroll(target);
        ShowPosition(target);
        break;
    }
    case key::Home: {
        if (current == 0)
            return;
        std::int32_t target = 0;
        MoveAndScroll(target);
        ShowPosition(target);
        break;
    }
    case key::End: {
        if (current >= count - 1)
            return;
        std::int32_t target = count - 1;
        MoveAndScroll(target);
        ShowPosition(target);
        break;
    }
    default:
        break;
    }
}

void Table::onListKeyPress(int& keyAscii)
{
    if (keyAscii == key::Return)
        onListDblClick();
}

void Table::onListClick()
{
    if (!clickTracking_)
        return;
    const int row = list_.ListIndex();
    if (row < 0)
        return;
    try {
        if (state_ == StateInactive)
            QVActivate();
        MoveAndScroll(windowStart_ + row);
        Repositioned();
    } catch (const Error& e) {
        ShowHandlerError(e, extender(), "1 ");
    }
}

void Table::onListDblClick()
{
    try {
        if (state_ == StateBrowse) {
            if (linkedControlBar_)
                linkedControlBar_->SetFocus();
            return;
        }
        for (Extender* c : columns_) {
            try {
                c->SetFocus();
                return;
            } catch (const Error&) {
                // A hidden or disabled column does not take the focus: try the next one.
            }
        }
    } catch (const Error&) {
        // Every error of a double click is ignored.
    }
}

void Table::onListGotFocus()
{
    try {
        if (state_ == StateInactive)
            QVActivate();
    } catch (const Error& e) {
        ShowPlainMessage(e.description() + "6 ");
    }
}

} // namespace qvkm
