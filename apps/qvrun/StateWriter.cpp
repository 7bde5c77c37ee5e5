/*
 * Writes widget, control and form state as transcript entries for the show and dump commands. dump
 * writes the form's heading, then showControl for each control. showControl writes the control's
 * heading, then showWidget for each widget. showWidget picks the widget's kind by dynamic_cast and
 * adds that kind's fields, writing list rows and combo entries as separate entries. Every widget
 * heading ends with the shared visible, enabled and focused flags.
 */
#include "qvrun/StateWriter.h"

#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/PictureBox.h"
#include "quorvex/host/ScrollBar.h"
#include "quorvex/host/TextBox.h"
#include "quorvex/forms/Transcript.h"

namespace qvkm::qvrun {

namespace {

// Booleans are written capitalised, as True and False.
std::string flag(bool v) { return v ? "True" : "False"; }

// The focus as the form knows it: after an unload no widget has it.
bool focused(const Widget& w)
{
    // A widget with no owner, or whose owner is not attached, counts as unfocused, and the form is
    // never asked.
    const Control* owner = w.owner();
    return owner && owner->attached() && owner->form().focusedWidget() == &w;
}

std::string flags(const Widget& w)
{
    return " visible=" + flag(w.Visible()) + " enabled=" + flag(w.Enabled()) + (focused(w) ? " focused" : "");
}

} // namespace

std::string StateWriter::widgetTitle(const Widget& w)
{
    // A detached widget gets its bare title; an attached one is prefixed with its control's title,
    // as in "Bar1.EditBtn(1)".
    const Control* owner = w.owner();
    if (!owner || !owner->attached())
        return w.title();
    return ControlTitle(owner->extender()) + "." + w.title();
}

void StateWriter::showWidget(Transcript& t, Widget& w)
{
    const std::string head = "show " + widgetTitle(w) + " " + w.kind();
    // The first cast that matches decides the fields, so the order of the branches matters. A kind
    // matched by none gets only the heading and flags.
    if (auto* list = dynamic_cast<ListBox*>(&w)) {
        t.add(head + " count=" + std::to_string(list->ListCount()) + " selected=" + std::to_string(list->ListIndex()) +
              " top=" + std::to_string(list->TopIndex()) + flags(w));
        // Rows are numbered from 0. A row is marked selected only when its index equals ListIndex,
        // so an index outside the rows marks none.
        for (int i = 0; i < list->ListCount(); ++i)
            t.add("row " + std::to_string(i) + " " + Transcript::quote(list->List(i)) +
                  (i == list->ListIndex() ? " selected" : ""));
    } else if (auto* combo = dynamic_cast<ComboBox*>(&w)) {
        t.add(head + " text=" + Transcript::quote(combo->Text()) + " count=" + std::to_string(combo->ListCount()) +
              " selected=" + std::to_string(combo->ListIndex()) + flags(w));
        for (int i = 0; i < combo->ListCount(); ++i)
            t.add("entry " + std::to_string(i) + " " + Transcript::quote(combo->List(i)) +
                  (i == combo->ListIndex() ? " selected" : ""));
    } else if (auto* box = dynamic_cast<TextBox*>(&w)) {
        t.add(head + " text=" + Transcript::quote(box->Text()) + " locked=" + flag(box->Locked()) + flags(w));
    } else if (auto* label = dynamic_cast<Label*>(&w)) {
        t.add(head + " caption=" + Transcript::quote(label->Caption()) + flags(w));
    } else if (auto* button = dynamic_cast<CommandButton*>(&w)) {
        t.add(head + " caption=" + Transcript::quote(button->Caption()) + flags(w));
    } else if (auto* check = dynamic_cast<CheckBox*>(&w)) {
        t.add(head + " caption=" + Transcript::quote(check->Caption()) + " value=" + std::to_string(check->Value()) +
              flags(w));
    } else if (auto* bar = dynamic_cast<ScrollBar*>(&w)) {
        t.add(head + " min=" + std::to_string(bar->Min()) + " max=" + std::to_string(bar->Max()) +
              " value=" + std::to_string(bar->Value()) + flags(w));
    } else if (auto* picture = dynamic_cast<PictureBox*>(&w)) {
        t.add(head + " picture=" + Transcript::quote(picture->Picture()) + flags(w));
    } else {
        t.add(head + flags(w));
    }
}

void StateWriter::showControl(Transcript& t, Extender& control)
{
    Control& c = control.object();
    // The control's visible and enabled come from its Extender, not from its widgets.
    t.add("control " + ControlTitle(control) + " " + c.kind() + " visible=" + flag(control.Visible()) +
          " enabled=" + flag(control.Enabled()) + " widgets=" + std::to_string(c.widgets().size()));
    for (Widget* w : c.widgets())
        showWidget(t, *w);
}

void StateWriter::dump(Transcript& t, Form& form)
{
    // A form with no focused widget writes focus=none, and an unloaded form gets an extra "
    // unloaded".
    const Widget* focused = form.focusedWidget();
    t.add("form caption=" + Transcript::quote(form.Caption()) + " controls=" + std::to_string(form.count()) +
          " focus=" + (focused ? widgetTitle(*focused) : std::string("none")) +
          (form.unloaded() ? " unloaded" : ""));
    for (int i = 0; i < form.count(); ++i)
        showControl(t, form.item(i));
}

} // namespace qvkm::qvrun
