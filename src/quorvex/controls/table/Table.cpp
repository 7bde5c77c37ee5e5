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

void Table::InitBounds()
{
    if (boundsInitialised_)
        return;
    boundsInitialised_ = true; // a failing search is not repeated
    columns_.clear();
    columnLinks_.clear();
    ParentControls& controls = QVControls();
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& item = controls.Item(i);
        if (cntTypeOf(item) != tag::ControlBar)
            continue;
        if (ControlTitle(item) != controlBar_)
            continue;
        barLink_ = &as<ControlBarLink>(item);
        linkedControlBar_ = &item;
        barLink_->QVRegTable(extender());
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
    // The column's protocol is resolved once here, not on every row of a browse pass; a
    // control that offers none keeps raising 438 where it is called (columnLink).
    auto* link = dynamic_cast<ColumnLink*>(&column.object());
    columnLinks_.insert(columnLinks_.begin() + (at - columns_.begin()), link);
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
    // A Table that adds, edits or is disabled while another one does is not activated: the bar
    // keeps acting on the Table the person is working on.
    const TableTransition* t = findTransition(mode_, TableEvent::Activate);
    if (!t)
        return;
    mode_ = t->to;
    if (linkedControlBar_)
        barLink().QVTableActivated(extender(), StateFlags());
    list_.setForeColor(colorActive_);
    list_.setSelectionMuted(false);
    RaiseEvent("TableActivated");
}

// The list that can no longer take the focus (a failed opening disabled it) hands it to the
// command bar, never to another Table: that would make the other Table the active one.
bool Table::focusSuccessor(Widget&, Widget*& next)
{
    next = nullptr;
    if (linkedControlBar_)
        for (Widget* w : linkedControlBar_->object().widgets())
            if (w->TabStop() && w->canReceiveFocus()) {
                next = w;
                break;
            }
    return true;
}

} // namespace qvkm
