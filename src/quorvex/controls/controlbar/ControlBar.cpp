#include "quorvex/controls/controlbar/ControlBar.h"

#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/PropertySchema.h"

namespace qvkm {

namespace {

struct ButtonDef {
    const char* caption;
    std::int16_t bit;
    const char* picture; // file name in resources/icons
};

// EditBtn(0..4) and DeleteBtn(0..2), by array index.
constexpr ButtonDef kEditButtons[5] = {
    {"&Edit", ActionEdit, "edit.svg"},
    {"&Add", ActionAdd, "add.svg"},
    {"&Save", ActionSave, "save.svg"},
    {"&Cancel", ActionCancel, "cancel.svg"},
    {"&Done", ActionDone, "done.svg"},
};
constexpr ButtonDef kDeleteButtons[3] = {
    {"&Delete", ActionDelete, "delete.svg"},
    {"&Recall", ActionRecall, "recall.svg"},
    {"E&rase", ActionErase, "erase.svg"},
};

// Layout in twips.
constexpr int kBarWidth = 1200;
constexpr int kButtonLeft = 240;
constexpr int kButtonWidth = 690;
constexpr int kButtonHeight = 750;
constexpr int kRow1 = 480;  // Add, Save
constexpr int kRow2 = 1230; // Edit, Cancel, Done
constexpr int kRow3 = 1980; // Delete, Recall
constexpr int kRow4 = 2730; // Erase
constexpr int kQuitTop = 3600;
constexpr int kQuitHeight = 375;
constexpr int kEditTops[5] = {kRow2, kRow1, kRow1, kRow2, kRow2};
constexpr int kDeleteTops[3] = {kRow3, kRow3, kRow4};

// The system's active title colour.
constexpr std::int32_t kActiveTitleColor = static_cast<std::int32_t>(0x80000002u);

std::unique_ptr<CommandButton> makeButton(const char* name, int index, const ButtonDef& def, int top)
{
    auto b = std::make_unique<CommandButton>(name, index);
    b->setStyle(CommandButton::Graphical);
    b->setCaption(def.caption);
    b->setPicture(def.picture);
    b->Move(kButtonLeft, top, kButtonWidth, kButtonHeight);
    return b;
}

} // namespace

ControlBar::ControlBar() : Control("ControlBar")
{
    for (int i = 0; i < 5; ++i)
        editBtn_[static_cast<std::size_t>(i)] = makeButton("EditBtn", i, kEditButtons[i], kEditTops[i]);
    for (int i = 0; i < 3; ++i)
        deleteBtn_[static_cast<std::size_t>(i)] = makeButton("DeleteBtn", i, kDeleteButtons[i], kDeleteTops[i]);

    // Tab order: the buttons from top to bottom, then Close, then the sort list, so that the
    // Tab a pick in the sort list sends leaves the bar for the next control of the form.
    for (int i : {BtnAdd, BtnSave, BtnEdit, BtnCancel, BtnDone})
        addWidget(EditBtn(i));
    for (int i : {BtnDelete, BtnRecall, BtnErase})
        addWidget(DeleteBtn(i));
    addWidget(quit_);
    addWidget(modeLabel_);
    addWidget(sortCombo_);

    quit_.setCaption("C&lose");
    quit_.Move(kButtonLeft, kQuitTop, kButtonWidth, kQuitHeight);

    modeLabel_.setCaption("Mode");
    modeLabel_.setFont(std::make_shared<qvkm::Font>("Arial", 12.0, true));
    modeLabel_.setBackStyle(0);
    modeLabel_.setForeColor(kActiveTitleColor);
    modeLabel_.setBackColor(static_cast<std::int32_t>(0x80000005u));
    modeLabel_.Move(0, 0, 690, 315);
    modeLabel_.setAutoSize(true);

    sortCombo_.setStyle(ComboBox::DropDownList);
    sortCombo_.setFont(qvkm::Font::fixedPitch());
    sortCombo_.Move(0, 0, kBarWidth, 360);

    // As created: Add, Recall and Done hidden, the others shown.
    EditBtn(BtnAdd).setVisible(false);
    EditBtn(BtnDone).setVisible(false);
    DeleteBtn(BtnRecall).setVisible(false);

    for (int i = 0; i < 5; ++i)
        EditBtn(i).onClick = [this, i] { onEditClick(i); };
    for (int i = 0; i < 3; ++i)
        DeleteBtn(i).onClick = [this, i] { onDeleteClick(i); };
    quit_.onClick = [this] { onQuitClick(); };
    sortCombo_.onGotFocus = [this] { onSortGotFocus(); };
    sortCombo_.onKeyDown = [this](int& k, int s) { onSortKeyDown(k, s); };
    sortCombo_.onClick = [this] { onSortClick(); };
    sortCombo_.onLostFocus = [this] { onSortLostFocus(); };

    setSize(kBarWidth, 4005);
}

ControlBar::~ControlBar() = default;

std::int16_t ControlBar::editBit(int index) { return kEditButtons[index].bit; }
std::int16_t ControlBar::deleteBit(int index) { return kDeleteButtons[index].bit; }

// ---------------------------------------------------------------------------------------------
// Properties, persistence and layout

void ControlBar::About()
{
    ShowLibraryAbout();
}

void ControlBar::setVerticalOrientation(bool v)
{
    verticalOrientation_ = v;
    PropertyChanged("VerticalOrientation");
}

void ControlBar::setCloseVisible(bool v)
{
    quit_.setVisible(v);
    PropertyChanged("CloseVisible");
}

void ControlBar::Initialize() { Host::current().setHelpFile(helpFilePath()); }

const PropertySchema& ControlBar::Schema()
{
    static const PropertySchema schema =
        SchemaOf<ControlBar>()
            .boolean("VerticalOrientation", true,
                     "Kept with the form; the buttons stand in one column whatever its value",
                     &ControlBar::verticalOrientation_, &ControlBar::setVerticalOrientation)
            // A new bar shows its Close button.
            .boolean(
                "CloseVisible", false, "Whether the bar shows its Close button", &ControlBar::CloseVisible,
                &ControlBar::setCloseVisible, SchemaOf<ControlBar>::Flags{.keepsOwnValueWhenNew = true},
                [](ControlBar& b, bool v) { b.quit_.setVisible(v); });
    return schema;
}

void ControlBar::InitProperties() { Schema().initialise(*this); }

void ControlBar::ReadProperties(PropertyBag& bag)
{
    activeTable_ = -1;
    browseMode_ = true;
    backgroundCount_ = 0;
    barInitialised_ = false;
    modeLabel_.setCaption("");
    Schema().restore(*this, bag);
}

void ControlBar::WriteProperties(PropertyBag& bag) { Schema().write(*this, bag); }

void ControlBar::Resize() { layout(); }

void ControlBar::layout()
{
    // Whatever size the container gives, the bar takes the size of its content.
    setSize(sortCombo_.Width(), quit_.Top() + quit_.Height());
}

void ControlBar::Show()
{
    if (userMode())
        StartUpLinks(QVControls());
}

// ---------------------------------------------------------------------------------------------
// Linking and the Tables' notices

void ControlBar::InitBounds()
{
    if (barInitialised_)
        return;
    tables_.clear();
    tableLinks_.clear();
    barInitialised_ = true;
}

void ControlBar::QVRegTable(Extender& table)
{
    try {
        if (!barInitialised_)
            InitBounds();
        tables_.push_back(&table);
        tableLinks_.push_back(dynamic_cast<TableLink*>(&table.object()));
    } catch (const Error& e) {
        ShowHandlerError(e, extender(), "19 ");
    }
}

int ControlBar::indexOf(const Extender& table) const
{
    for (std::size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i] == &table)
            return static_cast<int>(i);
    return -1;
}

TableLink& ControlBar::tableAt(int i) const
{
    if (i < 0 || i >= static_cast<int>(tables_.size()))
        raise(err::SubscriptOutOfRange);
    const auto k = static_cast<std::size_t>(i);
    return tableLinks_[k] ? *tableLinks_[k] : as<TableLink>(*tables_[k]);
}

void ControlBar::activationStep(int step, Extender& table, std::int16_t actions)
{
    switch (step) {
    case 0:
        if (!browseMode_)
            ShowDesignError("Design error. Subroutine 'QVTableActivated'");
        break;
    case 1: {
        const int i = indexOf(table);
        if (activeTable_ != -1)
            tableAt(activeTable_).QVAction(ActionDeactivate);
        activeTable_ = i;
        break;
    }
    case 2:
        FillSortCombo(activeTable_);
        break;
    case 3:
        QVSetButtons(actions);
        break;
    default:
        break;
    }
}

void ControlBar::QVTableActivated(Extender& table, std::int16_t actions)
{
    if (backgroundCount_ != 0)
        return;
    const int i = indexOf(table);
    // A Table that never registered has no place here.
    if (i < 0 || i == activeTable_)
        return;
    constexpr int kSteps = 4;
    int step = 0;
    while (step < kSteps) {
        try {
            activationStep(step, table, actions);
            ++step;
        } catch (const Error& e) {
            // A bar not prepared yet is prepared and the failed step tried once more.
            if (!barInitialised_) {
                InitBounds();
                continue;
            }
            ShowHandlerError(e, extender(), "17 ");
            return;
        }
    }
}

void ControlBar::QVTableReposition(Extender& table, std::int16_t actions)
{
    try {
        const int i = indexOf(table);
        if (backgroundCount_ != 0 || i < 0 || i != activeTable_)
            return;
        if (!browseMode_)
            ShowDesignError("Design error. Subroutine 'QVTableReposition'");
        QVSetButtons(actions);
    } catch (const Error& e) {
        ShowHandlerError(e, extender(), "");
    }
}

void ControlBar::QVSetButtons(std::int16_t stateFlags)
{
    try {
        auto show = [stateFlags](CommandButton& b, std::int16_t bit) { b.setVisible((stateFlags & bit) != 0); };
        show(EditBtn(BtnAdd), ActionAdd);
        show(EditBtn(BtnEdit), ActionEdit);
        show(EditBtn(BtnDone), ActionDone);
        show(EditBtn(BtnCancel), ActionCancel);
        show(EditBtn(BtnSave), ActionSave);
        show(DeleteBtn(BtnDelete), ActionDelete);
        show(DeleteBtn(BtnRecall), ActionRecall);
        show(DeleteBtn(BtnErase), ActionErase);
    } catch (const Error& e) {
        ShowHandlerError(e, extender(), "13 ");
    }
}

void ControlBar::QVBackgroundProcess(bool flag)
{
    backgroundCount_ = static_cast<std::int16_t>(backgroundCount_ + (flag ? 1 : -1));
    if (backgroundCount_ < 0)
        backgroundCount_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool ControlBar::askErase(const char* question, std::int16_t count)
{
    MessageBoxRequest box;
    box.text = std::string(question) + Variant(count).toStr() + " deleted records from Data Base?";
    box.style = mb::YesNo | mb::Question;
    return Host::current().messageBox(box) == mb::Yes;
}

void ControlBar::closeSweep()
{
    // Every Table in turn becomes the active one, so that the user sees whose records the
    // questions are about.
    for (std::size_t k = 0; k < tables_.size(); ++k) {
        TableLink& t = tableAt(static_cast<int>(k));
        t.QVActivate();
        const std::int16_t n = t.QVActionValid(ActionErase);
        if (n > 0 && askErase("Do You want to remove all", n) && askErase("Do You realy want to remove all", n))
            t.QVAction(ActionErase);
    }
}

bool ControlBar::Executed(std::int16_t action)
{
    if (activeTable_ == -1 || backgroundCount_ != 0)
        return false;
    const std::int16_t r = active().QVActionValid(action);
    if (r == 0)
        return false;
    switch (action) {
    case ActionQuit:
        closeSweep();
        break;
    case ActionAdd:
    case ActionEdit:
    case ActionDone:
        browseMode_ = action == ActionDone;
        // The active Table changes its state; the others disable or enable themselves.
        for (std::size_t k = 0; k < tables_.size(); ++k)
            tableAt(static_cast<int>(k)).QVAction(action);
        break;
    case ActionErase:
        if (!askErase("Do You want to remove all", r))
            return false;
        active().QVAction(ActionErase);
        break;
    case ActionDelete:
    case ActionRecall:
    case ActionSave:
    case ActionCancel:
        active().QVAction(action);
        break;
    default:
        ShowDesignError("Design error. Subroutine 'Executed'");
    }
    return true;
}

void ControlBar::focusActiveTable()
{
    if (activeTable_ == -1)
        return;
    try {
        tables_[static_cast<std::size_t>(activeTable_)]->SetFocus();
    } catch (const Error&) {
        // A Table that cannot take the focus (hidden, disabled) keeps the focus where it is.
    }
}

// A command hid its own focused button (or the sort list went away): the focus goes to the
// active Table's list, or stays on the bar. Never to another Table: a list that gets the focus
// activates its Table, and the bar would then act on a Table the person did not choose.
bool ControlBar::focusSuccessor(Widget& lost, Widget*& next)
{
    next = nullptr;
    if (activeTable_ >= 0 && activeTable_ < static_cast<int>(tables_.size()))
        for (Widget* w : tables_[static_cast<std::size_t>(activeTable_)]->object().widgets())
            if (w->TabStop() && w->canReceiveFocus()) {
                next = w;
                return true;
            }
    const auto& ws = widgets();
    const auto n = ws.size();
    std::size_t at = 0;
    while (at < n && ws[at] != &lost)
        ++at;
    for (std::size_t k = 1; k <= n; ++k) {
        Widget* w = ws[(at + k) % n];
        if (w != &lost && w->TabStop() && w->canReceiveFocus()) {
            next = w;
            break;
        }
    }
    return true;
}

void ControlBar::reportCommandError(const Error& e)
{
    if (!e.reported())
        ShowHandlerError(e, extender(), "");
}

void ControlBar::onEditClick(int index)
{
    try {
        switch (index) {
        case BtnEdit:
        case BtnAdd:
            if (!Executed(index == BtnEdit ? ActionEdit : ActionAdd))
                return;
            QVSetButtons(ActionDone);
            quit_.setEnabled(false);
            sortCombo_.setVisible(false);
            modeLabel_.setCaption(index == BtnEdit ? "Edit mode" : "Add mode");
            break;
        case BtnSave: {
            // The column being edited loses the focus and finishes its input first.
            CommandButton& save = EditBtn(BtnSave);
            if (!save.hasFocus() && save.canReceiveFocus())
                save.SetFocus();
            if (!Executed(ActionSave))
                return;
            QVSetButtons(ActionDone);
            break;
        }
        case BtnCancel:
            if (!Executed(ActionCancel))
                return;
            QVSetButtons(ActionDone);
            break;
        case BtnDone:
            if (!Executed(ActionDone))
                return;
            quit_.setEnabled(true);
            modeLabel_.setCaption("");
            sortCombo_.setVisible(sortCombo_.ListCount() > 0);
            break;
        default:
            return;
        }
        focusActiveTable();
    } catch (const Error& e) {
        reportCommandError(e);
    }
}

void ControlBar::onDeleteClick(int index)
{
    static constexpr std::int16_t kActions[3] = {ActionDelete, ActionRecall, ActionErase};
    try {
        (void)Executed(kActions[index]);
        focusActiveTable();
    } catch (const Error& e) {
        reportCommandError(e);
    }
}

void ControlBar::onQuitClick()
{
    bool close = false;
    try {
        close = Executed(ActionQuit);
    } catch (const Error& e) {
        // The user asked to close: a failure on the way (an erase the engine refused) is
        // shown, and the form still closes.
        reportCommandError(e);
        close = true;
    }
    if (!close)
        return;
    try {
        extender().Container().unload();
    } catch (const Error&) {
        // Nothing is left to report to once the form is going away.
    }
}

// ---------------------------------------------------------------------------------------------
// Sort list

void ControlBar::FillSortCombo(int i)
{
    sortCombo_.Clear();
    sortIndex_ = static_cast<std::int16_t>(tableAt(i).QVGetOrders(sortCombo_) - 1);
    if (sortCombo_.ListCount() > 0) {
        // Selecting the order in force moves no focus.
        sortArmed_ = false;
        sortCombo_.setListIndex(sortIndex_);
        sortCombo_.setVisible(true);
    } else {
        sortCombo_.setVisible(false);
    }
}

void ControlBar::ApplyOrder(std::int16_t n)
{
    if (backgroundCount_ == 0 && activeTable_ != -1)
        active().QVSetOrder(n);
}

void ControlBar::onSortGotFocus() { sortArmed_ = true; }

void ControlBar::onSortKeyDown(int& keyCode, int)
{
    // A key moves the selection without applying it; Enter applies it by leaving the list.
    sortArmed_ = false;
    if (keyCode != key::Return)
        return;
    keyCode = 0;
    try {
        form().SendKeys("{Tab}");
    } catch (const Error& e) {
        ShowHandlerError(e, extender(), "14 ");
    }
}

void ControlBar::onSortClick()
{
    try {
        // A pick with the mouse applies at once: leaving the list applies the order.
        if (sortArmed_)
            form().SendKeys("{Tab}");
    } catch (const Error& e) {
        sortArmed_ = true;
        ShowHandlerError(e, extender(), "14 ");
        return;
    }
    sortArmed_ = true;
}

void ControlBar::onSortLostFocus()
{
    try {
        const int selected = sortCombo_.ListIndex();
        if (sortIndex_ != selected) {
            // Set first: an order that fails is not tried again by leaving the list again.
            sortIndex_ = static_cast<std::int16_t>(selected);
            ApplyOrder(static_cast<std::int16_t>(selected + 1));
        }
    } catch (const Error& e) {
        sortArmed_ = false;
        if (!e.reported())
            ShowHandlerError(e, extender(), "16 ");
        return;
    }
    sortArmed_ = false;
}

} // namespace qvkm
