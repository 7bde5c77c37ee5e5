#include "qvdesign/DesignDocument.h"

#include "quorvex/base/Error.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/ControlName.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "qvdesign/PropertySheet.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qvkm::qvdesign {

namespace {

// The highest Index a control array member may have (a 16-bit count).
constexpr int kMaxIndex = 32767;

[[noreturn]] void refuse(const std::string& why) { raise(err::InvalidPropertyValue, why); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Notices

DesignDocument::Batch::~Batch()
{
    if (committed_)
        return;
    // Left by an error: the observers still hear of what changed before it, but the error on
    // its way out is the one the caller must see.
    if (--d_.batchDepth_ == 0) {
        try {
            d_.flush();
        } catch (...) {
        }
    }
}

void DesignDocument::Batch::commit()
{
    committed_ = true;
    if (--d_.batchDepth_ == 0)
        d_.flush();
}

void DesignDocument::markDirty() { changed(false); }

void DesignDocument::structureChanged() { changed(true); }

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
    const bool structure = pendingStructure_;
    const bool change = pendingChange_;
    pendingStructure_ = pendingChange_ = false;
    // The view is rebuilt before it redraws, so a redraw never meets a removed control.
    if (structure && onStructureChanged)
        onStructureChanged();
    if (change && onChanged)
        onChanged();
}

// ---------------------------------------------------------------------------------------------
// Making and saving

DesignDocument::DesignDocument(const ControlFactory& factory) : factory_(factory), form_(std::make_unique<Form>())
{
    form_->setCaption("Form1");
    form_->setSize(9600, 6000);
    form_->setUserMode(false);
    form_->setPropertyChangedObserver([this](Extender&, const std::string&) { markDirty(); });
}

DesignDocument::DesignDocument(const ControlFactory& factory, const FormSpec& spec, std::string path)
    : factory_(factory), form_(FormDocument::build(spec, factory, false, path)), path_(std::move(path)),
      orders_(spec.orders)
{
    std::vector<Extender*> placed;
    for (int i = 0; i < form_->count(); ++i)
        placed.push_back(&form_->item(i));
    // Form::show would also activate the form and focus a control: at design time nothing
    // takes the focus, so the controls get their Resize and Show here.
    for (Extender* e : placed)
        e->object().Resize();
    for (Extender* e : placed)
        e->object().Show();
    // Restoring raises no PropertyChanged; from here on every change counts.
    form_->setPropertyChangedObserver([this](Extender&, const std::string&) { markDirty(); });
}

// The designer works in the document's folder (relative database names resolve there), so a
// path given relative to the folder the program started in is kept absolute.
std::string DesignDocument::absolutePath(const std::string& path)
{
    return std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
}

std::unique_ptr<DesignDocument> DesignDocument::open(const std::string& path, const ControlFactory& factory)
{
    const FormSpec spec = FormDocument::load(path, &factory);
    return std::unique_ptr<DesignDocument>(new DesignDocument(factory, spec, absolutePath(path)));
}

// The form goes first: its controls may still report to the observer while they are destroyed.
DesignDocument::~DesignDocument()
{
    if (form_)
        form_->setPropertyChangedObserver(nullptr);
    form_.reset();
}

std::string DesignDocument::folder() const
{
    if (path_.empty())
        return std::filesystem::current_path().string();
    return std::filesystem::absolute(std::filesystem::path(path_)).parent_path().string();
}

FormSpec DesignDocument::spec() const
{
    FormSpec s = FormDocument::capture(*form_, orders_);
    s.folder = folder();
    return s;
}

void DesignDocument::save()
{
    if (path_.empty())
        raise(err::PathFileAccess, "The form has no file yet: save it under a name first");
    FormDocument::save(spec(), path_);
    dirty_ = false;
    pendingChange_ = true; // the title loses its mark
    if (batchDepth_ == 0)
        flush();
}

void DesignDocument::saveAs(const std::string& path)
{
    FormDocument::save(spec(), path);
    path_ = absolutePath(path);
    dirty_ = false;
    pendingChange_ = true;
    if (batchDepth_ == 0)
        flush();
}

void DesignDocument::setCaption(const std::string& caption)
{
    if (caption == form_->Caption())
        return;
    form_->setCaption(caption);
    changed(false);
}

void DesignDocument::setFormSize(int width, int height)
{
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
    static const std::vector<std::string> kinds = {
        "Table",      "ControlBar", "ColumnEdit",    "ColumnNoEdit", "ColumnAutoID", "ColumnSelect",
        "ColumnCode", "Label",      "CommandButton", "TextBox",      "CheckBox",
    };
    return kinds;
}

std::string DesignDocument::freshName(const std::string& base) const
{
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
    Extender& e = form_->add(factory_.create(kind), name, index);
    try {
        e.setLeft(left);
        e.setTop(top);
        Control& c = e.object();
        if (bag) { // restored: the size first, as a document's controls get it
            c.setSize(width, height);
            form_->loadControl(e, bag);
        } else { // new: its own size unless one is asked for
            form_->loadControl(e, nullptr);
            c.setSize(width < 0 ? c.Width() : std::max(width, kGrid),
                      height < 0 ? c.Height() : std::max(height, kGrid));
        }
        c.Resize();
        c.Show();
    } catch (...) {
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
    if (!factory_.knows(kind))
        raise(err::InvalidProcedureCall, "Unknown control kind '" + kind + "'");
    Batch batch(*this);
    Extender& e = placeControl(kind, freshName(kind), -1, left, top, width, height, nullptr);
    structureChanged();
    batch.commit();
    return e;
}

void DesignDocument::remove(Extender& control)
{
    Batch batch(*this);
    const bool table = control.object().kind() == "Table";
    const std::string name = control.Name();
    form_->remove(control);
    structureChanged();
    renumberTabs(tabOrder());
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
        if (std::find(controls.begin(), controls.end(), &e) != controls.end())
            copied.push_back(FormDocument::captureControl(e));
    }
    if (!copied.empty())
        clipboard_ = std::move(copied);
}

std::vector<Extender*> DesignDocument::paste()
{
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
    while (clashes(shift))
        shift += kGrid;

    Batch batch(*this);
    std::vector<Extender*> added;
    for (const auto& c : clipboard_) {
        std::string name = freshName(c.kind);
        int index = -1;
        if (c.index >= 0) {
            // A member of a control array joins its array again, when the array still is one
            // of its kind (or is gone altogether).
            bool joins = true;
            int next = 0;
            for (int i = 0; i < form_->count(); ++i) {
                const Extender& o = form_->item(i);
                if (!text::equalsNoCase(o.Name(), c.name))
                    continue;
                joins = joins && o.Name() == c.name && o.isArrayMember() && o.object().kind() == c.kind;
                if (o.isArrayMember())
                    next = std::max(next, o.Index() + 1);
            }
            if (joins && next <= kMaxIndex) {
                name = c.name;
                index = next;
            }
        }
        PropertyBag bag = c.properties;
        added.push_back(&placeControl(c.kind, name, index, c.left + shift, c.top + shift, c.width, c.height, &bag));
        structureChanged();
    }
    batch.commit();
    return added;
}

// ---------------------------------------------------------------------------------------------
// Geometry

void DesignDocument::move(Extender& control, int left, int top)
{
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
    if (control.Width() != oldWidth || control.Height() != oldHeight)
        changed(false);
}

void DesignDocument::setBounds(Extender& control, int left, int top, int width, int height)
{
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
    if (!isValidControlName(name))
        refuse("'" + name + "' is not a valid name: " + controlNameRule());
    for (int i = 0; i < form.count(); ++i) {
        const Extender& o = form.item(i);
        if (&o == &control || !text::equalsNoCase(o.Name(), name))
            continue;
        const int oi = o.isArrayMember() ? o.Index() : -1;
        if (index < 0 || oi < 0)
            refuse("The name " + name + " is taken by " + ControlTitle(o.Name(), oi) +
                   "; only members of one control array share a name");
        if (o.Name() != name)
            refuse("The name " + name + " differs from the control array " + o.Name() + " only in letter case");
        if (o.object().kind() != control.object().kind())
            refuse(name + " is a control array of " + o.object().kind() + " controls, not of " +
                   control.object().kind() + " controls");
        if (oi == index)
            refuse(ControlTitle(name, index) + " is already on the form");
    }
}

} // namespace

void DesignDocument::rename(Extender& control, const std::string& name)
{
    if (name == control.Name())
        return;
    checkName(*form_, control, name, control.isArrayMember() ? control.Index() : -1);
    Batch batch(*this);
    const std::string old = control.Name();
    control.setName(name);
    structureChanged();
    if (control.object().kind() == "Table")
        keepOrdersOf(old, name);
    batch.commit();
}

void DesignDocument::setIndex(Extender& control, int index)
{
    index = std::max(index, -1);
    if (index == (control.isArrayMember() ? control.Index() : -1))
        return;
    if (index > kMaxIndex)
        refuse("An Index must lie between 0 and " + std::to_string(kMaxIndex));
    checkName(*form_, control, control.Name(), index);
    control.setIndex(index);
    structureChanged();
}

std::vector<Extender*> DesignDocument::tabOrder() const
{
    std::vector<Extender*> order;
    for (int i = 0; i < form_->count(); ++i)
        order.push_back(&form_->item(i));
    std::stable_sort(order.begin(), order.end(),
                     [](const Extender* a, const Extender* b) { return a->TabIndex() < b->TabIndex(); });
    return order;
}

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
    const int place = std::clamp(tabIndex, 0, static_cast<int>(order.size()));
    order.insert(order.begin() + place, &control);
    renumberTabs(std::move(order));
}

void DesignDocument::keepOrdersOf(const std::string& oldName, const std::string& newName)
{
    for (int i = 0; i < form_->count(); ++i)
        if (form_->item(i).object().kind() == "Table" && form_->item(i).Name() == oldName)
            return; // another member of the array still carries them
    auto named = [this](const std::string& n) {
        return std::find_if(orders_.begin(), orders_.end(), [&](const auto& o) { return o.first == n; });
    };
    const auto old = named(oldName);
    if (old == orders_.end())
        return;
    if (!newName.empty() && named(newName) == orders_.end())
        old->first = newName;
    else // the Table joined an array that has orders of its own, or is gone
        orders_.erase(old);
    changed(false);
}

PropertySheet DesignDocument::sheet(Extender& control) { return PropertySheet(*this, control); }

} // namespace qvkm::qvdesign
