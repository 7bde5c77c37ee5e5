#pragma once
// A text box model shown by a QLineEdit (single line) or a QPlainTextEdit (multi-line). Typing
// and editing keys go to the model through the form (or page), which edits its own text (so
// MaxLength and the key handlers apply), and so does the text a dead key, compose or an input
// method commits (WidgetView); what Qt edits natively (paste, cut, undo) is fed back with userEdit, and a caret or selection placed with the mouse is given to the model.
#include "quorvex/qt/WidgetView.h"

class QLineEdit;
class QPlainTextEdit;

namespace qvkm {
class TextBox;
}

namespace qvkm::qt {

class TextBoxView : public WidgetView {
public:
    TextBoxView(TextBox& model, ViewSurface& surface, QWidget* parent);
    QWidget* widget() const override;
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* plainTextEdit() const { return plain_; }

protected:
    void pushKind() override;
    bool mouse(QObject* watched, QEvent* event) override;
    QList<QObject*> watchedObjects() const override;

private:
    void nativeEdit();
    // Gives the multi-line box a new text (the undo history is forgotten).
    void replaceText(const QString& text);
    void nativeSelection();
    QString shownText() const;

    TextBox& box_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
};

} // namespace qvkm::qt
