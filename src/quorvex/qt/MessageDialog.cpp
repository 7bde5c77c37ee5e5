/*
 * Builds a modal message box from a request's style: an optional standard icon beside the text,
 * one push button per answer the style lists, and an optional Help button. answers_ maps each
 * answer button to its answer, so clicked() ends the dialog with done(answer) and exec() returns
 * that answer. Help runs onHelp and leaves the box open. reject(), reached by Escape or the close
 * button, answers Cancel when it is offered, else the only button, and otherwise leaves the box
 * open.
 */
#include "quorvex/qt/MessageDialog.h"

#include "quorvex/qt/QtConvert.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qvkm::qt {

namespace {

// A leading & gives the caption an Alt access key; OK and Cancel get none, and an unknown answer
// gets an empty caption.
QString buttonText(int answer)
{
    switch (answer) {
    case mb::OK: return QStringLiteral("OK");
    case mb::Cancel: return QStringLiteral("Cancel");
    case mb::Abort: return QStringLiteral("&Abort");
    case mb::Retry: return QStringLiteral("&Retry");
    case mb::Ignore: return QStringLiteral("&Ignore");
    case mb::Yes: return QStringLiteral("&Yes");
    case mb::No: return QStringLiteral("&No");
    default: return {};
    }
}

// Retry counts as accepting and Abort as rejecting; any answer not listed here becomes ActionRole.
QDialogButtonBox::ButtonRole roleOf(int answer)
{
    switch (answer) {
    case mb::OK:
    case mb::Yes:
    case mb::Retry: return QDialogButtonBox::AcceptRole;
    case mb::No: return QDialogButtonBox::NoRole;
    case mb::Cancel:
    case mb::Abort: return QDialogButtonBox::RejectRole;
    default: return QDialogButtonBox::ActionRole;
    }
}

// SP_CustomBase means no icon; the constructor checks for it and then adds no icon label.
QStyle::StandardPixmap iconOf(int style)
{
    switch (mb::iconOf(style)) {
    case mb::Critical: return QStyle::SP_MessageBoxCritical;
    case mb::Question: return QStyle::SP_MessageBoxQuestion;
    case mb::Exclamation: return QStyle::SP_MessageBoxWarning;
    case mb::Information: return QStyle::SP_MessageBoxInformation;
    default: return QStyle::SP_CustomBase;
    }
}

} // namespace

MessageDialog::MessageDialog(const MessageBoxRequest& request, const QString& title, QWidget* parent)
    : QDialog(parent), boxStyle_(request.style)
{
    setWindowTitle(title);
    setModal(true);
    auto* top = new QHBoxLayout;
    if (const auto icon = iconOf(request.style); icon != QStyle::SP_CustomBase) {
        auto* iconLabel = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        iconLabel->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
        iconLabel->setAlignment(Qt::AlignTop);
        top->addWidget(iconLabel);
    }
    text_ = new QLabel(QtConvert::text(request.text), this);
    text_->setTextFormat(Qt::PlainText);
    // With no wrapping and the fixed-size layout below, the box widens to the longest line of the
    // text.
    text_->setWordWrap(false);
    text_->setObjectName("text");
    top->addWidget(text_, 1);

    // Buttons stand in the order the style gives them, as the desktop box shows them.
    box_ = new QDialogButtonBox(this);
    box_->setCenterButtons(true);
    const auto answers = mb::answersOf(request.style);
    const int preferred = mb::defaultAnswer(request.style);
    for (int a : answers) {
        auto* b = new QPushButton(buttonText(a), this);
        b->setObjectName(mb::answerName(a));
        box_->addButton(b, roleOf(a));
        answers_[b] = a;
        // The preferred answer becomes the default button and takes the focus, so Enter presses
        // it.
        if (a == preferred) {
            b->setDefault(true);
            b->setFocus();
        }
    }
    if (request.style & mb::HelpButton) {
        auto* b = new QPushButton(QStringLiteral("Help"), this);
        b->setObjectName("Help");
        // Help never becomes the default button, so Enter keeps pressing the preferred answer.
        b->setAutoDefault(false);
        box_->addButton(b, QDialogButtonBox::HelpRole);
        help_ = b;
    }
    connect(box_, &QDialogButtonBox::clicked, this, &MessageDialog::clicked);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(box_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QAbstractButton* MessageDialog::button(int answer) const
{
    for (const auto& [b, a] : answers_)
        if (a == answer)
            return b;
    return nullptr;
}

QString MessageDialog::text() const { return text_->text(); }

void MessageDialog::clicked(QAbstractButton* b)
{
    // Help is checked first because it has no entry in answers_.
    if (b == help_) {
        if (onHelp)
            onHelp();
        return;
    }
    const auto it = answers_.find(b);
    if (it == answers_.end())
        return;
    answer_ = it->second;
    // done() receives the mb answer itself, not Accepted or Rejected.
    done(answer_);
}

void MessageDialog::reject()
{
    const auto answers = mb::answersOf(boxStyle_);
    // An OK-only box answers OK and an OK/Cancel box answers Cancel. A Yes/No box keeps a at 0 and
    // stays open.
    int a = answers.size() == 1 ? answers.front() : 0;
    for (int x : answers)
        if (x == mb::Cancel)
            a = x;
    if (a == 0)
        return; // Yes/No and Abort/Retry/Ignore boxes need a real answer, as on the desktop
    answer_ = a;
    done(a);
}

} // namespace qvkm::qt
