/*
 * Loads a form document, or parses one given as text, through FormDocument, then checks and
 * resolves it. Every order list must name a Table control of the form. The path properties in each
 * kind's schema are made absolute against spec.folder, except on controls whose Connect is an ODBC
 * connect string. build passes the spec on to FormDocument::build. applyOrders runs on the form
 * that build made: it declares each order on its Table and writes any failure to the transcript
 * instead of stopping.
 */
#include "quorvex/forms/FormLoader.h"

#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/PropertySchema.h"
#include "quorvex/forms/Transcript.h"
#include "quorvex/controls/table/Table.h"
#include "quorvex/engine/odbc/ConnectString.h"

#include <filesystem>

namespace qvkm {

namespace {

// The value of a path property made absolute against folder; other values as they are.
void resolvePath(PropertyBag& bag, const std::string& key, const std::string& folder)
{
    // A missing key is left missing; reading it first would not add it, and writing is only done
    // for a relative name.
    if (!bag.contains(key))
        return;
    const Variant v = bag.ReadProperty(key);
    // Non-string values and empty names are kept as written, so an empty name never turns into the
    // folder itself.
    if (!v.isString() || v.toString().empty())
        return;
    const std::filesystem::path p(v.toString());
    if (p.is_absolute())
        return;
    // lexically_normal works on the text alone, without touching the disk: folder "/forms/app" and
    // "../data/db.mdb" give "/forms/data/db.mdb".
    bag.WriteProperty(key, Variant((std::filesystem::path(folder) / p).lexically_normal().string()));
}

// The kind's schema as the factory registered it; for a kind registered without one, the
// schema its controls give (a control that cannot be made here has no paths resolved).
const PropertySchema* schemaOf(const ControlFactory& factory, const std::string& kind)
{
    // The schema registered with the kind wins; otherwise a control is made just to ask it.
    if (const PropertySchema* schema = factory.schema(kind))
        return schema;
    try {
        return factory.create(kind)->propertySchema();
    } catch (const std::exception&) {
        // A kind the factory cannot make gives null, and resolve then leaves that control's
        // properties as they are instead of failing the load.
        return nullptr;
    }
}

} // namespace

FormSpec FormLoader::load(const std::string& path, const ControlFactory& factory)
{
    FormSpec spec = FormDocument::load(path, &factory);
    // The file path doubles as the source name in the DocumentError messages resolve raises.
    resolve(spec, path, factory);
    return spec;
}

FormSpec FormLoader::parse(const std::string& json, const std::string& sourceName, const std::string& folder,
                           const ControlFactory& factory)
{
    FormSpec spec = FormDocument::parse(json, sourceName, &factory);
    // Text has no location of its own, so the caller's folder is stored before resolve, which
    // reads spec.folder.
    spec.folder = folder;
    resolve(spec, sourceName, factory);
    return spec;
}

void FormLoader::resolve(FormSpec& spec, const std::string& sourceName, const ControlFactory& factory)
{
    // Runs before any property is changed. An order list for "Orders" with no Table named Orders
    // raises "<source>: orders.Orders: the form has no Table named Orders".
    for (const auto& [table, orders] : spec.orders) {
        bool found = false;
        for (const auto& c : spec.controls)
            found = found || (c.kind == "Table" && c.name == table);
        if (!found)
            throw DocumentError(sourceName + ": orders." + table + ": the form has no Table named " + table);
    }
    for (auto& c : spec.controls) {
        const PropertySchema* schema = schemaOf(factory, c.kind);
        if (!schema)
            continue;
        // A control whose Connect names an ODBC source names a data source, not a file.
        const Variant connect = c.properties.ReadProperty("Connect", Variant(""));
        // The default "" lets a control without a Connect property fall through to path
        // resolution.
        if (connect.isString() && odbc::isOdbcConnect(connect.toString()))
            continue;
        for (const PropertySpec& p : schema->properties())
            if (p.path)
                resolvePath(c.properties, p.name, spec.folder);
    }
}

std::unique_ptr<Form> FormLoader::build(const FormSpec& spec, const std::string& sourceName,
                                        const ControlFactory& factory)
{
    return FormDocument::build(spec, factory, true, sourceName);
}

void FormLoader::applyOrders(Form& form, const FormSpec& spec, Transcript& transcript)
{
    // The whole form is scanned for each order list, and a matching Table gets every order of the
    // list in the document's order.
    for (const auto& [tableName, orders] : spec.orders) {
        for (int i = 0; i < form.count(); ++i) {
            Extender& e = form.item(i);
            // The cast skips controls that are not Tables even when their name matches.
            auto* table = dynamic_cast<Table*>(&e.object());
            if (!table || e.Name() != tableName)
                continue;
            for (const auto& [mnemonic, criterion] : orders) {
                // Each order is tried alone, so one failure does not stop the later ones. A
                // failure becomes an entry such as: order <title> "<mnemonic>" "<criterion>" ->
                // error <number> "<description>".
                try {
                    table->AddOrder(mnemonic, criterion);
                } catch (const Error& err) {
                    transcript.add("order " + ControlTitle(e) + " " + Transcript::quote(mnemonic) + " " +
                                   Transcript::quote(criterion) + " -> error " + std::to_string(err.number()) + " " +
                                   Transcript::quote(err.description()));
                }
            }
        }
    }
}

} // namespace qvkm
