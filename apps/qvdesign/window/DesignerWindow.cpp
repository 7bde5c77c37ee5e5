/*
 * The designer's main window: a scroll area holding the DesignSurface of the current
 * DesignDocument, a property list docked on the right, a vertical palette of control kinds on the
 * left, and menus whose actions call the document's editing operations. setDocument takes down the
 * page view, the property list's target and the surface before it replaces the document, then
 * wires the surface's signals and the document's callbacks back into the window. Operations that
 * make the form again (undo, redo, z-order) go through keepSelectionAcross, which finds the
 * selected controls again by name and index. New, Open and closing pass through
 * maySetDocumentAside, so unsaved changes are offered for saving first.
 */
#include "qvdesign/window/DesignerWindow.h"

#include "quorvex/design/PageFrame.h"
#include "quorvex/base/Error.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/host/Host.h"
#include "quorvex/qt/PageFrameView.h"
#include "qvdesign/DesignDocument.h"
#include "qvdesign/window/DesignSurface.h"
#include "qvdesign/window/OrdersDialog.h"
#include "qvdesign/window/PropertyList.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>

namespace qvkm::qvdesign {

namespace {

// Shows a host message box with the given style flags and returns the button pressed, which
// callers compare with the mb values.
int ask(const std::string& text, int style)
{
    MessageBoxRequest box;
    box.text = text;
    box.style = style;
    box.title = "qvdesign";
    return Host::current().messageBox(box);
}

// Name shown in the title and in prompts: "Untitled" for a document never saved, else the last
// part of its path, so "/forms/Main.json" gives "Main.json".
std::string fileName(const std::string& path)
{
    return path.empty() ? std::string("Untitled") : QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

} // namespace

// A null document starts a new empty one made with the factory. makeActions runs before
// setDocument, which checks paletteActions_[""] and, through updateActions, reads actions_.
DesignerWindow::DesignerWindow(const ControlFactory& factory, std::unique_ptr<DesignDocument> document,
                               QWidget* parent)
    : QMainWindow(parent), factory_(factory)
{
    setObjectName("designer");
    // Run starts the qvrun program from the folder of this executable.
    runProgram_ = (QCoreApplication::applicationDirPath() + "/qvrun").toStdString();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("formArea");
    scroll->setBackgroundRole(QPalette::Dark);
    setCentralWidget(scroll);
    properties_ = new PropertyList;
    auto* dock = new QDockWidget("Properties", this);
    dock->setObjectName("propertiesDock");
    dock->setWidget(properties_);
    // Only movable: without the closable and floatable features the dock can be neither closed nor
    // floated.
    dock->setFeatures(QDockWidget::DockWidgetMovable);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    // An edit in the property list is shown on the form at once.
    connect(properties_, &PropertyList::edited, this, [this] {
        if (surface_)
            surface_->refresh();
    });
    makeActions();
    setDocument(document ? std::move(document) : std::make_unique<DesignDocument>(factory_));
    resize(1100, 720);
}

DesignerWindow::~DesignerWindow()
{
    // The page view refers to the frame and the frame to the document's controls.
    delete pageView_;
    pageView_ = nullptr;
    pageFrame_.reset();
    // The property list and the surface point into the document: they go before it.
    properties_->setTarget(nullptr, nullptr);
    // The scroll area, with the surface in it, is deleted here while document_ still exists; left
    // to the QWidget base destructor, child widgets would only go after the members, the document
    // among them.
    delete takeCentralWidget();
    surface_ = nullptr;
}

void DesignerWindow::makeActions()
{
    // Makes a menu action and files it in actions_ under its name, where updateActions and
    // action() find it; an empty key sequence leaves it without a shortcut.
    auto add = [this](QMenu* menu, const std::string& name, const QString& text, const QKeySequence& keys,
                      auto slot) {
        auto* a = menu->addAction(text);
        a->setObjectName(QString::fromStdString(name));
        if (!keys.isEmpty())
            a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        actions_[name] = a;
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    add(file, "New", "&New", QKeySequence::New, [this] { newDocument(); });
    add(file, "Open", "&Open...", QKeySequence::Open, [this] {
        if (!maySetDocumentAside())
            return;
        const QString path = QFileDialog::getOpenFileName(this, "Open Form", QDir::currentPath(),
                                                          "Form documents (*.json);;All files (*)");
        if (!path.isEmpty())
            open(path.toStdString());
    });
    add(file, "Save", "&Save", QKeySequence::Save, [this] { save(); });
    add(file, "SaveAs", "Save &As...", QKeySequence::SaveAs, [this] {
        const std::string path = askSavePath();
        if (!path.empty())
            saveAs(path);
    });
    file->addSeparator();
    add(file, "Exit", "E&xit", QKeySequence::Quit, [this] { close(); });
    QMenu* edit = menuBar()->addMenu("&Edit");
    add(edit, "Undo", "&Undo", QKeySequence::Undo, [this] { undo(); });
    add(edit, "Redo", "&Redo", QKeySequence::Redo, [this] { redo(); });
    edit->addSeparator();
    add(edit, "Cut", "Cu&t", QKeySequence::Cut, [this] { cut(); });
    add(edit, "Copy", "&Copy", QKeySequence::Copy, [this] { copy(); });
    add(edit, "Paste", "&Paste", QKeySequence::Paste, [this] { paste(); });
    add(edit, "Delete", "&Delete", QKeySequence::Delete, [this] { removeSelection(); });
    edit->addSeparator();
    add(edit, "SelectAll", "Select &All", QKeySequence::SelectAll, [this] { selectAll(); });
    // These act on controls only while the form has the keyboard: in the property list the
    // same keys edit the value.
    for (const char* name : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "SelectAll"}) {
        // Menu clicks still trigger these from anywhere; only the shortcuts are limited to the
        // scroll area and the surface inside it.
        centralWidget()->addAction(actions_[name]);
        actions_[name]->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    QMenu* format = menuBar()->addMenu("F&ormat");
    // The numbers are cast to DesignDocument::Edge in alignSelection.
    add(format, "AlignLeft", "Align &Lefts", QKeySequence(), [this] { alignSelection(0); });
    add(format, "AlignTop", "Align &Tops", QKeySequence(), [this] { alignSelection(1); });
    add(format, "AlignRight", "Align &Rights", QKeySequence(), [this] { alignSelection(2); });
    add(format, "AlignBottom", "Align &Bottoms", QKeySequence(), [this] { alignSelection(3); });
    format->addSeparator();
    add(format, "SameWidth", "Same &Width", QKeySequence(), [this] { sameSize(true, false); });
    add(format, "SameHeight", "Same &Height", QKeySequence(), [this] { sameSize(false, true); });
    format->addSeparator();
    add(format, "BringToFront", "Bring to &Front", QKeySequence(Qt::CTRL | Qt::Key_J), [this] { bringToFront(); });
    add(format, "SendToBack", "Send to Bac&k", QKeySequence(Qt::CTRL | Qt::Key_K), [this] { sendToBack(); });
    QMenu* control = menuBar()->addMenu("&Control");
    add(control, "PropertyPages", "Property &Pages...", QKeySequence(Qt::SHIFT | Qt::Key_F4),
        [this] { showPropertyPages(); });
    add(control, "Orders", "&Orders...", QKeySequence(), [this] { editOrders(); });
    QMenu* runMenu = menuBar()->addMenu("&Run");
    add(runMenu, "Run", "&Start", QKeySequence(Qt::Key_F5), [this] { run(); });
    QMenu* help = menuBar()->addMenu("&Help");
    add(help, "HelpTopics", "&Help Topics...", QKeySequence::HelpContents, [this] { showHelpTopics(); });
    add(help, "About", "&About Quorvex...", QKeySequence(), [] { ShowLibraryAbout(); });

    palette_ = new QToolBar("Palette", this);
    palette_->setObjectName("palette");
    palette_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    palette_->setOrientation(Qt::Vertical);
    addToolBar(Qt::LeftToolBarArea, palette_);
    paletteGroup_ = new QActionGroup(this);
    // Exclusive: checking one palette entry unchecks the one before it.
    paletteGroup_->setExclusive(true);
    // The first entry, "", is the pointer; paletteActions_ is keyed by kind, so
    // paletteActions_[""] is always the pointer action.
    std::vector<std::string> kinds = {""};
    for (const auto& k : DesignDocument::paletteKinds())
        kinds.push_back(k);
    for (const auto& kind : kinds) {
        auto* a = palette_->addAction(kind.empty() ? QString("Pointer") : QString::fromStdString(kind));
        a->setObjectName(QString::fromStdString("palette" + (kind.empty() ? std::string("Pointer") : kind)));
        a->setCheckable(true);
        a->setToolTip(kind.empty() ? QString("Select, move and resize controls")
                                   : QString::fromStdString("Place a " + kind + ": click or draw on the form"));
        paletteGroup_->addAction(a);
        paletteActions_[kind] = a;
        // kind is captured by value; the surface may be absent while the document is being
        // replaced.
        connect(a, &QAction::triggered, this, [this, kind] {
            if (surface_)
                surface_->setTool(kind);
        });
    }
    paletteActions_[""]->setChecked(true);
}

// nullptr for a kind that has no palette entry.
QAction* DesignerWindow::paletteAction(const std::string& kind) const
{
    const auto it = paletteActions_.find(kind);
    return it == paletteActions_.end() ? nullptr : it->second;
}

// nullptr for a name not made in makeActions.
QAction* DesignerWindow::action(const std::string& name) const
{
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

void DesignerWindow::setDocument(std::unique_ptr<DesignDocument> document)
{
    delete pageView_;
    pageView_ = nullptr;
    pageFrame_.reset();
    properties_->setTarget(nullptr, nullptr);
    // The central widget is the scroll area set in the constructor.
    auto* scroll = static_cast<QScrollArea*>(centralWidget());
    // The old surface is deleted before the old document is released below, since it refers to it.
    delete scroll->takeWidget();
    surface_ = nullptr;
    document_ = std::move(document);
    // Relative database names of the document resolve against its folder, for the run time
    // and for the pages alike.
    QDir::setCurrent(QString::fromStdString(document_->folder()));
    surface_ = new DesignSurface(*document_);
    scroll->setWidget(surface_);
    connect(surface_, &DesignSurface::selectionChanged, this, [this] { selectionChanged(); });
    // Only the check mark moves to the pointer: setChecked emits toggled, not triggered, so
    // setTool is not called from here.
    connect(surface_, &DesignSurface::placed, this, [this] { paletteActions_[""]->setChecked(true); });
    connect(surface_, &DesignSurface::failed, this, [this](const QString& m) { showFailure(m.toStdString()); });
    // The callbacks capture this; the window owns the document, so they cannot outlive it.
    document_->onChanged = [this] { documentChanged(); };
    document_->onStructureChanged = [this] {
        if (surface_)
            surface_->rebuild();
    };
    // Undo, redo and z-order make the form again: nothing may keep a pointer to a control.
    document_->onFormReplacing = [this] {
        properties_->setTarget(nullptr, nullptr);
        if (surface_)
            surface_->dropView();
    };
    // A new document starts with the pointer tool and an empty selection, shown in the property
    // list, status bar and actions.
    paletteActions_[""]->setChecked(true);
    selectionChanged();
    updateTitle();
}

// The property list edits the first selected control and gets the whole selection too. The status
// bar shows "title (kind)" for one control, "3 controls selected" for three, and nothing for none.
void DesignerWindow::selectionChanged()
{
    const auto& sel = surface_->selection();
    properties_->setTarget(document_.get(), sel.empty() ? nullptr : sel.front(), sel);
    if (sel.size() == 1)
        statusBar()->showMessage(QString::fromStdString(ControlTitle(*sel.front()) + " (" +
                                                        sel.front()->object().kind() + ")"));
    else
        statusBar()->showMessage(sel.empty() ? QString() : QString("%1 controls selected").arg(sel.size()));
    updateActions();
}

// Called from the document's onChanged: repaints the form, reloads the values in the property list
// and updates the dirty mark and the enabled actions.
void DesignerWindow::documentChanged()
{
    if (surface_)
        surface_->refresh();
    properties_->reload();
    updateTitle();
    updateActions();
}

void DesignerWindow::updateTitle()
{
    // A dirty document saved as Main.json gives "Main.json* - qvdesign".
    setWindowTitle(QString::fromStdString(fileName(document_->path()) + (document_->dirty() ? "*" : "") +
                                          " - qvdesign"));
}

// Copy, Cut, Delete and z-order need a selection; property pages need exactly one control, Orders
// exactly one Table; align and same size need two or more.
void DesignerWindow::updateActions()
{
    const auto& sel = surface_->selection();
    actions_["Copy"]->setEnabled(!sel.empty());
    actions_["Cut"]->setEnabled(!sel.empty());
    actions_["Delete"]->setEnabled(!sel.empty());
    actions_["Paste"]->setEnabled(document_->canPaste());
    actions_["PropertyPages"]->setEnabled(sel.size() == 1);
    actions_["Orders"]->setEnabled(sel.size() == 1 && sel.front()->object().kind() == "Table");
    actions_["Undo"]->setEnabled(document_->canUndo());
    actions_["Redo"]->setEnabled(document_->canRedo());
    for (const char* name : {"AlignLeft", "AlignTop", "AlignRight", "AlignBottom", "SameWidth", "SameHeight"})
        actions_[name]->setEnabled(sel.size() > 1);
    actions_["BringToFront"]->setEnabled(!sel.empty());
    actions_["SendToBack"]->setEnabled(!sel.empty());
}

void DesignerWindow::showFailure(const std::string& text)
{
    MessageBoxRequest box;
    box.text = text;
    box.style = mb::Critical;
    box.title = "qvdesign";
    Host::current().messageBox(box);
}

// True when the caller may replace or close the document. Yes saves and returns the result of
// save, so a failed save, or a Save As dialog cancelled, keeps the document open.
bool DesignerWindow::maySetDocumentAside()
{
    if (!document_->dirty())
        return true;
    const int answer = ask("Save changes to " + fileName(document_->path()) + "?", mb::YesNoCancel | mb::Exclamation);
    if (answer == mb::Cancel)
        return false;
    if (answer == mb::No)
        return true;
    return save();
}

bool DesignerWindow::newDocument()
{
    if (!maySetDocumentAside())
        return false;
    setDocument(std::make_unique<DesignDocument>(factory_));
    return true;
}

// Does not ask about unsaved changes: the Open action calls maySetDocumentAside first. On any
// failure setDocument is never reached, so the current form stays on the workspace.
bool DesignerWindow::open(const std::string& path)
{
    try {
        setDocument(DesignDocument::open(path, factory_));
        return true;
    } catch (const DocumentError& e) {
        showFailure(e.what());
    } catch (const Error& e) {
        showFailure(path + ": " + e.description());
    } catch (const std::exception& e) {
        // Whatever else a bad document makes fail is said too; the form on the workspace stays.
        showFailure(path + ": cannot be opened (" + e.what() + ")");
    }
    return false;
}

// Empty when the dialog is cancelled. A name without a suffix gets ".json": "Form2" becomes
// "Form2.json", while "form.txt" is kept.
std::string DesignerWindow::askSavePath()
{
    const QString start = document_->path().empty() ? QDir::currentPath() + "/Form1.json"
                                                    : QString::fromStdString(document_->path());
    QString path = QFileDialog::getSaveFileName(this, "Save Form As", start, "Form documents (*.json);;All files (*)");
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += ".json";
    return path.toStdString();
}

// An untitled document goes through Save As; false when that is cancelled or fails. A failed save
// leaves the document dirty and the title unchanged.
bool DesignerWindow::save()
{
    if (document_->path().empty()) {
        const std::string path = askSavePath();
        return !path.empty() && saveAs(path);
    }
    try {
        document_->save();
    } catch (const std::exception& e) {
        showFailure(document_->path() + ": " + e.what());
        return false;
    }
    updateTitle();
    return true;
}

bool DesignerWindow::saveAs(const std::string& path)
{
    try {
        document_->saveAs(path);
    } catch (const std::exception& e) {
        showFailure(path + ": " + e.what());
        return false;
    }
    // The working folder follows the document to its new folder, so relative database names
    // resolve against it.
    QDir::setCurrent(QString::fromStdString(document_->folder()));
    updateTitle();
    return true;
}

void DesignerWindow::copy()
{
    if (surface_->selection().empty())
        return;
    document_->copy(surface_->selection());
    // Copying can make Paste available.
    updateActions();
}

void DesignerWindow::paste()
{
    if (!document_->canPaste())
        return;
    try {
        const auto added = document_->paste();
        // The pasted controls become the selection.
        surface_->setSelection(added);
    } catch (const Error& e) {
        showFailure(e.description());
    }
}

void DesignerWindow::removeSelection() { surface_->removeSelection(); }

void DesignerWindow::cut()
{
    if (surface_->selection().empty())
        return;
    // Copy runs first so the clipboard holds the controls before they are removed.
    copy();
    removeSelection();
}

void DesignerWindow::selectAll()
{
    // Every control of the form, in the form's item order.
    std::vector<Extender*> all;
    for (int i = 0; i < document_->form().count(); ++i)
        all.push_back(&document_->form().item(i));
    surface_->setSelection(all);
}

// Pointers to controls do not survive an operation that makes the form again, so the selection is
// kept as (Name, Index) pairs, with -1 for a control outside an array: member 2 of array Text1 is
// ("Text1", 2). A failure is reported, and the selection is still restored against whatever form
// exists afterwards; controls no longer found drop out of it.
void DesignerWindow::keepSelectionAcross(const std::function<void()>& operation)
{
    std::vector<std::pair<std::string, int>> names;
    for (Extender* e : surface_->selection())
        names.emplace_back(e->Name(), e->isArrayMember() ? e->Index() : -1);
    try {
        operation();
    } catch (const Error& e) {
        showFailure(e.description());
    } catch (const std::exception& e) {
        showFailure(e.what());
    }
    std::vector<Extender*> again;
    for (const auto& [name, index] : names)
        for (int i = 0; i < document_->form().count(); ++i) {
            Extender& x = document_->form().item(i);
            if (x.Name() == name && (x.isArrayMember() ? x.Index() : -1) == index)
                again.push_back(&x);
        }
    surface_->setSelection(again);
    // onFormReplacing cleared the property list's target; this sets it again with the restored
    // selection.
    selectionChanged();
}

void DesignerWindow::undo()
{
    // Blocked while property pages are open: undo makes the form again, and the page frame was
    // opened for a control of the old form.
    if (pageView_ || !document_->canUndo())
        return;
    keepSelectionAcross([this] { document_->undo(); });
}

void DesignerWindow::redo()
{
    if (pageView_ || !document_->canRedo())
        return;
    keepSelectionAcross([this] { document_->redo(); });
}

void DesignerWindow::alignSelection(int edge)
{
    try {
        document_->align(surface_->selection(), static_cast<DesignDocument::Edge>(edge));
    } catch (const Error& e) {
        showFailure(e.description());
    }
    // Repaints even after a failure, since part of the selection may have changed.
    surface_->refresh();
}

void DesignerWindow::sameSize(bool width, bool height)
{
    try {
        document_->sameSize(surface_->selection(), width, height);
    } catch (const Error& e) {
        showFailure(e.description());
    }
    surface_->refresh();
}

void DesignerWindow::bringToFront()
{
    // A copy, not a reference: making the form again drops the surface's selection while the
    // operation still needs the list.
    const auto sel = surface_->selection();
    keepSelectionAcross([this, sel] { document_->bringToFront(sel); });
}

void DesignerWindow::sendToBack()
{
    const auto sel = surface_->selection();
    keepSelectionAcross([this, sel] { document_->sendToBack(sel); });
}

// Only for a single selected Table, matching the Orders action's enabled state; the dialog is
// modal.
void DesignerWindow::editOrders()
{
    const auto& sel = surface_->selection();
    if (sel.size() != 1 || sel.front()->object().kind() != "Table")
        return;
    OrdersDialog dialog(*document_, *sel.front(), this);
    dialog.exec();
}

// Reads topics from a text file: a line "[code]" starts a topic and the next non-empty line is its
// title. "[intro]" followed by "Getting started" gives ("intro", "Getting started"). "[]" is
// skipped; a topic with no title line keeps an empty title; an unreadable file gives no topics.
std::vector<std::pair<std::string, std::string>> DesignerWindow::helpTopics(const std::string& helpFile)
{
    std::vector<std::pair<std::string, std::string>> topics;
    QFile file(QString::fromStdString(helpFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return topics;
    bool wantTitle = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[') && line.endsWith(']') && line.size() > 2) {
            topics.emplace_back(line.mid(1, line.size() - 2).toStdString(), std::string());
            wantTitle = true;
        } else if (wantTitle && !line.isEmpty()) {
            topics.back().second = line.toStdString();
            wantTitle = false;
        }
    }
    return topics;
}

void DesignerWindow::showHelpTopics()
{
    Host& host = Host::current();
    const auto topics = helpTopics(helpFilePath());
    if (topics.empty()) {
        showFailure("The help file " + helpFilePath() + " cannot be read.");
        return;
    }
    QStringList items;
    for (const auto& [code, title] : topics)
        items << QString::fromStdString(title.empty() ? code : title);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, "Help Topics", "Topic:", items, 0, false, &ok);
    if (!ok)
        return;
    // indexOf takes the first match, so of two topics with the same title the first one is opened.
    const auto at = items.indexOf(chosen);
    if (at < 0)
        return;
    // The viewer is looked for in the host's application folder when it has one, otherwise by its
    // bare name.
    const std::string viewer =
        host.appPath().empty() ? std::string(kHelpViewerProgram) : AddBackslash(host.appPath()) + kHelpViewerProgram;
    try {
        // Arguments one by one: no shell sees them.
        host.startProgram(viewer, {"-I", topics[static_cast<std::size_t>(at)].first, "-W", kHelpWindowName,
                                   kHelpFileName});
    } catch (const Error& e) {
        showFailure(e.description());
    }
}

void DesignerWindow::showPropertyPages()
{
    const auto& sel = surface_->selection();
    // One page frame at a time, for exactly one control.
    if (sel.size() != 1 || pageView_)
        return;
    pageFrame_ = PageFrame::openFor(*sel.front());
    if (pageFrame_->pageCount() == 0) {
        pageFrame_.reset();
        showFailure(ControlTitle(*sel.front()) + " has no property pages.");
        return;
    }
    // The pages write through the controls' accessors; some writes (the Table's ControlBar)
    // tell the host nothing, so the document compares itself before and after.
    auto before = std::make_shared<std::string>(FormDocument::toJson(document_->spec()));
    // What one Apply (or OK) writes is one undo step: the writes are gathered while the frame
    // is open and recorded at each Apply and when it closes.
    document_->beginGesture();
    // Shared between the callbacks: while true, each compare closes the current gesture and opens
    // the next one.
    auto gathering = std::make_shared<bool>(true);
    auto compare = [this, before, gathering] {
        const std::string now = FormDocument::toJson(document_->spec());
        if (now != *before) {
            *before = now;
            document_->markDirty();
        }
        if (*gathering) {
            document_->endGesture();
            document_->beginGesture();
        }
        surface_->refresh();
        properties_->reload();
        updateActions();
    };
    pageView_ = new qt::PageFrameView(*pageFrame_, this);
    pageView_->setObjectName("pageFrame");
    // Queued, so compare runs only once the click has been fully handled, after any handler
    // connected to it directly.
    connect(pageView_->applyButton(), &QPushButton::clicked, this, compare, Qt::QueuedConnection);
    connect(pageView_->okButton(), &QPushButton::clicked, this, compare, Qt::QueuedConnection);
    // Trace: beginGesture above; each Apply ends it and begins another; on finish compare does the
    // same once more, then gathering turns off and the last begun gesture is ended, so every begin
    // has its end.
    connect(pageView_, &QDialog::finished, this, [this, compare, gathering] {
        compare();
        *gathering = false;
        document_->endGesture();
        // The frame goes once its view has gone: the view still points at it.
        PageFrame* frame = pageFrame_.release();
        // deleteLater destroys the view later; the frame is deleted only when the view's destroyed
        // signal comes.
        connect(pageView_, &QObject::destroyed, this, [frame] { delete frame; });
        pageView_->deleteLater();
        pageView_ = nullptr;
    });
    pageView_->open();
}

// A dirty or untitled document is saved first, and qvrun gets the saved path; false if the save
// fails, is cancelled or the program cannot be started.
bool DesignerWindow::run()
{
    if ((document_->dirty() || document_->path().empty()) && !save())
        return false;
    try {
        Host::current().startProgram(runProgram_, {document_->path()});
    } catch (const Error& e) {
        showFailure(e.description());
        return false;
    }
    return true;
}

// The window closes only if the unsaved changes were saved, discarded, or there were none.
void DesignerWindow::closeEvent(QCloseEvent* e)
{
    if (maySetDocumentAside())
        e->accept();
    else
        e->ignore();
}

} // namespace qvkm::qvdesign
