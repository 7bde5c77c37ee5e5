/*
 * Implements the Table control: the browse list, scroll bar, data control and start timer it holds
 * as widgets, its persisted properties, and its link to a ControlBar. Each property setter stores
 * the value and reports PropertyChanged. The constructor, InitProperties and ReadProperties all
 * call resetRunState, so a run starts with one empty order and no refresh done. At Show in user
 * mode, startUp broadcasts InitBounds unless the bounds are already set. InitBounds finds the
 * ControlBar whose title matches and registers this Table with it, and QVActivate then puts the
 * Table in browse state, tells the bar and colours the list.
 */
#include "table/Table.h"

#include "foundation/ErrorReporting.h"
#include "host/Extender.h"
#include "host/Form.h"
#include "host/Host.h"
#include "host/PropertyBag.h"

#include <algorithm>

namespace qvkm {

Table::Table() : Control("Table")
{
    addWidget(list_);
    addWidget(scroll_);
    list_.setFont(qvkm::Font::fixedPitch());
    // The list and the timer start disabled; the timer ticks every 100 ms once enabled.
    list_.setEnabled(false);
    timer_.setEnabled(false);
    timer_.setInterval(100);
    // "Access" is the same Connect default that ReadProperties and WriteProperties use.
    data_.setConnect("Access");
    setSize(2070, 1575);
    resetRunState();
}

void Table::resetRunState()
{
    // One default order, so orders_ is never empty after a reset and orderIndex_ 0 points at it.
    orders_.assign(1, Order{});
    orderIndex_ = 0;
    delFieldPresent_ = true;
    scrollTracking_ = false;
    refreshDone_ = false;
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
    Host::current().showAbout("Quorvex data controls (QVKM)",
                              "Version " + std::to_string(QVKM_VERSION_MAJOR) + "." +
                                  std::to_string(QVKM_VERSION_MINOR) + "." +
                                  std::to_string(QVKM_VERSION_PATCH));
}

Table::~Table() = default;

void Table::setControlBar(const std::string& name)
{
    // Unlike the other setters this one never reports PropertyChanged, even when it stores the
    // name.
    if (userMode())
        return;
    controlBar_ = name;
}

void Table::InitProperties()
{
    colorActive_ = 0;
    colorInactive_ = 0;
    controlBar_.clear();
    // All five Enable flags start true, the same default ReadProperties gives each.
    enableAdd_ = enableEdit_ = enableDel_ = enableRecall_ = enableErase_ = true;
    resetRunState();
}

void Table::ReadProperties(PropertyBag& bag)
{
    colorActive_ = bag.ReadProperty("ColorActive", 0).toInt32();
    colorInactive_ = bag.ReadProperty("ColorInactive", 0).toInt32();
    // New properties let the next InitBounds search for the ControlBar again.
    boundsInitialised_ = false;
    data_.setConnect(bag.ReadProperty("Connect", "Access").toString());
    data_.setDatabaseName(bag.ReadProperty("DatabaseName", "").toString());
    recordSource_ = bag.ReadProperty("RecordSource", "").toString();
    enableAdd_ = bag.ReadProperty("EnableAdd", true).toBool();
    enableEdit_ = bag.ReadProperty("EnableEdit", true).toBool();
    enableDel_ = bag.ReadProperty("EnableDel", true).toBool();
    enableRecall_ = bag.ReadProperty("EnableRecall", true).toBool();
    enableErase_ = bag.ReadProperty("EnableErase", true).toBool();
    controlBar_ = bag.ReadProperty("ControlBar", "").toString();
    resetRunState();
    // The font is read last. A bad font shows a message but does not stop the read.
    readFont(bag);
}

void Table::readFont(PropertyBag& bag)
{
    try {
        list_.setFont(bag.ReadProperty("Font").toObjectAs<qvkm::Font>());
    } catch (const Error& e) {
        if (e.number() == err::DataValueNotFound) // no stored font: the list keeps its own
            return;
        // Any other error is shown with its standard text and number, and the list keeps the font
        // it had.
        ShowPlainMessage(Error::standardText(e.number()) + " Code " + Variant(e.number()).toStr());
    }
}

void Table::WriteProperties(PropertyBag& bag)
{
    bag.WriteProperty("ColorActive", colorActive_, 0);
    bag.WriteProperty("ColorInactive", colorInactive_, 0);
    bag.WriteProperty("Connect", data_.Connect(), "Access");
    bag.WriteProperty("DatabaseName", data_.DatabaseName(), "");
    bag.WriteProperty("RecordSource", recordSource_, "");
    bag.WriteProperty("EnableAdd", enableAdd_, true);
    bag.WriteProperty("EnableEdit", enableEdit_, true);
    bag.WriteProperty("EnableDel", enableDel_, true);
    bag.WriteProperty("EnableRecall", enableRecall_, true);
    bag.WriteProperty("EnableErase", enableErase_, true);
    bag.WriteProperty("ControlBar", controlBar_, "");
    bag.WriteProperty("Font", Variant(ObjectPtr(list_.Font())));
}

void Table::InitBounds()
{
    // The search runs at most once until ReadProperties clears the flag.
    if (boundsInitialised_)
        return;
    boundsInitialised_ = true; // a failing search is not repeated
    // Columns registered before the search are dropped; the ones that register after it fill the
    // list again.
    columns_.clear();
    ParentControls& controls = QVControls();
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& item = controls.Item(i);
        // Only a ControlBar whose ControlTitle equals this Table's ControlBar name matches, and
        // the first match wins.
        if (cntTypeOf(item) != tag::ControlBar)
            continue;
        if (ControlTitle(item) != controlBar_)
            continue;
        linkedControlBar_ = &item;
        as<ControlBarLink>(item).QVRegTable(extender());
        return;
    }
    // With no matching bar, a link error naming the wanted bar and this Table is reported.
    // linkedControlBar_ is left as it was.
    ReportControlBarLinkError(controlBar_, ControlTitle(extender()));
}

void Table::QVRegField(Extender& column)
{
    // A column registering before the search triggers it, so the search clears columns_ before
    // this insert and not after it.
    if (!boundsInitialised_)
        InitBounds();
    // Ascending TabIndex; a column with the TabIndex of a registered one goes after it.
    const auto at = std::find_if(columns_.begin(), columns_.end(), [&](const Extender* c) {
        return c->TabIndex() > column.TabIndex();
    });
    // Example: with registered TabIndexes 1, 3, 3, a new column of 3 finds no greater one and is
    // appended. A new column of 2 stops at the first 3 and goes before it.
    columns_.insert(at, &column);
}

void Table::Show()
{
    if (!userMode())
        return;
    try {
        startUp();
    } catch (const Error& e) {
        // An error that arrives after a configuration error was already reported is dropped
        // silently. Otherwise it is shown with OK and Help buttons and its help file and context,
        // then marked reported.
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
    // The first Table shown broadcasts InitBounds to all the form's controls; a Table whose bounds
    // are already set skips the broadcast.
    if (!boundsInitialised_)
        BroadcastInitBounds(QVControls());
    // Activation follows only a found link; without a ControlBar the Table stays inactive.
    if (linkedControlBar_)
        QVActivate();
}

void Table::QVActivate()
{
    if (!boundsInitialised_)
        InitBounds();
    state_ = StateBrowse;
    if (linkedControlBar_)
        as<ControlBarLink>(*linkedControlBar_).QVTableActivated(extender(), StateFlags());
    // ColorActive is applied here and ColorInactive on deactivation, so a colour change shows at
    // the next switch.
    list_.setForeColor(colorActive_);
    RaiseEvent("TableActivated");
}

void Table::QVAction(std::int16_t action)
{
    // Deactivate is the only action handled; any other raises InvalidProcedureCall naming its
    // number.
    switch (action) {
    case ActionDeactivate:
        RaiseEvent("TableDeactivated");
        state_ = StateInactive;
        list_.setForeColor(colorInactive_);
        break;
    default:
        raise(err::InvalidProcedureCall, "QVAction: action " + std::to_string(action) + " is not supported");
    }
}

// Only the Add bit of enabledActions_ passes: the result is ActionAdd when Add is enabled, and 0
// otherwise.
std::int16_t Table::StateFlags() const
{
    // Before the record source is opened no action is enabled, so the word is 0.
    return static_cast<std::int16_t>(ActionAdd & enabledActions_);
}

} // namespace qvkm
