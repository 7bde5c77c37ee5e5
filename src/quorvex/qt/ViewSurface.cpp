/*
 * Shared machinery of the surfaces: it runs a person's action and then flushes, keeps a list of
 * live surfaces for flushAll, builds a view for each widget model by its kind, and maps each model
 * to its view. makeViews gives each widget's Qt widget the last picture box of the group that
 * contains the widget's top-left corner as its parent. adopt keeps the views in drawing order and
 * indexes them by model. flushViews then pushes each view and moves Qt's focus. A surface joins
 * the list with enlist and leaves it in its destructor, so flushAll reaches only surfaces still
 * alive.
 */
#include "quorvex/qt/ViewSurface.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/PictureBox.h"
#include "quorvex/host/ScrollBar.h"
#include "quorvex/host/TextBox.h"
#include "quorvex/qt/CheckBoxView.h"
#include "quorvex/qt/ComboBoxView.h"
#include "quorvex/qt/CommandButtonView.h"
#include "quorvex/qt/LabelView.h"
#include "quorvex/qt/ListBoxView.h"
#include "quorvex/qt/PictureBoxView.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/ScrollBarView.h"
#include "quorvex/qt/TextBoxView.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <string>

namespace qvkm::qt {

void ViewSurface::run(const std::function<void()>& action)
{
    // Only Error is caught here; any other exception leaves run before the flush.
    try {
        action();
    } catch (const Error& e) {
        showUnhandledError(e);
    }
    // The flush follows a caught Error too, so model changes made before the error are still
    // shown.
    flush();
}

namespace {

std::vector<ViewSurface*>& allSurfaces()
{
    // One list for all surfaces, created on first use.
    static std::vector<ViewSurface*> surfaces;
    return surfaces;
}

// Only the widget's top-left corner is tested, against a half-open box: a box at Left 0 with Width
// 100 does not contain a widget at Left 100.
bool inside(const Widget& w, const Widget& box)
{
    return w.Left() >= box.Left() && w.Top() >= box.Top() && w.Left() < box.Left() + box.Width() &&
           w.Top() < box.Top() + box.Height();
}

} // namespace

ViewSurface::~ViewSurface() { delist(); }

void ViewSurface::enlist()
{
    auto& v = allSurfaces();
    // Enlisting twice keeps one entry, so flushAll flushes each surface once.
    if (std::find(v.begin(), v.end(), this) == v.end())
        v.push_back(this);
}

void ViewSurface::delist()
{
    auto& v = allSurfaces();
    // Delisting a surface that never enlisted leaves the list unchanged.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void ViewSurface::flushAll()
{
    // A flush may create or destroy surfaces (a form unloaded closes its window): the ones
    // gone meanwhile are skipped.
    const std::vector<ViewSurface*> snapshot = allSurfaces();
    // The loop walks a copy, so a flush that changes the list cannot invalidate it. The membership
    // check skips surfaces destroyed by an earlier flush.
    for (ViewSurface* s : snapshot) {
        const auto& live = allSurfaces();
        if (std::find(live.begin(), live.end(), s) != live.end())
            s->flush();
    }
}

std::unique_ptr<WidgetView> ViewSurface::makeView(Widget& w, ViewSurface& surface, QWidget* parent)
{
    // Any other kind gives nullptr, and makeViews leaves that widget out.
    const std::string kind = w.kind();
    if (kind == "ListBox")
        return std::make_unique<ListBoxView>(static_cast<ListBox&>(w), surface, parent);
    if (kind == "ComboBox")
        return std::make_unique<ComboBoxView>(static_cast<ComboBox&>(w), surface, parent);
    if (kind == "TextBox")
        return std::make_unique<TextBoxView>(static_cast<TextBox&>(w), surface, parent);
    if (kind == "Label")
        return std::make_unique<LabelView>(static_cast<Label&>(w), surface, parent);
    if (kind == "CommandButton")
        return std::make_unique<CommandButtonView>(static_cast<CommandButton&>(w), surface, parent);
    if (kind == "CheckBox")
        return std::make_unique<CheckBoxView>(static_cast<CheckBox&>(w), surface, parent);
    if (kind == "PictureBox")
        return std::make_unique<PictureBoxView>(static_cast<PictureBox&>(w), surface, parent);
    if (kind == "ScrollBar")
        return std::make_unique<ScrollBarView>(static_cast<ScrollBar&>(w), surface, parent);
    return nullptr;
}

std::vector<std::unique_ptr<WidgetView>> ViewSurface::makeViews(const std::vector<Widget*>& widgets,
                                                                ViewSurface& surface, QWidget* parent)
{
    std::vector<std::unique_ptr<WidgetView>> views;
    std::vector<std::pair<Widget*, QWidget*>> pictures;
    for (Widget* w : widgets) {
        QWidget* parentWidget = parent;
        Widget* container = nullptr;
        // No break: when picture boxes nest, the last containing one in the group's order becomes
        // the parent.
        for (auto& [pic, q] : pictures)
            if (inside(*w, *pic)) {
                parentWidget = q;
                container = pic;
            }
        auto view = makeView(*w, surface, parentWidget);
        if (!view)
            continue;
        // The container lets push place the widget relative to the picture box's Left and Top.
        view->setContainer(container);
        view->widget()->setObjectName(QtConvert::text(w->title()));
        // Only a picture box that already has a view can contain widgets, and only the widgets
        // that follow it.
        if (std::string(w->kind()) == "PictureBox")
            pictures.emplace_back(w, view->widget());
        views.push_back(std::move(view));
    }
    return views;
}

bool ViewSurface::nativeEditingKey(const QKeyEvent& e, QWidget* focus)
{
    const auto* combo = qobject_cast<QComboBox*>(focus);
    if (!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QPlainTextEdit*>(focus) && !(combo && combo->isEditable()))
        return false;
    // Ctrl is required and Alt refused; Shift is allowed, so Ctrl+Shift+Z also stays native.
    if ((e.modifiers() & Qt::ControlModifier) == 0 || (e.modifiers() & Qt::AltModifier) != 0)
        return false;
    switch (e.key()) {
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
    case Qt::Key_Y:
    case Qt::Key_A:
    case Qt::Key_Insert: return true;
    default: return false;
    }
}

WidgetView* ViewSurface::viewOf(const Widget& w) const
{
    const auto it = byModel_.find(&w);
    return it == byModel_.end() ? nullptr : it->second;
}

QWidget* ViewSurface::qtWidgetOf(const Widget& w) const
{
    WidgetView* v = viewOf(w);
    return v ? v->widget() : nullptr;
}

void ViewSurface::adopt(std::vector<std::unique_ptr<WidgetView>> views)
{
    for (auto& view : views) {
        // A model adopted twice maps to its later view, but both views stay in views_ and are
        // flushed.
        byModel_[&view->model()] = view.get();
        views_.push_back(std::move(view));
    }
}

void ViewSurface::flushViews(const Widget* focused)
{
    for (auto& v : views_)
        v->flush();
    // The focus moves only to a visible Qt widget that lacks it, so an unchanged focus raises no
    // focus events.
    QWidget* q = focused ? qtWidgetOf(*focused) : nullptr;
    if (q && q->isVisible() && QApplication::focusWidget() != q)
        q->setFocus(Qt::OtherFocusReason);
}

int ViewSurface::wantedRight(const QWidget* parent) const
{
    int right = 0;
    // Only views drawn directly in parent count. For example, a widget at x 10 that wants 80
    // pixels gives a right edge of 90.
    for (const auto& v : views_)
        if (const int w = v->wantedWidth(); w > 0 && v->widget()->parentWidget() == parent)
            right = std::max(right, v->widget()->x() + w);
    return right;
}

} // namespace qvkm::qt
