#pragma once
// The form being designed, drawn by the run time's own view (FormView) at design time, with a
// transparent layer over it that takes the developer's mouse and keys: pick a control (Ctrl
// adds or removes it from the selection), draw a rectangle on the bare form to select the
// controls it touches, drag a control to move, drag a handle to resize, draw a
// rectangle (or click) with a palette kind armed to place a new control; arrow keys move the
// selection by one grid step, Shift+arrows resize it, Delete removes it. The controls' own
// widgets never see this input: a designed form does not run.
#include <QWidget>

#include <string>
#include <vector>

namespace qvkm {
class Extender;
}
namespace qvkm::qt {
class FormView;
}

namespace qvkm::qvdesign {

class DesignDocument;
class SurfaceLayer;

class DesignSurface : public QWidget {
    Q_OBJECT
public:
    DesignSurface(DesignDocument& document, QWidget* parent = nullptr);
    ~DesignSurface() override;

    DesignDocument& document() const { return document_; }
    qt::FormView& view() const { return *view_; }
    QWidget* layer() const;

    // Makes the view of the form again (controls added, removed or renamed). The selection
    // keeps the controls still on the form.
    void rebuild();
    // Pushes model changes into the view and repaints the selection.
    void refresh();
    // Drops the view and the selection before the document makes its form again (undo, redo,
    // z-order); rebuild makes the view of the new form.
    void dropView();

    // The palette kind placed by the next click or drag; "" is the pointer.
    const std::string& tool() const { return tool_; }
    void setTool(const std::string& kind);

    const std::vector<Extender*>& selection() const { return selection_; }
    void select(Extender* control, bool add = false);
    void setSelection(std::vector<Extender*> controls);
    void clearSelection();
    // Removes the selected controls from the document.
    void removeSelection();

    // Pixels <-> twips of the form at the host's resolution.
    static QRect pixels(int left, int top, int width, int height);
    QRect rectOf(const Extender& control) const;
    // The topmost control at a point (pixels of the surface); nullptr on the bare form.
    Extender* controlAt(const QPoint& p) const;

signals:
    void selectionChanged();
    // A control was placed; the palette goes back to the pointer.
    void placed(qvkm::Extender* control);
    // A placement or a change failed; the text says why.
    void failed(const QString& message);

private:
    friend class SurfaceLayer;
    void layoutSize();

    DesignDocument& document_;
    qt::FormView* view_ = nullptr;
    SurfaceLayer* layer_ = nullptr;
    std::string tool_;
    std::vector<Extender*> selection_;
    bool removing_ = false;
};

} // namespace qvkm::qvdesign
