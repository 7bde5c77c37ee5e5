#pragma once
// Base of the widget models. A widget model holds the state a control relies on and behaves as
// a native widget does; events are raised synchronously through the handlers its owning control
// sets, so re-entry is as real as in a native toolkit. Tests and the Qt view drive a widget
// through the user* entry points, which raise the same events a person causes.
#include "quorvex/host/Font.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvkm {

class Control;

class Widget {
public:
    Widget(std::string name, int index = -1);
    virtual ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // "ListBox", "ComboBox", "TextBox" ...
    virtual const char* kind() const = 0;

    const std::string& name() const { return name_; }
    // Position in a control array, -1 for a widget outside any array.
    int index() const { return index_; }
    // "EditBtn(1)" or "V_List".
    std::string title() const;

    bool Visible() const { return visible_; }
    void setVisible(bool v);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool v);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void setLeft(int v);
    void setTop(int v);
    void setWidth(int v);
    void setHeight(int v);
    // Every geometry setter goes through Move, so a kind that constrains its size (a list box
    // of whole rows, a combo box as tall as its font) overrides it.
    virtual void Move(int left, int top, int width, int height);
    int TabIndex() const { return tabIndex_; }
    void setTabIndex(int v) { tabIndex_ = v; }
    bool TabStop() const { return tabStop_; }
    void setTabStop(bool v) { tabStop_ = v; }
    const std::string& Tag() const { return tag_; }
    void setTag(std::string v);
    std::int32_t ForeColor() const { return foreColor_; }
    void setForeColor(std::int32_t c);
    std::int32_t BackColor() const { return backColor_; }
    void setBackColor(std::int32_t c);
    const FontPtr& Font() const { return font_; }
    void setFont(FontPtr f); // by reference: the widget keeps the object given

    // Focus. A widget takes the focus when its kind can, it is visible and enabled, and its
    // owning control is visible and enabled on the form.
    virtual bool focusable() const { return false; }
    bool canReceiveFocus() const;
    bool hasFocus() const { return hasFocus_; }
    // SetFocus: error 5 when the widget cannot receive the focus.
    void SetFocus();

    Control* owner() const { return owner_; }
    void setOwner(Control* c) { owner_ = c; }

    // Event handlers, set by the owning control. A key handler consumes a key by setting the
    // code to 0.
    std::function<void()> onClick;
    std::function<void()> onDblClick;
    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;
    std::function<void(int& keyCode, int shift)> onKeyDown;
    std::function<void(int& keyCode, int shift)> onKeyUp;
    std::function<void(int& keyAscii)> onKeyPress;

    // What a person does. A disabled or hidden widget ignores them.
    // A click: focus moves to the widget first (when it can take it), then the kind's click.
    virtual void userClick();
    virtual void userDblClick();
    // A key that produces no text (arrows, F-keys, Delete) or Enter, Escape, Backspace:
    // KeyDown, the widget's own behaviour unless consumed, KeyPress for Enter/Escape/Backspace,
    // KeyUp.
    void userKey(int keyCode, int shift = 0);
    // Typing text: for each character KeyDown (letters, digits, blank), KeyPress, the kind's
    // handling of the character unless consumed, KeyUp.
    void userType(std::string_view text);

    // Observers (the view) are told after every change of state they may render.
    using Observer = std::function<void(Widget&)>;
    int addObserver(Observer o);
    void removeObserver(int token);

    // Called by the form when the focus moves.
    void notifyGotFocus();
    void notifyLostFocus();

    bool userInputAllowed() const;

protected:
    // The kind's own response to a key that KeyDown did not consume.
    virtual void defaultKeyDown(int keyCode, int shift);
    // The kind's own response to a character that KeyPress did not consume (code point).
    virtual void defaultKeyPress(int keyAscii);
    // The kind's own response to a click, after the Click focus step.
    virtual void defaultClick();
    void changed();

private:
    std::string name_;
    int index_;
    bool visible_ = true;
    bool enabled_ = true;
    int left_ = 0, top_ = 0, width_ = 1200, height_ = 375;
    int tabIndex_ = 0;
    bool tabStop_ = true;
    std::string tag_;
    std::int32_t foreColor_;
    std::int32_t backColor_;
    FontPtr font_;
    bool hasFocus_ = false;
    Control* owner_ = nullptr;
    std::vector<std::pair<int, Observer>> observers_;
    int nextObserver_ = 1;
};

} // namespace qvkm
