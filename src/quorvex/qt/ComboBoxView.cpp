#include "quorvex/qt/ComboBoxView.h"

#include "quorvex/host/ComboBox.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/ViewSurface.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>

namespace qvkm::qt {

namespace {

// Every combo box drops its list below itself, as many rows high as it has entries up to its
// maximum, whatever the desktop style: a style that pops the list up over the box (as a menu)
// would make it as high as the screen.
class DropDownStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // A list-style box keeps its button narrow and its text close to the edge: the sort list of
    // a command bar is 80 pixels wide and shows its order names whole.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control == CC_ComboBox && box && !box->editable &&
            (part == SC_ComboBoxArrow || part == SC_ComboBoxEditField)) {
            constexpr int arrow = 14, frame = 2, indent = 3;
            const QRect r = box->rect;
            const QRect rect = part == SC_ComboBoxArrow
                                   ? QRect(r.right() - frame - arrow + 1, r.top() + frame, arrow, r.height() - 2 * frame)
                                   : QRect(r.left() + indent, r.top() + frame, r.width() - indent - arrow - frame,
                                           r.height() - 2 * frame);
            return visualRect(box->direction, r, rect);
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
};

QStyle* dropDownStyle()
{
    // Owned by the application, which outlives every combo box; made once the QApplication is.
    static QPointer<DropDownStyle> style;
    if (!style) {
        style = new DropDownStyle;
        style->setParent(qApp);
    }
    return style;
}

// Lets the view decide when the list opens and closes.
class ModelComboBox : public QComboBox {
public:
    ModelComboBox(ComboBoxView& view, QWidget* parent) : QComboBox(parent), view_(view) {}
    void showPopup() override
    {
        if (opening_)
            QComboBox::showPopup();
        else
            view_.popupRequested();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (!closing_)
            view_.popupHidden();
    }
    void openList()
    {
        opening_ = true;
        QComboBox::showPopup();
        opening_ = false;
    }
    void closeList()
    {
        closing_ = true;
        QComboBox::hidePopup();
        closing_ = false;
    }
    bool listShown() const { return view() && view()->isVisible(); }

private:
    ComboBoxView& view_;
    bool opening_ = false;
    bool closing_ = false;
};

} // namespace

// The combo box's entries as Qt sees them: read from the model's list where they are, never
// copied, so a list of any length costs nothing until it changes. The row count is the one of
// the last reset: between a change of the list and the next push Qt may still paint, and then
// reads at most what is there.
class ComboBoxView::Entries : public QAbstractListModel {
public:
    explicit Entries(const ItemList& items, QObject* parent) : QAbstractListModel(parent), items_(items) {}

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int row = index.row();
        if (!index.isValid() || row >= rows_ || row >= items_.count())
            return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
            return QtConvert::text(items_.text(row));
        return {};
    }
    // Shows the list again when it changed since it was last shown; true when it did.
    bool update()
    {
        if (shown_ == items_.revision() && rows_ == items_.count())
            return false;
        beginResetModel();
        rows_ = items_.count();
        shown_ = items_.revision();
        endResetModel();
        return true;
    }

private:
    const ItemList& items_;
    int rows_ = 0;
    std::uint64_t shown_ = 0;
};

ComboBoxView::ComboBoxView(ComboBox& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), box_(model), combo_(new ModelComboBox(*this, parent))
{
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setStyle(dropDownStyle());
    combo_->setMaxVisibleItems(ComboBox::ListRows);
    // The font before the entries: Qt lays out every entry of the (hidden) list again on each
    // change of the box's font, which over a long directory list costs more than the rest of
    // the box's set-up.
    combo_->setFont(QtConvert::font(*model.Font()));
    entries_ = new Entries(model.items(), combo_);
    combo_->setModel(entries_);
    // Every entry is one line of the same font: the opened list lays out a long list at once.
    if (auto* list = qobject_cast<QListView*>(combo_->view()))
        list->setUniformItemSizes(true);
    QObject::connect(combo_, &QComboBox::activated, combo_, [this](int row) {
        // A pick is made in the list the model opened. Qt also reports one of its own when the
        // editable text loses the focus matching an entry: that is no person's pick, and the
        // model's state is shown again.
        if (!box_.DroppedDown()) {
            markDirty();
            return;
        }
        picked_ = true;
        act([this, row] {
            if (row >= 0 && row < box_.ListCount())
                box_.userPick(row);
        });
    });
    pushKind();
    watch();
}

QWidget* ComboBoxView::widget() const { return combo_; }
QComboBox* ComboBoxView::combo() const { return combo_; }

QList<QObject*> ComboBoxView::watchedObjects() const
{
    // The opened list takes the keyboard while it shows: its keys go to the model too, which
    // moves the choice, and closes the list on Enter or Escape.
    QList<QObject*> list{combo_, combo_->view()};
    if (QWidget* container = combo_->view()->parentWidget())
        list << container;
    if (combo_->lineEdit())
        list << combo_->lineEdit();
    return list;
}

void ComboBoxView::popupRequested()
{
    if (!box_.userInputAllowed())
        return;
    picked_ = false;
    act([this] { box_.userDropDown(); });
}

// Qt hides the list before it reports the pick, so whether this was a close without a pick is
// known only once the pick had its chance.
void ComboBoxView::popupHidden()
{
    picked_ = false;
    listClosing_ = true;
    QTimer::singleShot(0, combo_, [this] {
        listClosing_ = false;
        if (!picked_ && box_.DroppedDown())
            act([this] { box_.userCloseUp(); });
    });
}

bool ComboBoxView::pushItems()
{
    const bool changed = entries_->update();
    if (changed || measuredFont_ != combo_->font())
        measured_ = false;
    if (static_cast<ModelComboBox*>(combo_)->listShown())
        measure(); // entries changed under the opened list
    return changed;
}

namespace {

// A width no smaller than that of the text drawn in the font: for text of the simple scripts
// (every code point below U+0300: Latin letters and punctuation, no combining marks, no
// controls) the sum of its characters' advances, each measured once per font (kerning and
// ligatures only take width away); any other text is measured whole. Shaping every entry of a
// long list took most of the time its first drop-down took (0.4 s for 100,000 entries).
int textWidthAtLeast(const std::string& utf8, const QFontMetrics& fm, const QFontMetricsF& fmf,
                     QHash<char32_t, qreal>& advances)
{
    qreal sum = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            cp = (char32_t(b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            i += 2;
        } else {
            cp = 0x300; // longer sequences are beyond U+07FF, or not UTF-8: measured whole
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp >= 0x300)
            return fm.horizontalAdvance(QtConvert::text(utf8));
        auto it = advances.constFind(cp);
        if (it == advances.constEnd())
            it = advances.insert(cp, fmf.horizontalAdvance(QChar(static_cast<char16_t>(cp))));
        sum += it.value();
    }
    return static_cast<int>(std::ceil(sum)); // unrounded advances: the sum is never short
}

} // namespace

// The longest entry is measured only when it is needed (a list-style box is as wide as it, an
// opened list at least as wide), and again only after the entries or the font changed: an
// editable box over a long directory list measures nothing until its list opens.
void ComboBoxView::measure()
{
    if (measured_)
        return;
    measured_ = true;
    measuredFont_ = combo_->font();
    // The opened list is at least as wide as its longest entry (it may pass the box's right edge).
    const ItemList& items = box_.items();
    const int n = items.count();
    QAbstractItemView* v = combo_->view();
    const QFontMetrics fm(combo_->font());
    int widest = 0;
    const QFontMetricsF fmf(combo_->font());
    QHash<char32_t, qreal> advances;
    for (int i = 0; i < n; ++i)
        widest = std::max(widest, textWidthAtLeast(items.text(i), fm, fmf, advances));
    const int extra = 2 * v->frameWidth() + 12 +
                      (n > ComboBox::ListRows ? v->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, v) : 0);
    v->setMinimumWidth(widest + extra);
    widest_ = widest;
}

int ComboBoxView::wantedWidth() const { return wanted_; }

// The closed list-style box shows its chosen entry whole: it asks for the width of its longest
// entry plus what the style draws around the text.
void ComboBoxView::fitWidth()
{
    int wanted = 0;
    if (!combo_->isEditable())
        measure();
    if (!combo_->isEditable() && widest_ > 0) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo_);
        opt.editable = false;
        opt.frame = true;
        opt.rect = QRect(0, 0, 400, combo_->height());
        const QRect text = combo_->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo_);
        wanted = widest_ + (opt.rect.width() - text.width()) + 4;
        if (wanted <= combo_->width())
            wanted = 0;
    }
    if (wanted != wanted_) {
        wanted_ = wanted;
        markDirty(); // the form gives the room on its next flush
    }
    if (wanted_ > combo_->width() && combo_->parentWidget())
        combo_->resize(std::min(wanted_, std::max(combo_->width(), combo_->parentWidget()->width() - combo_->x())),
                       combo_->height());
}

void ComboBoxView::pushText()
{
    QLineEdit* edit = combo_->lineEdit();
    if (!edit)
        return;
    const QString text = QtConvert::text(box_.Text());
    if (edit->text() != text)
        edit->setText(text);
    if (box_.hasFocus()) {
        const int start = QtConvert::utf16Index(text, box_.SelStart());
        const int end = QtConvert::utf16Index(text, box_.SelStart() + box_.SelLength());
        if (end > start)
            edit->setSelection(start, end - start);
        else
            edit->setCursorPosition(start);
    }
}

void ComboBoxView::pushKind()
{
    const bool editable = box_.Style() == ComboBox::DropDownCombo;
    if (combo_->isEditable() != editable) {
        combo_->setEditable(editable);
        if (QLineEdit* edit = combo_->lineEdit()) {
            edit->setFocusPolicy(Qt::NoFocus);
            edit->installEventFilter(this);
            QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString& t) {
                if (!pushing())
                    act([this, t, edit] { box_.userEdit(QtConvert::text(t), QtConvert::codePointIndex(t, edit->cursorPosition())); });
            });
            // A caret or selection placed with the mouse or a native key is the model's too.
            const auto selection = [this, edit] {
                // Qt writes the picked entry into the text between closing the list and telling
                // of the pick: that caret is no person's, and the pick must find the list open.
                if (pushing() || !box_.hasFocus() || listClosing_)
                    return;
                const QString t = edit->text();
                const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
                const int length = edit->hasSelectedText() ? static_cast<int>(edit->selectedText().size()) : 0;
                const int s = QtConvert::codePointIndex(t, start);
                const int n = QtConvert::codePointIndex(t, start + length) - s;
                if (s != box_.SelStart() || n != box_.SelLength())
                    act([this, s, n] {
                        box_.setSelStart(s);
                        box_.setSelLength(n);
                    });
            };
            QObject::connect(edit, &QLineEdit::selectionChanged, edit, selection);
            QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, selection);
        }
    }
    // The box's own colours while it takes input; a disabled box keeps the style's greyed look.
    setColour(combo_, QPalette::Base, box_.BackColor(), false);
    setColour(combo_, QPalette::Text, box_.ForeColor(), false);
    auto* mc = static_cast<ModelComboBox*>(combo_);
    const bool opening = box_.DroppedDown() && !mc->listShown() && combo_->isVisible();
    const bool entriesChanged = pushItems();
    if (combo_->currentIndex() != box_.ListIndex())
        combo_->setCurrentIndex(box_.ListIndex());
    // The opened list marks the model's choice, which the keys move; only when that choice
    // (or the list) changed: in between, the mark is the entry under the pointer, and a push
    // for something else (the caret, say) must not take it away or scroll the list back under
    // a person's click.
    if (box_.ListIndex() >= 0 && (entriesChanged || opening || box_.ListIndex() != markedRow_) &&
        combo_->view()->currentIndex().row() != box_.ListIndex())
        combo_->view()->setCurrentIndex(combo_->model()->index(box_.ListIndex(), combo_->modelColumn()));
    markedRow_ = box_.ListIndex();
    pushText();
    fitWidth();
    stackForFocus();
    if (opening) {
        measure();
        mc->openList();
    }
    else if (!box_.DroppedDown() && mc->listShown())
        mc->closeList();
}

// A control may cover its combo box's text with a picture of its value (a directory column);
// while the box has the focus it is drawn on top, so that what is typed and chosen shows.
void ComboBoxView::stackForFocus()
{
    if (box_.hasFocus() && !raised_) {
        const QObjectList siblings = combo_->parentWidget()->children();
        const auto at = siblings.indexOf(combo_);
        below_ = nullptr;
        for (auto i = at + 1; i < siblings.size() && !below_; ++i)
            below_ = qobject_cast<QWidget*>(siblings[i]);
        combo_->raise();
        raised_ = true;
    } else if (!box_.hasFocus() && raised_) {
        if (below_)
            combo_->stackUnder(below_);
        raised_ = false;
    }
}

bool ComboBoxView::eventFilter(QObject* watched, QEvent* event)
{
    // Qt's opened list takes Enter before it is pressed (as a shortcut) and picks its current
    // row itself; here the key is the model's, which closes the list and keeps typed text.
    if (event->type() == QEvent::ShortcutOverride && watched != combo_->lineEdit() && watched != combo_) {
        event->accept();
        return true;
    }
    // The opened list has the keyboard, but the clipboard and select-all keys of the editable
    // style are the text's (Ctrl+A, then typing, replaces the text while the list shows).
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched != combo_->lineEdit() &&
        combo_->lineEdit() && ViewSurface::nativeEditingKey(*static_cast<QKeyEvent*>(event), combo_->lineEdit())) {
        QCoreApplication::sendEvent(combo_->lineEdit(), event);
        return true;
    }
    return WidgetView::eventFilter(watched, event);
}

bool ComboBoxView::mouse(QObject* watched, QEvent* event)
{
    // A press into the editable text puts the focus there (Qt places the caret); a press on
    // the rest opens the list through showPopup.
    if (watched == combo_->lineEdit() && event->type() == QEvent::MouseButtonPress && !box_.hasFocus())
        act([this] {
            if (box_.canReceiveFocus())
                box_.SetFocus();
        });
    return false;
}

} // namespace qvkm::qt
