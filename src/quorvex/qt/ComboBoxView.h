#pragma once
// A combo box model shown by a QComboBox (editable for the DropDownCombo style). Opening the
// list with the mouse becomes userDropDown (the model raises DropDown, and the list opens only
// when the model opened it); picking an entry becomes userPick(row); closing the list without
// a pick becomes userCloseUp. Keys go to the model through the form (or page), those pressed
// in the opened list too (the model moves the choice, the list marks it); text an input method
// commits is typed into the model, and native editing of the editable style (paste) is fed back
// with userEdit. The opened list is as high as its entries (at most ListRows) and as wide as the
// longest one. The entries are read from the model's list, and shown again only when the list
// changed (its revision), so moving through records costs nothing however long the list is.
#include "quorvex/qt/WidgetView.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

class QComboBox;

namespace qvkm {
class ComboBox;
}

namespace qvkm::qt {

class ComboBoxView : public WidgetView {
public:
    ComboBoxView(ComboBox& model, ViewSurface& surface, QWidget* parent);
    QWidget* widget() const override;
    QComboBox* combo() const;

    // Called by the Qt combo box when a person opens or closes its list.
    void popupRequested();
    void popupHidden();

    int wantedWidth() const override;

protected:
    void pushKind() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool mouse(QObject* watched, QEvent* event) override;
    QList<QObject*> watchedObjects() const override;

private:
    class Entries;
    bool pushItems(); // true when the entries were shown anew
    void measure();
    void pushText();
    void stackForFocus();
    void fitWidth();

    ComboBox& box_;
    QComboBox* combo_;
    Entries* entries_ = nullptr;
    int widest_ = 0; // pixels of the longest entry in measuredFont_
    QFont measuredFont_;
    bool measured_ = false; // widest_ is that of the entries shown
    int wanted_ = 0;
    int markedRow_ = -1; // the model's choice when the opened list last marked it
    bool picked_ = false;
    bool raised_ = false;
    bool listClosing_ = false; // the list closed and Qt has not yet told whether it was a pick
    QPointer<QWidget> below_; // the sibling the box was drawn under before it was raised
};

} // namespace qvkm::qt
