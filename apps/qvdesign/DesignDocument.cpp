/*
 * Keeps a design-time Form and turns each change to it into observer notices and undo steps. Every
 * mutation ends in changed(), directly or through the form's PropertyChanged observer. changed()
 * either flushes at once or, while a Batch is open, waits for the outermost batch to end. flush()
 * records an undo step unless a gesture is open, then calls onStructureChanged and then onChanged.
 * Undo states are FormSpec snapshots: settled_ and its JSON text hold the latest recorded state,
 * and a new state becomes a step only when its JSON differs. Saving turns database names relative
 * through specIn() and strips passwords, and replaceForm() rebuilds the whole form for undo, redo
 * and z-order.
 */
#include "qvdesign/DesignDocument.h"

#include "quorvex/base/Error.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/ControlName.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/PropertySchema.h"
#include "quorvex/controls/table/Table.h"
#include "quorvex/design/FormatRules.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/odbc/ConnectString.h"
#include "qvdesign/PropertySheet.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qvkm::qvdesign {

namespace {

// The highest Index a control array member may have (a 16-bit count).
constexpr int kMaxIndex = 32767;

// Raises error 380 and never returns, so code after a call runs only when the check passed.
[[noreturn]] void refuse(const std::string& why) { raise(err::InvalidPropertyValue, why); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Notices

DesignDocument::Batch::~Batch()
{
    // commit() has already lowered the depth; returning here keeps it from being lowered twice.
    if (committed_)
        return;
    // Left by an error: the observers still hear of what changed before it, but the error on
    // its way out is the one the caller must see.
    if (--d_.batchDepth_ == 0) {
        // Only the outermost batch flushes. An observer's error is swallowed, because a throw from
        // this destructor during unwinding would end the program and hide the original error.
        try {
            d_.flush();
        } catch (...) {
        }
    }
}

// A batch must be committed or destroyed exactly once per construction, or batchDepth_ stays
// raised and no notice ever flushes again.
void DesignDocument::Batch::commit()
{
    // Set before the flush, so that if an observer throws here the destructor does not lower the
    // depth a second time.
    committed_ = true;
    if (--d_.batchDepth_ == 0)
        d_.flush();
}

void DesignDocument::markDirty() { changed(false); }

void DesignDocument::structureChanged() { changed(true); }

// Raises the flags and lets flush decide what to tell. Structure is OR-ed in, so a later plain
// change in the same batch cannot erase an earlier structural one.
void DesignDocument::changed(bool structural)
{
    dirty_ = true;
    pendingChange_ = true;
    pendingStructure_ = pendingStructure_ || structural;
    if (batchDepth_ == 0)
        flush();
}

void DesignDocument::flush()
{
    // The flags are copied and cleared before any observer runs. An observer that changes the
    // document again then starts a fresh round instead of repeating or losing this one.
    const bool structure = pendingStructure_;
    const bool change = pendingChange_;
    pendingStructure_ = pendingChange_ = false;
    // While a gesture is open the step is left to endGesture, so a drag of many moves makes one
    // undo step.
    if (change && gestureDepth_ == 0)
        record();
    // The view is rebuilt before it redraws, so a redraw never meets a removed control.
    if (structure && onStructureChanged)
        onStructureChanged();
    // onChanged also fires for a change with no structure, such as a move or a property write.
    if (change && onChanged)
        onChanged();
}

// ---------------------------------------------------------------------------------------------
// Making and saving

DesignDocument::DesignDocument(const ControlFactory& factory) : factory_(factory), form_(std::make_unique<Form>())
{
    // The defaults are written before the observer is installed, so they cannot reach markDirty
    // through it.
    form_->setCaption("Form1");
    form_->setSize(9600, 6000);
    form_->setUserMode(false);
    form_->setPropertyChangedObserver([this](Extender&, const std::string&) { markDirty(); });
    // The baseline for the first record(): without it the first change would push an empty state
    // onto the undo stack.
    settled_ = snapshot();
    settledJson_ = FormDocument::toJson(settled_);
}

// orders_ is copied from the spec, because the Form built from it does not carry the Table orders
// the document declares.
DesignDocument::DesignDocument(const ControlFactory& factory, const FormSpec& spec, std::string path)
    : factory_(factory), form_(FormDocument::build(spec, factory, false, path)), path_(std::move(path)),
      orders_(spec.orders)
{
    // Gives the restored controls their design-time Resize and Show before the baseline snapshot
    // is taken.
    showDesigned();
    // Restoring raises no PropertyChanged; from here on every change counts.
    form_->setPropertyChangedObserver([this](Extender&, const std::string&) { markDirty(); });
    // As in the other constructor, the loaded state is the settled one, so opening a document
    // leaves undo empty.
    settled_ = snapshot();
    settledJson_ = FormDocument::toJson(settled_);
}

void DesignDocument::showDesigned()
{
    // The pointers are gathered first, so that every control gets its Resize before any control
    // gets its Show.
    std::vector<Extender*> placed;
    for (int i = 0; i < form_->count(); ++i)
        placed.push_back(&form_->item(i));
    // Form::show would also activate the form and focus a control: at design time nothing
    // takes the focus, so the controls get their Resize and Show here.
    for (Extender* e : placed)
        e->object().Resize();
    for (Extender* e : placed)
        e->object().Show();
}

// The designer works in the document's folder (relative database names resolve there), so a
// path given relative to the folder the program started in is kept absolute.
std::string DesignDocument::absolutePath(const std::string& path)
{
    // lexically_normal folds "." and ".." without touching the disk. With the program started in
    // /work, "forms/../a.qvf" becomes "/work/a.qvf".
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

namespace {

// A missing Connect reads as "". ODBC connects name a data source rather than a file, so their
// database names are left out of relative-path handling.
bool isOdbc(const PropertyBag& bag)
{
    const Variant connect = bag.ReadProperty("Connect", Variant(""));
    return connect.isString() && odbc::isOdbcConnect(connect.toString());
}

const PropertySchema* schemaOf(const ControlFactory& factory, const std::string& kind)
{
    // Null for a kind the factory has no schema for; the callers then skip that control.
    return factory.schema(kind);
}

// What goes into the file: a Connect never keeps a password, nor a fragment of one, whichever
// way it was typed (the property list takes any text).
FormSpec withoutPasswords(FormSpec s)
{
    // Works on a copy taken by value, so the live form keeps what was typed. Only string Connect
    // values are rewritten.
    for (auto& c : s.controls) {
        if (!c.properties.contains("Connect"))
            continue;
        const Variant v = c.properties.ReadProperty("Connect");
        if (v.isString())
            c.properties.WriteProperty("Connect", Variant(FormatRules::withoutPassword(v.toString())));
    }
    return s;
}

} // namespace

std::unique_ptr<DesignDocument> DesignDocument::open(const std::string& path, const ControlFactory& factory)
{
    // Relative names are resolved against spec.folder below.
    FormSpec spec = FormDocument::load(path, &factory);
    // Database names stored relative to the document are resolved here, so the pages and the
    // property list work with the file whatever the current folder; saving makes them
    // relative again.
    for (auto& c : spec.controls) {
        const PropertySchema* schema = schemaOf(factory, c.kind);
        if (!schema || isOdbc(c.properties))
            continue;
        for (const PropertySpec& p : schema->properties()) {
            // Only properties the schema marks as paths are resolved, and only those present in
            // the bag.
            if (!p.path || !c.properties.contains(p.name))
                continue;
            const Variant v = c.properties.ReadProperty(p.name);
            // Empty and already absolute names are kept. With folder /work/forms, "data/a.db"
            // becomes "/work/forms/data/a.db" and "../a.db" becomes "/work/a.db".
            if (!v.isString() || v.toString().empty() || std::filesystem::path(v.toString()).is_absolute())
                continue;
            c.properties.WriteProperty(
                p.name, Variant((std::filesystem::path(spec.folder) / v.toString()).lexically_normal().string()));
        }
    }
    // The constructor that takes a spec is private, so std::make_unique cannot reach it. The
    // stored path is made absolute before the working folder can change.
    return std::unique_ptr<DesignDocument>(new DesignDocument(factory, spec, absolutePath(path)));
}

// The form goes first: its controls may still report to the observer while they are destroyed.
DesignDocument::~DesignDocument()
{
    // The observer is cleared first, so a control that reports while being destroyed no longer
    // reaches markDirty on a document that is being torn down.
    if (form_)
        form_->setPropertyChangedObserver(nullptr);
    form_.reset();
}

std::string DesignDocument::folder() const
{
    // A new document has no file, so names resolve against the current folder.
    if (path_.empty())
        return std::filesystem::current_path().string();
    return std::filesystem::absolute(std::filesystem::path(path_)).parent_path().string();
}

FormSpec DesignDocument::snapshot() const
{
    // The orders are passed in, so an undo step also restores them.
    FormSpec s = FormDocument::capture(*form_, orders_);
    s.folder = folder();
    return s;
}

// A new document has no folder of its own to be relative to, so its names stay absolute.
FormSpec DesignDocument::spec() const { return path_.empty() ? snapshot() : specIn(folder()); }

FormSpec DesignDocument::specIn(const std::string& folder) const
{
    namespace fs = std::filesystem;
    FormSpec s = snapshot();
    s.folder = folder;
    // The base is normalised, so lexically_relative compares both paths in the same form.
    const fs::path base = fs::path(folder).lexically_normal();
    for (auto& c : s.controls) {
        const PropertySchema* schema = schemaOf(factory_, c.kind);
        if (!schema || isOdbc(c.properties))
            continue;
        for (const PropertySpec& p : schema->properties()) {
            if (!p.path || !c.properties.contains(p.name))
                continue;
            const Variant v = c.properties.ReadProperty(p.name);
            if (!v.isString() || !fs::path(v.toString()).is_absolute())
                continue;
            // Only a file below the document's folder is named relative to it: the folder can
            // then be moved or shared with its databases. Others stay as they are.
            const fs::path rel = fs::path(v.toString()).lexically_normal().lexically_relative(base);
            // With base /work/forms: "/work/forms/data/a.db" gives "data/a.db" and is written.
            // "/work/b.db" gives "../b.db" and is kept. The folder itself gives "." and a path on
            // another root gives an empty result; both are kept.
            if (rel.empty() || *rel.begin() == ".." || rel == ".")
                continue;
            c.properties.WriteProperty(p.name, Variant(rel.string()));
        }
    }
    return s;
}

void DesignDocument::save()
{
    // Raised before anything is written, so a new document stays as it was.
    if (path_.empty())
        raise(err::PathFileAccess, "The form has no file yet: save it under a name first");
    // Passwords are stripped only from what is written; the form in memory keeps the Connect as
    // typed.
    FormDocument::save(withoutPasswords(spec()), path_);
    dirty_ = false;
    // Set without changed(), so dirty_ stays false while onChanged still fires. record() then
    // finds the JSON unchanged and adds no step.
    pendingChange_ = true; // the title loses its mark
    if (batchDepth_ == 0)
        flush();
}

void DesignDocument::saveAs(const std::string& path)
{
    // Names are made relative to the new file's folder, derived from the absolute path before
    // path_ changes. If saving throws, path_ and dirty_ stay as they were.
    FormDocument::save(withoutPasswords(specIn(std::filesystem::path(absolutePath(path)).parent_path().string())), path);
    path_ = absolutePath(path);
    dirty_ = false;
    pendingChange_ = true;
    if (batchDepth_ == 0)
        flush();
}

void DesignDocument::setCaption(const std::string& caption)
{
    // An unchanged caption sends no notice and adds no undo step.
    if (caption == form_->Caption())
        return;
    form_->setCaption(caption);
    changed(false);
}

void DesignDocument::setFormSize(int width, int height)
{
    // Each side is raised to at least one grid step, so 0 x 50 becomes 120 x 120.
    width = std::max(width, kGrid);
    height = std::max(height, kGrid);
    if (width == form_->Width() && height == form_->Height())
        return;
    form_->setSize(width, height);
    changed(false);
}

// ---------------------------------------------------------------------------------------------
// Placing, removing, copying

const std::vector<std::string>& DesignDocument::paletteKinds()
{
    // Built once on first use; the reference returned stays valid for the life of the program.
    static const std::vector<std::string> kinds = {
        "Table",      "ControlBar", "ColumnEdit",    "ColumnNoEdit", "ColumnAutoID", "ColumnSelect",
        "ColumnCode", "Label",      "CommandButton", "TextBox",      "CheckBox",
    };
    return kinds;
}

std::string DesignDocument::freshName(const std::string& base) const
{
    // Names are compared without letter case. With "Table1" and "table2" on the form, "Table"
    // gives "Table3". The loop always ends, since the form has finitely many controls.
    for (int n = 1;; ++n) {
        const std::string name = base + std::to_string(n);
        bool taken = false;
        for (int i = 0; i < form_->count() && !taken; ++i)
            taken = text::equalsNoCase(form_->item(i).Name(), name);
        if (!taken)
            return name;
    }
}

Extender& DesignDocument::placeControl(const std::string& kind, const std::string& name, int index, int left, int top,
                                       int width, int height, PropertyBag* bag)
{
    // An index of -1 places the control outside any control array.
    Extender& e = form_->add(factory_.create(kind), name, index);
    try {
        e.setLeft(left);
        e.setTop(top);
        Control& c = e.object();
        // A restored control gets its stored size before its properties are loaded, as a
        // document's controls do when it is opened.
        if (bag) { // restored: the size first, as a document's controls get it
            c.setSize(width, height);
            form_->loadControl(e, bag);
        } else { // new: its own size unless one is asked for
            form_->loadControl(e, nullptr);
            // A negative size keeps the size the control took when it was loaded as a new control.
            // A given size is raised to one grid step.
            c.setSize(width < 0 ? c.Width() : std::max(width, kGrid),
                      height < 0 ? c.Height() : std::max(height, kGrid));
        }
        c.Resize();
        c.Show();
    } catch (...) {
        // A failure after add() removes the half-made control again. An error from that removal is
        // dropped, so the caller sees the first error.
        try {
            form_->remove(e);
        } catch (...) {
        }
        throw;
    }
    return e;
}

Extender& DesignDocument::place(const std::string& kind, int left, int top, int width, int height)
{
    // Checked before the batch opens, so an unknown kind changes and tells nothing.
    if (!factory_.knows(kind))
        raise(err::InvalidProcedureCall, "Unknown control kind '" + kind + "'");
    // The batch makes the placing and its notice reach the observers, and the undo stack, once,
    // after the control is fully placed.
    Batch batch(*this);
    Extender& e = placeControl(kind, freshName(kind), -1, left, top, width, height, nullptr);
    structureChanged();
    batch.commit();
    return e;
}

void DesignDocument::remove(Extender& control)
{
    Batch batch(*this);
    // The kind and the name are read first, because the extender is gone after form_->remove.
    const bool table = control.object().kind() == "Table";
    const std::string name = control.Name();
    form_->remove(control);
    structureChanged();
    // Closes the gap left in tab order: indexes 0, 1, 3 become 0, 1, 2.
    renumberTabs(tabOrder());
    // A Table's orders are dropped only when no other Table carries its name any longer;
    // keepOrdersOf checks this.
    if (table)
        keepOrdersOf(name, "");
    batch.commit();
}

void DesignDocument::copy(const std::vector<Extender*>& controls)
{
    std::vector<ControlSpec> copied;
    // In container order, so that the copies are placed (and restored) in the order of the
    // originals whatever order the selection was made in.
    for (int i = 0; i < form_->count(); ++i) {
        Extender& e = form_->item(i);
        // Membership is by extender address, so each selected pointer must belong to this form to
        // be copied.
        if (std::find(controls.begin(), controls.end(), &e) != controls.end())
            copied.push_back(FormDocument::captureControl(e));
    }
    // An empty selection leaves the clipboard as it was, so an earlier copy can still be pasted.
    if (!copied.empty())
        clipboard_ = std::move(copied);
}

std::vector<Extender*> DesignDocument::paste()
{
    // Only an exact match of the top-left corner counts; overlapping controls do not clash.
    auto taken = [this](int left, int top) {
        for (int i = 0; i < form_->count(); ++i)
            if (form_->item(i).Left() == left && form_->item(i).Top() == top)
                return true;
        return false;
    };
    // The copies move together, one grid step at a time, until none of them lands exactly on
    // a control: their arrangement stays as it was copied.
    auto clashes = [&](int shift) {
        return std::any_of(clipboard_.begin(), clipboard_.end(),
                           [&](const ControlSpec& c) { return taken(c.left + shift, c.top + shift); });
    };
    int shift = 0;
    // A copy at (240, 240) with a control already there moves to (360, 360). If that spot is taken
    // too, it moves to (480, 480). The loop ends because only finitely many controls can block it.
    while (clashes(shift))
        shift += kGrid;

    Batch batch(*this);
    std::vector<Extender*> added;
    for (const auto& c : clipboard_) {
        std::string name = freshName(c.kind);
        int index = -1;
        // A non-negative index means the copied control was a member of a control array.
        if (c.index >= 0) {
            // A member of a control array joins its array again, when the array still is one
            // of its kind (or is gone altogether).
            bool joins = true;
            int next = 0;
            for (int i = 0; i < form_->count(); ++i) {
                const Extender& o = form_->item(i);
                if (!text::equalsNoCase(o.Name(), c.name))
                    continue;
                // Any same-named control that differs in letter case, is not an array member, or
                // is of another kind stops the join, and the copy gets a fresh name. With no
                // control of that name left, joins stays true and the copy becomes Index 0 of a
                // new array.
                joins = joins && o.Name() == c.name && o.isArrayMember() && o.object().kind() == c.kind;
                if (o.isArrayMember())
                    next = std::max(next, o.Index() + 1);
            }
            // An array already at Index 32767 cannot take another member, so the copy gets a fresh
            // name instead.
            if (joins && next <= kMaxIndex) {
                name = c.name;
                index = next;
            }
        }
        // The bag is copied because placeControl takes a non-const pointer; the clipboard stays as
        // it is for the next paste.
        PropertyBag bag = c.properties;
        added.push_back(&placeControl(c.kind, name, index, c.left + shift, c.top + shift, c.width, c.height, &bag));
        // Inside the batch, repeated notices merge into one flush after the loop.
        structureChanged();
    }
    batch.commit();
    return added;
}

// ---------------------------------------------------------------------------------------------
// Geometry

void DesignDocument::move(Extender& control, int left, int top)
{
    // An unchanged position sends no notice.
    if (control.Left() == left && control.Top() == top)
        return;
    control.setLeft(left);
    control.setTop(top);
    changed(false);
}

void DesignDocument::resize(Extender& control, int width, int height)
{
    const int oldWidth = control.Width(), oldHeight = control.Height();
    // The control may take another size in its Resize; the extender reads the control's.
    control.object().setSize(std::max(width, kGrid), std::max(height, kGrid));
    // The comparison uses the size the extender reports after the control's own Resize. A control
    // that snaps back to its old size therefore reports nothing.
    if (control.Width() != oldWidth || control.Height() != oldHeight)
        changed(false);
}

void DesignDocument::setBounds(Extender& control, int left, int top, int width, int height)
{
    // One batch, so the move and the resize become a single undo step and a single notice.
    Batch batch(*this);
    move(control, left, top);
    resize(control, width, height);
    batch.commit();
}

// ---------------------------------------------------------------------------------------------
// Names, arrays, tab order

namespace {

// Whether (name, index) is free for the control; error 380 saying why not.
void checkName(const Form& form, const Extender& control, const std::string& name, int index)
{
    // The checks run in this order, and the first failure sets the message. An invalid name is
    // refused before any other control is looked at.
    if (!isValidControlName(name))
        refuse("'" + name + "' is not a valid name: " + controlNameRule());
    for (int i = 0; i < form.count(); ++i) {
        const Extender& o = form.item(i);
        // The control itself never conflicts, and names are matched without letter case.
        if (&o == &control || !text::equalsNoCase(o.Name(), name))
            continue;
        const int oi = o.isArrayMember() ? o.Index() : -1;
        // Sharing a name needs both controls in an array: a plain control, or a plain name asked
        // for, conflicts with any match.
        if (index < 0 || oi < 0)
            refuse("The name " + name + " is taken by " + ControlTitle(o.Name(), oi) +
                   "; only members of one control array share a name");
        // Members of one array must spell the name identically; "Grid" and "grid" are refused.
        if (o.Name() != name)
            refuse("The name " + name + " differs from the control array " + o.Name() + " only in letter case");
        if (o.object().kind() != control.object().kind())
            refuse(name + " is a control array of " + o.object().kind() + " controls, not of " +
                   control.object().kind() + " controls");
        // Same array and same Index: the pair (name, index) is already used.
        if (oi == index)
            refuse(ControlTitle(name, index) + " is already on the form");
    }
}

} // namespace

void DesignDocument::rename(Extender& control, const std::string& name)
{
    // Only an identical name returns early. A change of letter case alone goes through checkName,
    // which skips the control itself.
    if (name == control.Name())
        return;
    // Checked before the batch opens, so a refusal changes nothing and tells nothing.
    checkName(*form_, control, name, control.isArrayMember() ? control.Index() : -1);
    Batch batch(*this);
    const std::string old = control.Name();
    control.setName(name);
    structureChanged();
    // Orders follow the Table to its new name; keepOrdersOf drops them when the new name already
    // has orders.
    if (control.object().kind() == "Table")
        keepOrdersOf(old, name);
    batch.commit();
}

void DesignDocument::setIndex(Extender& control, int index)
{
    // Every negative value means "not an array member", so -5 and -1 are treated the same.
    index = std::max(index, -1);
    if (index == (control.isArrayMember() ? control.Index() : -1))
        return;
    if (index > kMaxIndex)
        refuse("An Index must lie between 0 and " + std::to_string(kMaxIndex));
    // Checked under the control's current name, so the new Index must fit the array of that name.
    checkName(*form_, control, control.Name(), index);
    // There is no batch here: the single structureChanged flushes at once.
    control.setIndex(index);
    structureChanged();
}

std::vector<Extender*> DesignDocument::tabOrder() const
{
    std::vector<Extender*> order;
    for (int i = 0; i < form_->count(); ++i)
        order.push_back(&form_->item(i));
    // A stable sort, so controls with equal TabIndex keep their container order.
    std::stable_sort(order.begin(), order.end(),
                     [](const Extender* a, const Extender* b) { return a->TabIndex() < b->TabIndex(); });
    return order;
}

// Takes the order by value and numbers it 0..n-1. It sends a notice only when some index really
// changed.
bool DesignDocument::renumberTabs(std::vector<Extender*> order)
{
    bool any = false;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i]->TabIndex() != static_cast<int>(i)) {
            order[i]->setTabIndex(static_cast<int>(i));
            any = true;
        }
    if (any)
        changed(false);
    return any;
}

void DesignDocument::setTabIndex(Extender& control, int tabIndex)
{
    std::vector<Extender*> order = tabOrder();
    const auto at = std::find(order.begin(), order.end(), &control);
    if (at == order.end())
        raise(err::InvalidProcedureCall, "The control " + control.Name() + " is not on this form");
    order.erase(at);
    // The clamp uses the size after the control was taken out. With four controls, asking for 10
    // places it at 3, the last place, and -2 places it at 0.
    const int place = std::clamp(tabIndex, 0, static_cast<int>(order.size()));
    order.insert(order.begin() + place, &control);
    renumberTabs(std::move(order));
}

void DesignDocument::keepOrdersOf(const std::string& oldName, const std::string& newName)
{
    // The names are compared exactly. After a rename or removal this control no longer carries
    // oldName, so any match is another member still using the orders.
    for (int i = 0; i < form_->count(); ++i)
        if (form_->item(i).object().kind() == "Table" && form_->item(i).Name() == oldName)
            return; // another member of the array still carries them
    auto named = [this](const std::string& n) {
        return std::find_if(orders_.begin(), orders_.end(), [&](const auto& o) { return o.first == n; });
    };
    const auto old = named(oldName);
    if (old == orders_.end())
        return;
    // When newName already has orders of its own, or there is no new name (removal), the old entry
    // is dropped instead of renamed.
    if (!newName.empty() && named(newName) == orders_.end())
        old->first = newName;
    else // the Table joined an array that has orders of its own, or is gone
        orders_.erase(old);
    changed(false);
}

PropertySheet DesignDocument::sheet(Extender& control) { return PropertySheet(*this, control); }

// ---------------------------------------------------------------------------------------------
// Several controls at once

void DesignDocument::setForAll(const std::vector<Extender*>& controls, const std::string& property,
                               const std::string& value)
{
    // Only controls whose sheet finds the property are written; the rest are skipped rather than
    // refused.
    std::vector<Extender*> having;
    for (Extender* e : controls)
        if (PropertySheet(*this, *e).find(property))
            having.push_back(e);
    if (having.empty())
        raise(err::InvalidProcedureCall, "None of the selected controls has the property " + property);
    Batch batch(*this);
    for (Extender* e : having)
        PropertySheet(*this, *e).setText(property, value);
    changed(false); // writes that report nothing (a Table's ControlBar) count too
    batch.commit();
}

void DesignDocument::align(const std::vector<Extender*>& controls, Edge edge)
{
    // Fewer than two controls give no reference and nothing to follow it.
    if (controls.size() < 2)
        return;
    const Extender& first = *controls.front();
    Batch batch(*this);
    for (std::size_t i = 1; i < controls.size(); ++i) {
        Extender& e = *controls[i];
        switch (edge) {
        case Edge::Left: move(e, first.Left(), e.Top()); break;
        case Edge::Top: move(e, e.Left(), first.Top()); break;
        // The right edges line up: with the first control at Left 100 and Width 500, a control of
        // Width 200 moves to Left 400.
        case Edge::Right: move(e, first.Left() + first.Width() - e.Width(), e.Top()); break;
        case Edge::Bottom: move(e, e.Left(), first.Top() + first.Height() - e.Height()); break;
        }
    }
    batch.commit();
}

void DesignDocument::sameSize(const std::vector<Extender*>& controls, bool width, bool height)
{
    if (controls.size() < 2)
        return;
    // The first control's size is taken before the loop, so it stays the reference for every
    // control.
    const int w = controls.front()->Width(), h = controls.front()->Height();
    Batch batch(*this);
    for (std::size_t i = 1; i < controls.size(); ++i)
        resize(*controls[i], width ? w : controls[i]->Width(), height ? h : controls[i]->Height());
    batch.commit();
}

namespace {

// Moves the controls' entries of the snapshot to its end (front) or start, keeping their order.
bool reorder(FormSpec& spec, const Form& form, const std::vector<Extender*>& controls, bool toFront)
{
    // spec.controls[i] is read as the entry of form.item(i), so the snapshot must list controls in
    // container order.
    std::vector<ControlSpec> chosen, others;
    for (int i = 0; i < form.count(); ++i) {
        const bool isChosen = std::find(controls.begin(), controls.end(), &form.item(i)) != controls.end();
        (isChosen ? chosen : others).push_back(spec.controls[static_cast<std::size_t>(i)]);
    }
    std::vector<ControlSpec> order = toFront ? others : chosen;
    const auto& rest = toFront ? chosen : others;
    order.insert(order.end(), rest.begin(), rest.end());
    // Entries are compared by name and index. The result says whether the order moved, so an
    // arrangement already in place is not rebuilt.
    bool same = true;
    for (std::size_t i = 0; i < order.size(); ++i)
        same = same && order[i].name == spec.controls[i].name && order[i].index == spec.controls[i].index;
    spec.controls = std::move(order);
    return !same;
}

} // namespace

void DesignDocument::bringToFront(const std::vector<Extender*>& controls)
{
    // The form is rebuilt from the reordered snapshot; replaceForm's notice records the new order
    // as one undo step.
    FormSpec s = snapshot();
    if (reorder(s, *form_, controls, true))
        replaceForm(s);
}

void DesignDocument::sendToBack(const std::vector<Extender*>& controls)
{
    FormSpec s = snapshot();
    if (reorder(s, *form_, controls, false))
        replaceForm(s);
}

// ---------------------------------------------------------------------------------------------
// Orders

OrderList DesignDocument::orders(const std::string& tableName) const
{
    // Exact, case-sensitive lookup by Table name. A Table with no orders gives an empty list.
    for (const auto& [name, list] : orders_)
        if (name == tableName)
            return list;
    return {};
}

std::vector<std::string> DesignDocument::recordSourceFields(Extender& e)
{
    // Any control that is not a Table is refused with error 5.
    auto* table = dynamic_cast<Table*>(&e.object());
    if (!table)
        raise(err::InvalidProcedureCall, ControlTitle(e) + " is not a Table");
    if (text::trim(table->DatabaseName()).empty() || text::trim(table->RecordSource()).empty())
        refuse(ControlTitle(e) + " has no database or record source yet: set them on its property page first");
    auto db = DBEngine::OpenDatabase(table->DatabaseName(), false, true, FormatRules::EngineConnect(table->Connect()));
    auto rs = db->OpenRecordset(table->RecordSource());
    std::vector<std::string> names;
    auto fields = rs->Fields();
    for (int i = 0; i < fields->Count(); ++i)
        names.push_back(fields->Item(i)->Name());
    rs->Close();
    db->Close();
    return names;
}

void DesignDocument::checkCriterion(const std::vector<std::string>& fields, const std::string& criterion)
{
    if (text::trim(criterion).empty())
        refuse("An order needs a criterion: the fields to sort by");
    // The <= bound makes the loop also check the part after a last comma, so "City," is refused
    // for an empty part. For "[City], [Name] DESC" the parts are "[City]", giving City, and
    // "[Name] DESC", giving Name.
    std::size_t start = 0;
    while (start <= criterion.size()) {
        const std::size_t comma = criterion.find(',', start);
        std::string term = text::trim(criterion.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? criterion.size() + 1 : comma + 1;
        // An optional direction after the name.
        for (const char* dir : {" ASC", " DESC"}) {
            const std::string d = dir;
            // The direction needs a space before it and a name longer than it, so "Desc" alone
            // stays a name and is checked as a field.
            if (term.size() > d.size() && text::equalsNoCase(term.substr(term.size() - d.size()), d)) {
                term = text::trim(term.substr(0, term.size() - d.size()));
                break;
            }
        }
        std::string name = term;
        // A name may be written in brackets or double quotes; the enclosing pair is removed before
        // the field lookup.
        if (name.size() >= 2 && ((name.front() == '[' && name.back() == ']') || (name.front() == '"' && name.back() == '"')))
            name = name.substr(1, name.size() - 2);
        if (name.empty())
            refuse("The criterion '" + criterion + "' has an empty part");
        const bool known = std::any_of(fields.begin(), fields.end(), [&](const std::string& f) { return text::equalsNoCase(f, name); });
        if (!known)
            refuse("The criterion '" + criterion + "' names '" + name + "', which is no field of the record source");
    }
}

void DesignDocument::setOrders(Extender& table, const OrderList& list)
{
    if (table.object().kind() != "Table")
        raise(err::InvalidProcedureCall, ControlTitle(table) + " is not a Table");
    // An empty list needs no database, so clearing a Table's orders works even without a record
    // source.
    if (!list.empty()) {
        const std::vector<std::string> fields = recordSourceFields(table);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& [mnemonic, criterion] = list[i];
            if (text::trim(mnemonic).empty())
                refuse("Order " + std::to_string(i + 1) + " needs a name for the sort list");
            // Duplicates are found by comparing trimmed mnemonics without letter case: "Town" and
            // " town" clash.
            for (std::size_t j = 0; j < i; ++j)
                if (text::equalsNoCase(text::trim(list[j].first), text::trim(mnemonic)))
                    refuse("The name '" + mnemonic + "' is given to two orders");
            checkCriterion(fields, criterion);
        }
    }
    const std::string name = table.Name();
    auto it = std::find_if(orders_.begin(), orders_.end(), [&](const auto& o) { return o.first == name; });
    // An unchanged list, or clearing a Table that had no orders, returns before any notice.
    if (it == orders_.end() ? list.empty() : it->second == list)
        return;
    if (list.empty())
        orders_.erase(it);
    else if (it == orders_.end())
        orders_.emplace_back(name, list);
    else
        it->second = list;
    changed(false);
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

void DesignDocument::record()
{
    // States are compared by their JSON text, so a change undone by hand before the flush adds no
    // step.
    FormSpec now = snapshot();
    std::string json = FormDocument::toJson(now);
    if (json == settledJson_)
        return;
    undo_.push_back(std::move(settled_));
    // At most 200 steps are kept; the oldest is dropped first.
    constexpr std::size_t kMaxSteps = 200;
    if (undo_.size() > kMaxSteps)
        undo_.erase(undo_.begin());
    // A new step makes the undone states unreachable, so redo is cleared.
    redo_.clear();
    settled_ = std::move(now);
    settledJson_ = std::move(json);
}

void DesignDocument::beginGesture() { ++gestureDepth_; }

void DesignDocument::endGesture()
{
    // An endGesture with no open gesture is ignored instead of driving the depth negative.
    if (gestureDepth_ > 0 && --gestureDepth_ == 0)
        record();
}

void DesignDocument::replaceForm(const FormSpec& spec)
{
    // Told before anything is rebuilt, so the view drops its pointers while the old controls still
    // exist.
    if (onFormReplacing)
        onFormReplacing();
    // The new form is built before the old one is touched: if building throws, the document keeps
    // its current form.
    std::unique_ptr<Form> made = FormDocument::build(spec, factory_, false, path_);
    // The old form's observer is cleared before it is destroyed, so its controls cannot mark the
    // document while being torn down.
    form_->setPropertyChangedObserver(nullptr);
    std::swap(form_, made);
    made.reset();
    orders_ = spec.orders;
    showDesigned();
    form_->setPropertyChangedObserver([this](Extender&, const std::string&) { markDirty(); });
    // A structural change: flush rebuilds the view and, outside a gesture, records the new state
    // as an undo step.
    structureChanged();
}

void DesignDocument::undo()
{
    travel(undo_, redo_);
}

void DesignDocument::redo()
{
    travel(redo_, undo_);
}

// Replaces the form by the newest state of from; the state left goes onto to. A failed
// replacement keeps both stacks as they were.
void DesignDocument::travel(std::vector<FormSpec>& from, std::vector<FormSpec>& to)
{
    if (from.empty())
        return;
    // The target is taken off its stack first; on failure the catch puts it back.
    FormSpec target = std::move(from.back());
    from.pop_back();
    // The state being left is the settled one, which is the last recorded state, rather than a
    // fresh snapshot.
    FormSpec current = settled_;
    // Holding a gesture open keeps flush from recording the replacement as a new step and clearing
    // redo.
    ++gestureDepth_; // the replacement itself is no new step
    try {
        replaceForm(target);
    } catch (...) {
        --gestureDepth_;
        from.push_back(std::move(target));
        throw;
    }
    --gestureDepth_;
    to.push_back(std::move(current));
    // The settled state is read back from the rebuilt form instead of taken from the target, so
    // the next comparison uses what the form actually holds.
    settled_ = snapshot();
    settledJson_ = FormDocument::toJson(settled_);
}

} // namespace qvkm::qvdesign
