#include "quorvex/qt/PageFrameView.h"

#include "quorvex/design/PageFrame.h"
#include "quorvex/base/Error.h"
#include "quorvex/host/Host.h"
#include "quorvex/qt/PageView.h"
#include "quorvex/qt/QtConvert.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qvkm::qt {

namespace {

QPushButton* frameButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // The Qt focus belongs to the page's focused widget; Enter presses OK through the dialog.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    return b;
}

} // namespace

PageFrameView::PageFrameView(PageFrame& frame, QWidget* parent) : QDialog(parent), frame_(frame)
{
    setWindowTitle(QtConvert::text(frame_.Caption()));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < frame_.pageCount(); ++i) {
        PropertyPage& page = frame_.page(i);
        auto* view = new PageView(page, tabs_);
        pages_.push_back(view);
        tabs_->addTab(view, QtConvert::text(page.Caption()));
    }
    if (frame_.pageCount() > 0)
        tabs_->setCurrentIndex(frame_.activePage());
    layout->addWidget(tabs_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok_ = frameButton("OK", "ok", this);
    ok_->setDefault(true);
    cancel_ = frameButton("Cancel", "cancel", this);
    apply_ = frameButton("&Apply", "apply", this);
    row->addWidget(ok_);
    row->addWidget(cancel_);
    row->addWidget(apply_);
    layout->addLayout(row);
    // The dialog holds the largest page (each page asks for its widgets' extent) and the buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(apply_, &QPushButton::clicked, this, [this] { act([this] { frame_.Apply(); }, Rejected); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < frame_.pageCount() && index != frame_.activePage())
            act([this, index] { frame_.setActivePage(index); }, Rejected);
    });

    previousApplyHandler_ = frame_.onApplyEnabledChanged;
    frame_.onApplyEnabledChanged = [this] {
        if (previousApplyHandler_)
            previousApplyHandler_();
        apply_->setEnabled(frame_.applyEnabled());
    };
    flush();
}

PageFrameView::~PageFrameView()
{
    frame_.onApplyEnabledChanged = std::move(previousApplyHandler_);
    // The page views go now, not with the dialog's children: QWidget emits destroyed() before
    // it deletes its children, so a frame deleted on that signal is never touched afterwards.
    // Removing them is no choice of a tab.
    disconnect(tabs_, nullptr, this, nullptr);
    const std::vector<PageView*> pages = std::move(pages_);
    pages_.clear();
    for (PageView* p : pages)
        delete p;
}

PageView& PageFrameView::pageView(int i) const { return *pages_.at(static_cast<std::size_t>(i)); }

PageView* PageFrameView::activePageView() const
{
    const int i = tabs_->currentIndex();
    return i >= 0 && i < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(i)] : nullptr;
}

QWidget* PageFrameView::qtWidgetOf(const Widget& w) const
{
    for (PageView* p : pages_)
        if (QWidget* q = p->qtWidgetOf(w))
            return q;
    return nullptr;
}

void PageFrameView::flush()
{
    for (PageView* p : pages_)
        p->flush();
    apply_->setEnabled(frame_.applyEnabled());
    if (!frame_.isOpen() && isVisible())
        QDialog::done(closedResult_);
}

void PageFrameView::act(const std::function<void()>& action, int closedResult)
{
    try {
        action();
    } catch (const Error& e) {
        showUnhandledError(e);
    }
    closedResult_ = closedResult;
    flush();
}

void PageFrameView::accept() { act([this] { frame_.OK(); }, Accepted); }

void PageFrameView::reject() { act([this] { frame_.Cancel(); }, Rejected); }

bool PageFrameView::event(QEvent* e)
{
    // Tab is the page's (its focus order), never Qt's focus chain of the dialog.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QDialog::event(e);
}

void PageFrameView::keyPressEvent(QKeyEvent* e)
{
    if (PageView* p = activePageView(); p && p->keyPress(*e)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace qvkm::qt
