#pragma once
// The contract every column control shares: the link to its Table (DataTable), its field
// (DataField), its browse segment (Browsed, BrowseColWidth), the value widget's Font and
// colours, persistence, binding (QVInit) with its configuration errors, the protocol members
// the Table calls, DataValue, the change and focus notices to the Table, and the column's
// error box, which does not show the same error number twice in a row.
//
// A kind supplies its widgets and says how its value is shown, read and stored by overriding
// the protected hooks below. A column reaches its Table only through the extender found by
// linking (as<TableLink>), never through the Table's class.
#include "quorvex/link/Protocol.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Font.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qvkm {

class Field;
class Recordset;
class Widget;

class Column : public Control, public ColumnLink {
public:
    ~Column() override;

    // Design-time properties: writes are ignored while the form runs.
    const std::string& DataTable() const { return dataTable_; }
    void setDataTable(const std::string& v);
    const std::string& DataField() const { return dataField_; }
    void setDataField(const std::string& v);
    bool Browsed() const { return browsed_; }
    void setBrowsed(bool v);
    std::int16_t BrowseColWidth() const { return browseColWidth_; }
    void setBrowseColWidth(std::int16_t v);

    // The value widget's font (set by reference) and colours, at design and run time alike.
    FontPtr Font() const;
    void setFont(FontPtr f);
    std::int32_t ForeColor() const;
    void setForeColor(std::int32_t c);
    std::int32_t BackColor() const;
    void setBackColor(std::int32_t c);

    // The column's value for application code; each kind says what it reads and whether a
    // write at run time is allowed.
    virtual Variant DataValue() = 0;
    virtual void setDataValue(const Variant& v) = 0;

    // Shows the library's About dialog, modally.
    void About();

    // QvControl
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override;

    // ColumnLink. QVRefresh, QVSave and QVBrowseString do nothing until QVInit has bound the
    // column; their errors go to the column's error box. QVInit's binding errors are fatal
    // configuration errors (run-time error 32767 for the caller); QVClear's errors reach the
    // caller.
    void QVInit() override;
    void QVRefresh() override;
    void QVRefreshBrowsed() override;
    void QVRefreshPending() override;
    void QVSave() override;
    void QVClear() override;
    void QVEnable(std::int16_t mode) override;
    std::string QVBrowseString() override;
    Variant Valid() override;

    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;
    // The properties every column saves, after those of its kind (ColumnEdit's, the directory
    // columns'); all a kind without properties of its own saves.
    static const PropertySchema& ColumnSchema();
    const PropertySchema* propertySchema() const override { return &ColumnSchema(); }
    void Show() override;

    // The Table found by linking (its extender); nullptr until then.
    Extender* LinkedTable() const { return linkedTable_; }
    bool Linked() const { return linked_; }
    bool Bound() const { return bound_; }
    // The number of the last error this column showed in its error box (0: none yet).
    int LastErrorNumber() const { return lastError_; }

    // The browse segment of a text: exactly `width` display cells of the fixed-pitch list
    // (text::fitCells: wide characters take two, combining marks none, control characters
    // show as one mark), the trimmed text padded with blanks or cut. Error 5 for a negative
    // width.
    static std::string FormatBrowseColumn(const std::string& text, std::int16_t width);

protected:
    explicit Column(std::string kind);

    // The widget that shows the value, and its text.
    virtual Widget& valueWidget() const = 0;
    virtual std::string shownText() const = 0;
    virtual void setShownText(const std::string& text) = 0;

    // Kind steps of binding, run between the field look-up and the bound flag (the field's
    // errors count as binding errors), and after the flag is set.
    virtual void useField(Field&) {}
    virtual void afterBind() {}
    // The value shown for the current record (QVRefresh) and stored by QVSave.
    virtual void refreshValue();
    virtual void saveValue();
    // The text of the current record's browse segment, before BrowseStr and the fitting.
    virtual std::string browseText();
    // What tells a change of the value from the value shown for the record: the shown text,
    // unless a kind stores something else than it shows (a code behind its description).
    virtual std::string changeToken() const { return shownText(); }
    // Whether QVSave writes the value: the person or the form's code changed it since the
    // record was shown (QVRefresh, QVClear). A record being added holds nothing yet: whatever
    // the column shows for it is written (the values of the record added before, kept for the
    // next one, too); an empty column leaves the field to the table's default.
    virtual bool changedSinceShown() const;
    // Takes what the column shows now as the value shown for the record. Kinds that override
    // QVClear without calling Column's call it.
    void takeAsShown() { shownToken_ = changeToken(); }

    // Run at the end of a restore that did not stop on an error, after the column was
    // disabled.
    virtual void afterRestore() {}
    // How the font and colours reach the widgets (the combo columns set two widgets).
    virtual void applyFont(const FontPtr& f);
    virtual void applyForeColor(std::int32_t c);
    virtual void applyBackColor(std::int32_t c);

    // The linked Table; error 91 while the column is not linked.
    TableLink& table() const;
    // DataField of the Table's record set: 91 without an open record set, 3265 missing field.
    Field& field() const;
    // The current record's value of DataField.
    Variant fieldValue() const;

    // The column's error box: the description, critical icon, titled with the column's
    // ControlTitle; not shown when the number equals the last one shown.
    void showError(const Error& e);
    void showError(const Error& e, const std::string& text);
    // Tells the Table that the value changed (only while the form runs and the Table has no
    // change pending); errors go to the error box.
    void notifyChanged();
    // Tells the Table that this column became the current one; errors go to the error box.
    void notifyFocus();
    // The run-time rule of DataValue writes of ColumnEdit and ColumnNoEdit: outside Add and
    // Edit a fatal configuration error with `code`; otherwise the column becomes current.
    void checkDataValueWrite(const std::string& code);

private:
    void LinkColumnToTable();
    [[noreturn]] void reportBindingError(const Error& e);

    std::string dataTable_;
    std::string dataField_;
    bool browsed_ = false;
    std::int16_t browseColWidth_ = 0;
    Extender* linkedTable_ = nullptr;
    TableLink* tableLink_ = nullptr; // the control behind linkedTable_, as a Table
    bool linked_ = false;
    bool bound_ = false;
    int lastError_ = 0;
    // The text the last QVBrowseString read from the field (before BrowseStr), for a
    // QVRefreshBrowsed that follows it; valid only from that read to the next pass.
    std::string browsedText_;
    bool browsedValid_ = false;
    bool refreshFromBrowsed_ = false; // set for the length of a QVRefreshBrowsed
    // changeToken() as the record was shown: the base a change is told against.
    std::string shownToken_;
    // The field of DataField in the record set it was looked up in (see field()).
    mutable std::shared_ptr<Field> boundField_;
    mutable std::weak_ptr<Recordset> boundSet_;
};

} // namespace qvkm
