#pragma once
// The property list: one row per property of the selected control (or of the form when
// nothing is selected), its value editable in place. Booleans are chosen from True/False; every
// other type is typed as the text the sheet shows. A value the control refuses is said in a
// message box and the row shows the control's value again. The description of the current row
// is shown under the list.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QTableWidget;

namespace qvkm {
class Extender;
}

namespace qvkm::qvdesign {

class DesignDocument;

class PropertyList : public QWidget {
    Q_OBJECT
public:
    explicit PropertyList(QWidget* parent = nullptr);

    // Shows the properties of the control; nullptr shows the form's (Caption, Width, Height).
    // With several controls selected, `control` is the first of `all`: the list shows its
    // values, and a value entered is written to every one of `all` that has the property.
    void setTarget(DesignDocument* document, Extender* control, std::vector<Extender*> all = {});
    Extender* target() const { return control_; }
    // Reads every value again (after a move, a page applied ...).
    void reload();

    QTableWidget* table() const { return table_; }
    // The row of a property, -1 when the list has none of that name.
    int rowOf(const std::string& name) const;
    // Edits a property as a person does in its value cell (tests and the keyboard).
    void edit(const std::string& name, const std::string& text);
    // Presses the "..." button of a font or colour row (the chooser gives the value).
    void choose(const std::string& name);

    // Chooses a font or a colour for the "..." button of such a row: given the property's type
    // (PropertyType::Font or Color) and its current text, the text chosen, or "" when the
    // developer cancelled. The font and colour dialogs by default; tests answer here.
    std::function<std::string(int type, const std::string& current)> chooser;

signals:
    // A value was written to the control or the form.
    void edited();

private:
    void commit(int row, const std::string& text);
    void showDescription();
    std::string valueOf(const std::string& name) const;

    DesignDocument* document_ = nullptr;
    Extender* control_ = nullptr;
    std::vector<Extender*> all_;
    QTableWidget* table_ = nullptr;
    QLabel* description_ = nullptr;
    bool loading_ = false;
};

} // namespace qvkm::qvdesign
