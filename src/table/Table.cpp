#include "table/Table.h"

#include "foundation/ErrorReporting.h"
#include "host/Extender.h"
#include "host/Form.h"
#include "host/Host.h"
#include "host/PropertyBag.h"

#include <algorithm>

namespace qvkm {

Table::Table() : Control("Table") { setSize(2070, 1575); }

Table::~Table() = default;

void Table::setControlBar(const std::string& name)
{
    if (userMode())
        return;
    controlBar_ = name;
}

void Table::InitProperties()
{
    controlBar_.clear();
}

void Table::ReadProperties(PropertyBag& bag)
{
    boundsInitialised_ = false;
    controlBar_ = bag.ReadProperty("ControlBar", "").toString();
}

void Table::WriteProperties(PropertyBag& bag)
{
    bag.WriteProperty("ControlBar", controlBar_, "");
}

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
    RaiseEvent("TableActivated");
}

void Table::QVAction(std::int16_t action)
{
    switch (action) {
    case ActionDeactivate:
        RaiseEvent("TableDeactivated");
        state_ = StateInactive;
        break;
    default:
        raise(err::InvalidProcedureCall, "QVAction: action " + std::to_string(action) + " is not supported");
    }
}

std::int16_t Table::StateFlags() const
{
    // Before the record source is opened no action is enabled, so the word is 0.
    return static_cast<std::int16_t>(ActionAdd & enabledActions_);
}

} // namespace qvkm
