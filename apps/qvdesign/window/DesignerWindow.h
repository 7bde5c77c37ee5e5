#pragma once
// The designer's main window: the palette of control kinds, the form being designed, the
// property list, and the commands: New, Open, Save, Save As; Copy, Paste, Delete; Property
// Pages (the selected control's pages, then "Whole Construction", in the page frame); Run
// (qvrun on the saved document, in its own window). Questions (save changes?) and refusals
// are shown through the current host, so the window runs on the Qt host for a person and on
// the headless host in tests.
#include <QMainWindow>

#include <functional>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QToolBar;

namespace qvkm {
class ControlFactory;
class Extender;
class PageFrame;
} // namespace qvkm
namespace qvkm::qt {
class PageFrameView;
}

namespace qvkm::qvdesign {

class DesignDocument;
class DesignSurface;
class PropertyList;

class DesignerWindow : public QMainWindow {
    Q_OBJECT
public:
    // A window on a new document, or on the document given.
    explicit DesignerWindow(const ControlFactory& factory, std::unique_ptr<DesignDocument> document = nullptr,
                            QWidget* parent = nullptr);
    ~DesignerWindow() override;

    DesignDocument& document() const { return *document_; }
    DesignSurface& surface() const { return *surface_; }
    PropertyList& properties() const { return *properties_; }
    // The palette's action of a kind ("" is the pointer).
    QAction* paletteAction(const std::string& kind) const;
    QAction* action(const std::string& name) const; // "New", "Open", "Save", "SaveAs", "Copy", ...

    // The commands. Each that would drop unsaved changes asks first; false when the developer
    // cancelled or the command failed (the reason was shown).
    bool newDocument();
    bool open(const std::string& path);
    bool save();
    bool saveAs(const std::string& path);
    void copy();
    void cut();
    void paste();
    void removeSelection();
    void selectAll();
    void undo();
    void redo();
    // Format commands on the selection (the first selected control leads).
    void alignSelection(int edge); // DesignDocument::Edge
    void sameSize(bool width, bool height);
    void bringToFront();
    void sendToBack();
    // The orders of the selected Table in their dialog (modal; returns when it closed).
    void editOrders();
    // The help topics: the developer picks one and qvhelp shows it.
    void showHelpTopics();
    // The topics of the help file beside the programs, as (code, title).
    static std::vector<std::pair<std::string, std::string>> helpTopics(const std::string& helpFile);
    // Opens the page frame of the selected control (window-modal; the call returns at once).
    // Nothing happens without exactly one selected control.
    void showPropertyPages();
    qt::PageFrameView* pageFrameView() const { return pageView_; }
    // Saves the document when it changed or was never saved, then starts the run program on
    // it through the host. False when nothing was started.
    bool run();
    // The program Run starts: qvrun beside this program, unless a test says otherwise.
    void setRunProgram(const std::string& path) { runProgram_ = path; }
    const std::string& runProgram() const { return runProgram_; }

    // Asks before unsaved changes are dropped: Yes saves, No drops, Cancel keeps them.
    bool maySetDocumentAside();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void makeActions();
    void setDocument(std::unique_ptr<DesignDocument> document);
    void selectionChanged();
    void documentChanged();
    void updateTitle();
    void updateActions();
    void showFailure(const std::string& text);
    // Runs an operation that makes the form again; the selection follows the controls by name.
    void keepSelectionAcross(const std::function<void()>& operation);
    std::string askSavePath();

    const ControlFactory& factory_;
    std::unique_ptr<DesignDocument> document_;
    DesignSurface* surface_ = nullptr;
    PropertyList* properties_ = nullptr;
    QToolBar* palette_ = nullptr;
    QActionGroup* paletteGroup_ = nullptr;
    std::map<std::string, QAction*> paletteActions_;
    std::map<std::string, QAction*> actions_;
    std::unique_ptr<PageFrame> pageFrame_;
    qt::PageFrameView* pageView_ = nullptr;
    std::string runProgram_;
};

} // namespace qvkm::qvdesign
