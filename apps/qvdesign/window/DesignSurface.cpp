/*
 * Shows the designed form through a FormView, with a SurfaceLayer stacked on top that takes the
 * mouse and keyboard input and draws the selection, the handles and the rubber band. The layer
 * reads and writes the surface's private state (selection_, tool_, document_) directly, and turns
 * gestures into DesignDocument calls: move, setBounds, resize, place and remove. Drags are
 * bracketed by beginGesture and endGesture. The document keeps positions in twips; QtConvert maps
 * them to pixels for hit tests and drawing, and every moved or sized value snaps to
 * DesignDocument::kGrid. rebuild recreates the view from the form and trims the selection to
 * controls still on it, and selectionChanged, placed and failed report back to the owner.
 */
#include "qvdesign/window/DesignSurface.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/qt/FormView.h"
#include "quorvex/qt/QtConvert.h"
#include "qvdesign/DesignDocument.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qvkm::qvdesign {

using qt::QtConvert;

namespace {

// The side of each handle square; press and hover tests grow it by one pixel on each side.
constexpr int kHandle = 6; // pixels

// Which edges a drag moves: a handle moves one or two edges, the body all four.
enum Edge { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, Body = 16 };

// Rounds to the nearest multiple of the grid, with halves going away from zero through lround:
// with grid g, 1.4g gives g, 1.5g gives 2g and -1.5g gives -2g.
int snap(int twips)
{
    const int g = DesignDocument::kGrid;
    return static_cast<int>(std::lround(static_cast<double>(twips) / g)) * g;
}

// The rectangle between two corners, drawn in any direction: as wide as the pointer moved.
QRect spanned(const QPoint& a, const QPoint& b)
{
    return {QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
            QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y()))};
}

// Returns eight handles (corners first, then edge midpoints, clockwise from top-left), each tagged
// with the edges it moves. Each box is centred on its point, so with kHandle 6 it covers x-3 to
// x+2.
std::vector<std::pair<int, QRect>> handlesOf(const QRect& r)
{
    const int cx = r.center().x(), cy = r.center().y();
    const auto box = [](int x, int y) { return QRect(x - kHandle / 2, y - kHandle / 2, kHandle, kHandle); };
    return {{Left | Top, box(r.left(), r.top())},
            {Top, box(cx, r.top())},
            {Right | Top, box(r.right(), r.top())},
            {Right, box(r.right(), cy)},
            {Right | Bottom, box(r.right(), r.bottom())},
            {Bottom, box(cx, r.bottom())},
            {Left | Bottom, box(r.left(), r.bottom())},
            {Left, box(r.left(), cy)}};
}

} // namespace

// The transparent layer over the form's view.
class SurfaceLayer : public QWidget {
public:
    explicit SurfaceLayer(DesignSurface& surface) : QWidget(&surface), surface_(surface)
    {
        // StrongFocus lets the arrow, Delete and Escape keys reach keyPressEvent; mouse tracking
        // lets a move with no button down update the cursor.
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setObjectName("designLayer");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (rubbering_) {
            p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DashLine));
            p.drawRect(rubber().adjusted(0, 0, -1, -1));
        }
        // Handles are filled with the highlight colour only for a single selection and with Mid
        // otherwise, matching the press handler, which offers handle drags only when one control
        // is selected.
        const bool single = surface_.selection_.size() == 1;
        for (Extender* e : surface_.selection_) {
            const QRect r = surface_.rectOf(*e);
            p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::HighlightedText));
            p.setBrush(single ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
            // Rectangles shrink by one pixel because a one-pixel pen outlines a QRect one pixel
            // wider and taller than the rectangle itself.
            for (const auto& [edge, h] : handlesOf(r.adjusted(0, 0, -1, -1)))
                p.drawRect(h.adjusted(0, 0, -1, -1));
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        setFocus(Qt::MouseFocusReason);
        if (e->button() != Qt::LeftButton)
            return;
        start_ = e->position().toPoint();
        // With a tool chosen, any press starts drawing the new control's rectangle, whatever lies
        // under the pointer.
        if (!surface_.tool_.empty()) {
            drag_ = None;
            rubbering_ = true;
            end_ = start_;
            return;
        }
        // Handles are tested before controls, so a handle lying over a neighbouring control still
        // starts a resize.
        if (surface_.selection_.size() == 1) {
            const QRect r = surface_.rectOf(*surface_.selection_.front()).adjusted(0, 0, -1, -1);
            for (const auto& [edge, h] : handlesOf(r))
                if (h.adjusted(-1, -1, 1, 1).contains(start_)) {
                    beginDrag(edge);
                    return;
                }
        }
        Extender* hit = surface_.controlAt(start_);
        if (!hit) {
            // On the bare form a drag draws the rectangle whose controls become the selection
            // (added to it with Ctrl).
            adding_ = e->modifiers() & Qt::ControlModifier;
            if (!adding_)
                surface_.clearSelection();
            drag_ = None;
            selecting_ = true;
            rubbering_ = true;
            end_ = start_;
            return;
        }
        const bool selected = std::find(surface_.selection_.begin(), surface_.selection_.end(), hit) !=
                              surface_.selection_.end();
        // Ctrl-click toggles the control's membership in the selection and starts no drag.
        if (e->modifiers() & Qt::ControlModifier) {
            auto sel = surface_.selection_;
            if (selected)
                sel.erase(std::remove(sel.begin(), sel.end(), hit), sel.end());
            else
                sel.push_back(hit);
            surface_.setSelection(sel);
            drag_ = None;
            return;
        }
        // Pressing on a control already in a multiple selection keeps that selection, so the whole
        // group drags together.
        if (!selected)
            surface_.select(hit);
        beginDrag(Body);
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        if (rubbering_) {
            end_ = p;
            update();
            return;
        }
        // With no drag under way, or once the left button is up, a move only updates the cursor.
        if (drag_ == None || !(e->buttons() & Qt::LeftButton)) {
            updateCursor(p);
            return;
        }
        // The offset is measured from the press point and applied to the bounds saved in origin_,
        // so each move recomputes from the start and snapping never accumulates drift.
        const int dx = snap(QtConvert::twipsX(p.x() - start_.x()));
        const int dy = snap(QtConvert::twipsY(p.y() - start_.y()));
        try {
            for (const auto& [e2, r] : origin_) {
                if (drag_ == Body) {
                    surface_.document_.move(*e2, r.x() + dx, r.y() + dy);
                    continue;
                }
                int l = r.x(), t = r.y(), w = r.width(), h = r.height();
                if (drag_ & Left)
                    l += dx, w -= dx;
                if (drag_ & Right)
                    w += dx;
                if (drag_ & Top)
                    t += dy, h -= dy;
                if (drag_ & Bottom)
                    h += dy;
                // A resize that would take either side below one grid step is skipped for that
                // control, which keeps its last accepted bounds.
                if (w < DesignDocument::kGrid || h < DesignDocument::kGrid)
                    continue;
                surface_.document_.setBounds(*e2, l, t, w, h);
            }
        } catch (const Error& err) {
            // A failed write ends the drag, so later moves do nothing until the next press; the
            // gesture itself stays open until release.
            drag_ = None;
            emit surface_.failed(QString::fromStdString(err.description()));
        }
        surface_.refresh();
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        // The gesture is closed first, so all the writes a drag made become one undo step even
        // when the drag stopped after an error.
        endGesture();
        drag_ = None;
        origin_.clear();
        if (selecting_) {
            selecting_ = false;
            end_ = e->position().toPoint();
            const QRect r = rubber();
            rubbering_ = false;
            auto sel = adding_ ? surface_.selection_ : std::vector<Extender*>{};
            // A rectangle of at most 2 pixels both ways counts as a click on the bare form and
            // adds nothing, so a plain click clears the selection and a Ctrl-click keeps it.
            if (r.width() > 2 || r.height() > 2) {
                Form& f = surface_.document_.form();
                for (int i = 0; i < f.count(); ++i) {
                    Extender* x = &f.item(i);
                    // Controls the rectangle only partly covers are also taken, and controls
                    // already in the selection are not added twice.
                    if (surface_.rectOf(*x).intersects(r) && std::find(sel.begin(), sel.end(), x) == sel.end())
                        sel.push_back(x);
                }
            }
            surface_.setSelection(sel);
            update();
            return;
        }
        if (!rubbering_ || surface_.tool_.empty())
            return;
        const QRect r = spanned(start_, e->position().toPoint());
        rubbering_ = false;
        const std::string kind = surface_.tool_;
        // The tool is cleared before place, so each tool choice places at most one control, even
        // when place fails.
        surface_.tool_.clear();
        const bool drawn = r.width() >= 4 && r.height() >= 4;
        // A click places the control at its own new size (-1), a drawn rectangle at its size.
        const int g = DesignDocument::kGrid;
        // A drawn size is snapped and kept to at least one grid step, so a rectangle that snaps to
        // zero still gets width g.
        const int width = drawn ? std::max(g, snap(QtConvert::twipsX(r.width()))) : -1;
        const int height = drawn ? std::max(g, snap(QtConvert::twipsY(r.height()))) : -1;
        try {
            Extender& placed = surface_.document_.place(kind, snap(QtConvert::twipsX(r.x())),
                                                        snap(QtConvert::twipsY(r.y())), width, height);
            surface_.select(&placed);
            emit surface_.placed(&placed);
        } catch (const Error& err) {
            emit surface_.failed(QString::fromStdString(err.description()));
        }
        update();
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // Arrow keys move the selection by one grid step; with Shift they resize it instead, never
        // below one grid step.
        int dx = 0, dy = 0;
        switch (e->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        case Qt::Key_Delete: surface_.removeSelection(); return;
        case Qt::Key_Escape:
            surface_.setTool("");
            surface_.clearSelection();
            return;
        // Other keys go to QWidget so they can propagate to the parent.
        default: QWidget::keyPressEvent(e); return;
        }
        const int g = DesignDocument::kGrid;
        const bool resize = e->modifiers() & Qt::ShiftModifier;
        try {
            for (Extender* x : surface_.selection_) {
                if (resize)
                    surface_.document_.resize(*x, std::max(g, x->Width() + dx * g), std::max(g, x->Height() + dy * g));
                else
                    surface_.document_.move(*x, x->Left() + dx * g, x->Top() + dy * g);
            }
        } catch (const Error& err) {
            emit surface_.failed(QString::fromStdString(err.description()));
        }
        surface_.refresh();
    }

private:
    // A drag is one undo step however many grid steps it made.
    void endGesture()
    {
        if (inGesture_) {
            inGesture_ = false;
            surface_.document_.endGesture();
        }
    }
    void beginDrag(int edge)
    {
        // Any gesture still open is closed first. origin_ then records each selected control's
        // bounds in twips, which later moves are measured against.
        endGesture();
        surface_.document_.beginGesture();
        inGesture_ = true;
        drag_ = edge;
        origin_.clear();
        for (Extender* x : surface_.selection_)
            origin_.emplace_back(x, QRect(x->Left(), x->Top(), x->Width(), x->Height()));
    }

    // When handles overlap, the last one that contains the point decides the cursor shape.
    void updateCursor(const QPoint& p)
    {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (!surface_.tool_.empty())
            shape = Qt::CrossCursor;
        else if (surface_.selection_.size() == 1) {
            const QRect r = surface_.rectOf(*surface_.selection_.front()).adjusted(0, 0, -1, -1);
            for (const auto& [edge, h] : handlesOf(r))
                if (h.adjusted(-1, -1, 1, 1).contains(p)) {
                    if (edge == Left || edge == Right)
                        shape = Qt::SizeHorCursor;
                    else if (edge == Top || edge == Bottom)
                        shape = Qt::SizeVerCursor;
                    else if (edge == (Left | Top) || edge == (Right | Bottom))
                        shape = Qt::SizeFDiagCursor;
                    else
                        shape = Qt::SizeBDiagCursor;
                }
        }
        setCursor(shape);
    }

    DesignSurface& surface_;
    QPoint start_;
    // The rectangle being drawn, from the press to the pointer.
    QRect rubber() const { return spanned(start_, end_); }
    QPoint end_;
    bool rubbering_ = false;
    int drag_ = None;
    bool inGesture_ = false;
    bool selecting_ = false; // a rectangle selects the controls it touches
    bool adding_ = false;
    std::vector<std::pair<Extender*, QRect>> origin_; // twips at the start of a drag
};

DesignSurface::DesignSurface(DesignDocument& document, QWidget* parent) : QWidget(parent), document_(document)
{
    setObjectName("designSurface");
    // The form is drawn in its own colour on the darker workspace around it (a widget takes
    // its parent's background role unless it sets one).
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // The layer is created before rebuild, because layoutSize sizes and raises it.
    layer_ = new SurfaceLayer(*this);
    rebuild();
}

DesignSurface::~DesignSurface() = default;

QWidget* DesignSurface::layer() const { return layer_; }

void DesignSurface::layoutSize()
{
    // The surface, the view and the layer all take the view's size hint. The layer is raised
    // because a rebuilt view is created after it and would otherwise sit on top.
    const QSize s = view_->sizeHint();
    setFixedSize(s);
    view_->setGeometry(0, 0, s.width(), s.height());
    layer_->setGeometry(0, 0, s.width(), s.height());
    layer_->raise();
}

void DesignSurface::rebuild()
{
    // rebuild does nothing while removeSelection is deleting controls; removeSelection rebuilds
    // once itself at the end.
    if (removing_)
        return;
    // The old view goes before its replacement is made over the same form.
    delete view_;
    view_ = new qt::FormView(document_.form(), this);
    view_->setObjectName("designedForm");
    view_->show();
    // Keep only the selected controls that are still on the form.
    std::vector<Extender*> kept;
    for (Extender* e : selection_)
        for (int i = 0; i < document_.form().count(); ++i)
            if (&document_.form().item(i) == e)
                kept.push_back(e);
    // kept is a subsequence of selection_, so a different size means some selected control left
    // the form.
    const bool changed = kept.size() != selection_.size();
    selection_ = std::move(kept);
    layoutSize();
    refresh();
    if (changed)
        emit selectionChanged();
}

void DesignSurface::dropView()
{
    // The surface is left without a view; refresh does nothing until rebuild makes one.
    selection_.clear();
    delete view_;
    view_ = nullptr;
    layer_->update();
    emit selectionChanged();
}

void DesignSurface::refresh()
{
    if (!view_)
        return;
    // The layout is redone only when the view's preferred size changed, e.g. after the form was
    // resized.
    if (view_->sizeHint() != size())
        layoutSize();
    view_->flush();
    layer_->update();
}

void DesignSurface::setTool(const std::string& kind)
{
    tool_ = kind;
    layer_->setCursor(kind.empty() ? Qt::ArrowCursor : Qt::CrossCursor);
}

void DesignSurface::select(Extender* control, bool add)
{
    std::vector<Extender*> sel = add ? selection_ : std::vector<Extender*>{};
    if (control && std::find(sel.begin(), sel.end(), control) == sel.end())
        sel.push_back(control);
    setSelection(std::move(sel));
}

void DesignSurface::setSelection(std::vector<Extender*> controls)
{
    // Vectors are compared element by element, so the same controls in a different order still
    // emit selectionChanged.
    if (controls == selection_)
        return;
    selection_ = std::move(controls);
    layer_->update();
    emit selectionChanged();
}

void DesignSurface::clearSelection() { setSelection({}); }

void DesignSurface::removeSelection()
{
    // A copy, because the next call empties selection_.
    const auto doomed = selection_;
    if (doomed.empty())
        return;
    setSelection({}); // nobody may hold a control that is going away
    // The view watches the widgets of every control: it goes before any of them does, and is
    // made again once the last one has gone.
    delete view_;
    view_ = nullptr;
    removing_ = true;
    document_.beginGesture(); // removing several controls is one undo step
    try {
        for (Extender* e : doomed)
            document_.remove(*e);
        document_.endGesture();
    } catch (const Error& err) {
        document_.endGesture();
        removing_ = false;
        rebuild();
        emit failed(QString::fromStdString(err.description()));
        return;
    }
    removing_ = false;
    rebuild();
}

QRect DesignSurface::pixels(int left, int top, int width, int height)
{
    // Each twip value is converted separately, so width and height are not derived from converted
    // corners.
    return {QtConvert::pixelsX(left), QtConvert::pixelsY(top), QtConvert::pixelsX(width), QtConvert::pixelsY(height)};
}

QRect DesignSurface::rectOf(const Extender& c) const { return pixels(c.Left(), c.Top(), c.Width(), c.Height()); }

Extender* DesignSurface::controlAt(const QPoint& p) const
{
    // Later controls are drawn over earlier ones, so the last one containing the point wins.
    Form& f = document_.form();
    // Searching from the last item means a point over overlapping controls selects the one drawn
    // last.
    for (int i = f.count() - 1; i >= 0; --i) {
        Extender& e = f.item(i);
        if (rectOf(e).contains(p))
            return &e;
    }
    return nullptr;
}

} // namespace qvkm::qvdesign
