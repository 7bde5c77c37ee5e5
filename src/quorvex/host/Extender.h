#pragma once
// The container's view of one control: the properties the form gives every control (name,
// array index, tab index, visibility, geometry) and the way to the control itself. Controls
// link to each other through extenders and recognise each other by extender identity.
#include <memory>
#include <string>

namespace qvkm {

class Control;
class Form;

class Extender {
public:
    Extender(Form& form, std::unique_ptr<Control> control, std::string name, int index);
    ~Extender();
    Extender(const Extender&) = delete;
    Extender& operator=(const Extender&) = delete;

    const std::string& Name() const { return name_; }
    void setName(std::string n);
    // The position in a control array; error 343 for a control outside any array.
    int Index() const;
    bool isArrayMember() const { return index_ >= 0; }
    // A designer moves a control into (index >= 0) or out of (-1) a control array; the form
    // does not check that the (name, index) pair stays free.
    void setIndex(int index);
    int TabIndex() const { return tabIndex_; }
    void setTabIndex(int v);
    bool Visible() const { return visible_; }
    void setVisible(bool v);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool v);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const;
    int Height() const;
    void setLeft(int v) { left_ = v; }
    void setTop(int v) { top_ = v; }
    void setWidth(int v);
    void setHeight(int v);
    void Move(int left, int top, int width, int height);

    Form& Container() const { return form_; }
    Form& Parent() const { return form_; }
    // Gives the focus to the control's first widget (in its tab order) that can take it.
    // Error 5 when none can.
    void SetFocus();

    Control& object() const { return *control_; }

private:
    Form& form_;
    std::unique_ptr<Control> control_;
    std::string name_;
    int index_;
    int tabIndex_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    int left_ = 0, top_ = 0;
};

} // namespace qvkm
