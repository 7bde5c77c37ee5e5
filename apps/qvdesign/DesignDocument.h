#pragma once
// The form a developer designs: a Form at design time (Ambient.UserMode False: nothing links or
// opens), the document it came from, and the designer's operations on it: placing controls of
// a kind with a fresh name, removing, copying and pasting, control arrays by Index, moving and
// resizing, tab order, names, and saving the document exactly as the run time reads it. The
// orders a loaded document declares are kept and saved again. Everything here is free of Qt,
// so the designer's rules are tested without a display.
#include "quorvex/host/FormDocument.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvkm {
class ControlFactory;
class Extender;
class Form;
} // namespace qvkm

namespace qvkm::qvdesign {

class PropertySheet;

class DesignDocument {
public:
    // A new, empty form ("Form1", 9600 x 6000 twips), not yet saved anywhere.
    explicit DesignDocument(const ControlFactory& factory);
    // The document in that file; DocumentError (naming the file and the fault) when it cannot
    // be read. Relative database names stay as written: the designer works in the document's
    // folder, where the run time resolves them.
    static std::unique_ptr<DesignDocument> open(const std::string& path, const ControlFactory& factory);
    ~DesignDocument();
    DesignDocument(const DesignDocument&) = delete;
    DesignDocument& operator=(const DesignDocument&) = delete;

    Form& form() const { return *form_; }
    // The file the document was read from or last saved to, as an absolute path; empty for a
    // new document.
    const std::string& path() const { return path_; }
    // The folder relative database names resolve against: the document's folder, or the
    // current folder for a new document.
    std::string folder() const;
    // Changed since it was opened or last saved.
    bool dirty() const { return dirty_; }
    void markDirty();

    // Writes the document (atomically) to its file; saveAs makes `path` the document's file.
    // Error 75 (path/file access) for a new document that has no file yet.
    void save();
    void saveAs(const std::string& path);
    // The document as it would be saved.
    FormSpec spec() const;

    // The form's own properties.
    void setCaption(const std::string& caption);
    void setFormSize(int width, int height);

    // The kinds the palette offers, in its order: the seven controls of the library, then the
    // plain Label and CommandButton (and TextBox, CheckBox).
    static const std::vector<std::string>& paletteKinds();
    // Places a new control of that kind (InitProperties, as a new control) at the end of the
    // container order and last in tab order, named kind + the lowest number not taken
    // ("Table1", "ColumnEdit2" ...). width/height < 0 take the control's own new size. The
    // control is resized and shown at design time. Error 5 for an unknown kind.
    Extender& place(const std::string& kind, int left, int top, int width = -1, int height = -1);
    // Removes the control; the tab indexes of the others close the gap.
    void remove(Extender& control);
    // Copies the controls (their kind, place and property bags) to the document's clipboard.
    void copy(const std::vector<Extender*>& controls);
    bool canPaste() const { return !clipboard_.empty(); }
    // Places a copy of every copied control, each with a fresh name (or, for a member of a
    // control array, the next free Index of its array), shifted by one grid step from where it
    // was copied when that place is taken. Returns the new controls.
    std::vector<Extender*> paste();

    // Geometry (twips). Sizes below one grid step are raised to it; a control that keeps its
    // own size (the ControlBar snaps back to its buttons) ends at the size it takes.
    void move(Extender& control, int left, int top);
    void resize(Extender& control, int width, int height);
    void setBounds(Extender& control, int left, int top, int width, int height);
    static constexpr int kGrid = 120;

    // Names and arrays. A name must be a valid identifier (a letter, then letters, digits or
    // "_", at most 40 characters); two controls may share a name only as members of one
    // control array (same kind, distinct Index). Error 380 (invalid property value) with a
    // message saying why otherwise; nothing changes then.
    void rename(Extender& control, const std::string& name);
    // index < 0 takes the control out of its array. Error 380 when the (name, index) pair is
    // taken, or when another control of that name is not an array member / not the same kind.
    void setIndex(Extender& control, int index);
    // Moves the control to that place in tab order (clamped); the others are renumbered
    // 0..n-1 keeping their order.
    void setTabIndex(Extender& control, int tabIndex);

    // The property list of a control, read and written through its accessors.
    PropertySheet sheet(Extender& control);
    // Writes one value to every control that has the property (the others are left alone);
    // the change is one step of the undo stack. Error 5 when none of them has it; the first
    // refusal of a value stops the writes and reaches the caller.
    void setForAll(const std::vector<Extender*>& controls, const std::string& property, const std::string& text);

    // Arrangement of several controls, each one undo step. align and sameSize take the first
    // control as the one the others follow.
    enum class Edge { Left, Top, Right, Bottom };
    void align(const std::vector<Extender*>& controls, Edge edge);
    void sameSize(const std::vector<Extender*>& controls, bool width, bool height);
    // Z-order: the controls go to the end (drawn over the others) or the start of the
    // container order, keeping their order among themselves. The form is made again: the
    // window's pointers to controls are void afterwards (onFormReplacing tells it before).
    void bringToFront(const std::vector<Extender*>& controls);
    void sendToBack(const std::vector<Extender*>& controls);

    // Sort orders of a Table (by its name), as the run time declares them with AddOrder.
    OrderList orders(const std::string& tableName) const;
    // Replaces the Table's orders. Each needs a mnemonic (unique in the list, compared without
    // letter case) and a criterion: names of the record source's fields, each optionally
    // followed by ASC or DESC, separated by commas ("[City], [Name] DESC"). Error 380 saying
    // why, and nothing changes; the fields are read from the Table's database as it is now.
    void setOrders(Extender& table, const OrderList& orders);
    // The field names of the Table's record source (its database opened for the question).
    static std::vector<std::string> recordSourceFields(Extender& table);
    // Error 380 unless the criterion names only those fields as above.
    static void checkCriterion(const std::vector<std::string>& fields, const std::string& criterion);

    // Undo and redo of document changes. Every change of the form (by any path: gestures, the
    // property list, property pages) is a step; a gesture groups the changes made between
    // beginGesture and endGesture (a drag) into one. Undo and redo make the form again from
    // the step: onFormReplacing is told first (drop every pointer to a control).
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void undo();
    void redo();
    void beginGesture();
    void endGesture();
    std::function<void()> onFormReplacing;

    // Told after every change of the document (the designer redraws and marks the title).
    std::function<void()> onChanged;
    // Told when controls were added or removed (the designer rebuilds its view of the form).
    std::function<void()> onStructureChanged;

private:
    friend class PropertySheet;
    // Gathers the notices of one operation, so that the observers hear of it once, after it
    // ended (also when it ended on an error after changing something).
    class Batch {
    public:
        explicit Batch(DesignDocument& d) : d_(d) { ++d_.batchDepth_; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends the batch; the observers are told here, where their errors reach the caller.
        void commit();

    private:
        DesignDocument& d_;
        bool committed_ = false;
    };

    DesignDocument(const ControlFactory& factory, const FormSpec& spec, std::string path);
    // The form as it is, with absolute names: what an undo step holds.
    FormSpec snapshot() const;
    // The document for a file in that folder: database names below it made relative.
    FormSpec specIn(const std::string& folder) const;
    // Makes the form again from a snapshot (undo, redo, z-order).
    void replaceForm(const FormSpec& spec);
    void record();
    void showDesigned();
    static std::string absolutePath(const std::string& path);
    std::string freshName(const std::string& base) const;
    void structureChanged();
    void changed(bool structural);
    void flush();
    // Places a control as a document restores it (properties from the bag) or as the palette
    // makes it (bag null), then gives it the design-time Resize and Show.
    Extender& placeControl(const std::string& kind, const std::string& name, int index, int left, int top,
                           int width, int height, PropertyBag* bag);
    // The controls in tab order (equal TabIndex: container order).
    std::vector<Extender*> tabOrder() const;
    bool renumberTabs(std::vector<Extender*> order);
    // Orders are kept per Table name: they follow a renamed Table and go with the last Table
    // of their name.
    void keepOrdersOf(const std::string& oldName, const std::string& newName);

    const ControlFactory& factory_;
    std::unique_ptr<Form> form_;
    std::string path_;
    std::vector<std::pair<std::string, OrderList>> orders_;
    std::vector<ControlSpec> clipboard_;
    bool dirty_ = false;
    int batchDepth_ = 0;
    bool pendingChange_ = false;
    bool pendingStructure_ = false;
    void travel(std::vector<FormSpec>& from, std::vector<FormSpec>& to);
    std::vector<FormSpec> undo_, redo_;
    FormSpec settled_;
    std::string settledJson_;
    int gestureDepth_ = 0;
};

} // namespace qvkm::qvdesign
