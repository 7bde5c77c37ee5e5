#pragma once
// The sort orders of one Table: a list of (mnemonic, criterion) rows the developer adds,
// removes and moves up or down. OK hands the list to the document, which checks every
// criterion against the fields of the Table's record source; a refusal is said in a box and the
// dialog stays open with the developer's rows.
#include <QDialog>

#include "quorvex/host/FormDocument.h"

class QTableWidget;
class QPushButton;

namespace qvkm {
class Extender;
}

namespace qvkm::qvdesign {

class DesignDocument;

class OrdersDialog : public QDialog {
    Q_OBJECT
public:
    OrdersDialog(DesignDocument& document, Extender& table, QWidget* parent = nullptr);

    QTableWidget* rows() const { return rows_; }
    // The rows as they stand.
    OrderList orders() const;
    // The buttons' work, also for tests and the keyboard.
    void addOrder(const std::string& mnemonic = "", const std::string& criterion = "");
    void removeCurrent();
    void moveCurrent(int step);
    // Gives the rows to the document; false (after saying why) when it refused them.
    bool commit();

    void accept() override;

private:
    DesignDocument& document_;
    Extender& table_;
    QTableWidget* rows_ = nullptr;
};

} // namespace qvkm::qvdesign
