/*
 * Column behaviour shared by every column kind: the design-time properties, their persistence
 * through a PropertyBag, and linking to the named Table. At run time Show asks for start-up links
 * until a Table is found, and InitBounds links only once per load because ReadProperties clears
 * linked_. Linking scans the parent controls for a Table whose title equals DataTable and
 * registers this column's extender with it; if none matches, a link error is reported.
 */
#include "columns/Column.h"

#include "foundation/ErrorReporting.h"
#include "host/Extender.h"
#include "host/Form.h"
#include "host/PropertyBag.h"

namespace qvkm {

Column::Column(std::string kind) : Control(std::move(kind)) {}

Column::~Column() = default;

void Column::setDataTable(const std::string& v)
{
    // While the form runs the write is dropped and no PropertyChanged is raised.
    if (userMode())
        return;
    dataTable_ = v;
    PropertyChanged("DataTable");
}

void Column::setDataField(const std::string& v)
{
    if (userMode())
        return;
    dataField_ = v;
    PropertyChanged("DataField");
}

void Column::setBrowsed(bool v)
{
    if (userMode())
        return;
    browsed_ = v;
    PropertyChanged("Browsed");
}

void Column::setBrowseColWidth(std::int16_t v)
{
    if (userMode())
        return;
    browseColWidth_ = v;
    PropertyChanged("BrowseColWidth");
}

void Column::InitProperties()
{
    dataTable_.clear();
    browsed_ = false;
    dataField_.clear();
    browseColWidth_ = 0;
}

void Column::ReadProperties(PropertyBag& bag)
{
    linked_ = false;
    dataTable_ = bag.ReadProperty("DataTable", "").toString();
    browsed_ = bag.ReadProperty("Browsed", false).toBool();
    dataField_ = bag.ReadProperty("DataField", "").toString();
    browseColWidth_ = bag.ReadProperty("BrowseColWidth", 0).toInt16();
    // An attached column's extender starts out disabled.
    if (attached())
        extender().setEnabled(false);
}

void Column::WriteProperties(PropertyBag& bag)
{
    bag.WriteProperty("DataTable", dataTable_, "");
    bag.WriteProperty("Browsed", browsed_, false);
    bag.WriteProperty("DataField", dataField_, "");
    bag.WriteProperty("BrowseColWidth", browseColWidth_, std::int16_t{0});
}

void Column::Show()
{
    // Runs only at run time and only while no Table has been found.
    if (userMode() && !linkedTable_)
        StartUpLinks(QVControls());
}

void Column::InitBounds()
{
    if (linked_)
        return;
    linked_ = true;
    LinkColumnToTable();
}

void Column::LinkColumnToTable()
{
    // After a configuration error has been reported, the column is disabled and no link is tried.
    if (configErrorReported()) {
        extender().setEnabled(false);
        return;
    }
    ParentControls& controls = QVControls();
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& item = controls.Item(i);
        // The first match wins, so two Tables with the same title link to the earlier one.
        if (cntTypeOf(item) == tag::Table && ControlTitle(item) == dataTable_) {
            linkedTable_ = &item;
            as<TableLink>(item).QVRegField(extender());
            return;
        }
    }
    // No Table matched, so linkedTable_ stays null.
    ReportTableLinkError(dataTable_, ControlTitle(extender()));
}

} // namespace qvkm
