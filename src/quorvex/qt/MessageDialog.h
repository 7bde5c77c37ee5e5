#pragma once
// The modal message box of the Qt host: the text, the icon and the buttons a box style asks
// for (mb::...), its title, and a Help button that opens the help topic without closing the
// box. exec() returns the answer (mb::OK ...); closing the window answers as Escape would
// (Cancel when offered, else the only or the default button).
#include "quorvex/host/Host.h"

#include <QDialog>

#include <functional>
#include <map>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;

namespace qvkm::qt {

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(const MessageBoxRequest& request, const QString& title, QWidget* parent = nullptr);

    // The button of an answer (mb::Yes ...), nullptr when the box has none; the Help button.
    QAbstractButton* button(int answer) const;
    QAbstractButton* helpButton() const { return help_; }
    QString text() const;
    int boxStyle() const { return boxStyle_; }

    // Called when the Help button is pressed; the box stays open.
    std::function<void()> onHelp;

    int answer() const { return answer_; }

protected:
    void reject() override;

private:
    void clicked(QAbstractButton* b);

    int boxStyle_;
    int answer_ = 0;
    QLabel* text_ = nullptr;
    QDialogButtonBox* box_ = nullptr;
    QAbstractButton* help_ = nullptr;
    std::map<QAbstractButton*, int> answers_;
};

} // namespace qvkm::qt
