#include "quorvex/qt/TextBoxView.h"

#include "quorvex/host/TextBox.h"
#include "quorvex/qt/QtConvert.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextBlock>

namespace qvkm::qt {

TextBoxView::TextBoxView(TextBox& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), box_(model)
{
    if (model.MultiLine()) {
        plain_ = new QPlainTextEdit(parent);
        plain_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        plain_->document()->setDocumentMargin(1);
        plain_->viewport()->setFocusPolicy(Qt::NoFocus);
        QObject::connect(plain_, &QPlainTextEdit::textChanged, plain_, [this] {
            if (!pushing())
                nativeEdit();
        });
        QObject::connect(plain_, &QPlainTextEdit::cursorPositionChanged, plain_, [this] {
            if (!pushing())
                nativeSelection();
        });
        QObject::connect(plain_, &QPlainTextEdit::selectionChanged, plain_, [this] {
            if (!pushing())
                nativeSelection();
        });
    } else {
        line_ = new QLineEdit(parent);
        QObject::connect(line_, &QLineEdit::textEdited, line_, [this] {
            if (!pushing())
                nativeEdit();
        });
        QObject::connect(line_, &QLineEdit::selectionChanged, line_, [this] {
            if (!pushing())
                nativeSelection();
        });
        QObject::connect(line_, &QLineEdit::cursorPositionChanged, line_, [this] {
            if (!pushing())
                nativeSelection();
        });
    }
    watch();
}

QWidget* TextBoxView::widget() const { return line_ ? static_cast<QWidget*>(line_) : plain_; }

QList<QObject*> TextBoxView::watchedObjects() const
{
    if (line_)
        return {line_};
    return {plain_, plain_->viewport()};
}

QString TextBoxView::shownText() const { return line_ ? line_->text() : plain_->toPlainText(); }

void TextBoxView::nativeEdit()
{
    const QString t = shownText();
    const int caret = line_ ? line_->cursorPosition() : plain_->textCursor().position();
    act([this, t, caret] { box_.userEdit(QtConvert::text(t), QtConvert::codePointIndex(t, caret)); });
}

void TextBoxView::nativeSelection()
{
    const QString t = shownText();
    int anchor = 0, position = 0;
    if (line_) {
        position = line_->cursorPosition();
        anchor = line_->hasSelectedText() ? (line_->selectionStart() == position ? line_->selectionEnd()
                                                                                 : line_->selectionStart())
                                          : position;
    } else {
        position = plain_->textCursor().position();
        anchor = plain_->textCursor().anchor();
    }
    const int start = QtConvert::codePointIndex(t, std::min(anchor, position));
    const int end = QtConvert::codePointIndex(t, std::max(anchor, position));
    if (start == box_.SelStart() && end - start == box_.SelLength())
        return;
    act([this, start, end] {
        box_.setSelStart(start);
        box_.setSelLength(end - start);
    });
}

void TextBoxView::replaceText(const QString& text)
{
    // QPlainTextEdit::setPlainText applies the character format to the whole text and lays it
    // out again, and places the caret anew (laying it out a third time): most of what a record
    // move costs the window. Here the new text goes in after the old one, which is then
    // removed, in one edit of the document: it is laid out once, and a caret at the start (as
    // setting a text leaves it) stays there untouched. The undo history is forgotten, as
    // setPlainText forgets it: text set by the program is not a person's edit.
    QTextDocument* doc = plain_->document();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor edit(doc);
    edit.beginEditBlock();
    const int oldEnd = doc->characterCount() - 1;
    edit.setPosition(oldEnd);
    edit.insertText(text);
    edit.setPosition(0);
    edit.setPosition(oldEnd, QTextCursor::KeepAnchor);
    edit.removeSelectedText();
    edit.endEditBlock();
    doc->setUndoRedoEnabled(undo);
}

void TextBoxView::pushKind()
{
    QWidget* w = widget();
    // The box's own colours while it takes input; a disabled box keeps the style's greyed look.
    setColour(w, QPalette::Base, box_.BackColor(), false);
    setColour(w, QPalette::Text, box_.ForeColor(), false);
    const QString text = QtConvert::text(box_.Text());
    const int start = QtConvert::utf16Index(text, box_.SelStart());
    const int end = QtConvert::utf16Index(text, box_.SelStart() + box_.SelLength());
    if (line_) {
        if (line_->isReadOnly() != box_.Locked())
            line_->setReadOnly(box_.Locked());
        if (line_->text() != text)
            line_->setText(text);
        line_->setSelection(start, end - start);
        if (end == start)
            line_->setCursorPosition(start);
    } else {
        if (plain_->isReadOnly() != box_.Locked())
            plain_->setReadOnly(box_.Locked());
        bool replaced = false;
        if (plain_->toPlainText() != text) {
            replaceText(text);
            replaced = true;
        }
        QTextCursor c = plain_->textCursor();
        if (c.anchor() != start || c.position() != end) {
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            plain_->setTextCursor(c); // shows the caret
        } else if (replaced && plain_->verticalScrollBar()->value() != 0) {
            plain_->ensureCursorVisible(); // the new text scrolled as the old one was
        }
    }
}

bool TextBoxView::mouse(QObject*, QEvent* event)
{
    // A press gives the box the focus and raises Click; Qt then places the caret, which is
    // handed to the model.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        act([this] { box_.userClick(); });
    return false;
}

} // namespace qvkm::qt
