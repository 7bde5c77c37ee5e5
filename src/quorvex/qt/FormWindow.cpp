/*
 * Puts a FormView in a fixed-size window titled with the form's caption. The view's unloaded
 * signal closes the window; closeEvent refuses to close while the form holds unsaved work, and
 * otherwise unloads the form first.
 */
#include "quorvex/qt/FormWindow.h"

#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "quorvex/qt/FormView.h"
#include "quorvex/qt/QtConvert.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPixmap>
#include <QVBoxLayout>

namespace qvkm::qt {

FormWindow::FormWindow(Form& form, QWidget* parent) : QWidget(parent), form_(form), view_(new FormView(form, this))
{
    setWindowTitle(QtConvert::text(form.Caption()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFixedSize(view_->sizeHint());
    connect(view_, &FormView::unloaded, this, &QWidget::close);
}

void FormWindow::closeEvent(QCloseEvent* e)
{
    // The command bar's Close is disabled while a record has unsaved changes; the close box
    // must not throw that typing away either.
    if (!form_.unloaded() && form_.holdsUnsavedWork()) {
        // Ignoring the event keeps the window open; the message box is raised through the view's
        // run.
        e->ignore();
        view_->run([this] {
            MessageBoxRequest box;
            box.text = "Save or cancel the changes before closing the form.";
            box.style = mb::Exclamation;
            box.title = form_.Caption();
            Host::current().messageBox(box);
        });
        return;
    }
    // A close started by the unloaded signal finds the form already unloaded and does not unload
    // it again.
    if (!form_.unloaded())
        view_->run([this] { form_.unload(); });
    e->accept();
}

bool FormWindow::savePicture(const std::string& pngFile)
{
    view_->flush();
    // Processing events runs queued flushes and layout; the second flush pushes what they changed
    // before the grab.
    QCoreApplication::processEvents();
    view_->flush();
    return grab().save(QString::fromStdString(pngFile), "PNG");
}

} // namespace qvkm::qt
