// Form::remove: a control taken off the form ends (Terminate), gives up the focus and goes,
// leaving the others in their order.
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

using namespace qvkm;

namespace {

// A button that writes its life cycle and focus events to a shared log, and notes when it is
// destroyed.
class LoggedButton : public PlainControl<CommandButton> {
public:
    LoggedButton(std::vector<std::string>& log, std::string name)
        : PlainControl("CommandButton"), log_(log), name_(std::move(name))
    {
        widget().onLostFocus = [this] { log_.push_back(name_ + ".LostFocus"); };
    }
    ~LoggedButton() override { log_.push_back(name_ + ".destroyed"); }
    void Terminate() override { log_.push_back(name_ + ".Terminate"); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class FormRemove : public ::testing::Test {
protected:
    Extender& button(const std::string& name)
    {
        Extender& e = form.add(std::make_unique<LoggedButton>(log, name), name);
        form.loadControl(e, nullptr);
        return e;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (int i = 0; i < form.count(); ++i)
            n.push_back(form.item(i).Name());
        return n;
    }

    HeadlessHost host;
    std::vector<std::string> log;
    Form form;
};

TEST_F(FormRemove, TerminatesDropsTheFocusThenDestroysAndKeepsTheOthersInOrder)
{
    button("A");
    Extender& b = button("B");
    button("C");
    form.show();
    b.SetFocus();
    log.clear();

    form.remove(b);
    EXPECT_EQ(log, (std::vector<std::string>{"B.Terminate", "B.LostFocus", "B.destroyed"}));
    EXPECT_EQ(form.focusedWidget(), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(form.find("B"), nullptr);

    // The focus moves on normally among the rest.
    form.focusNext();
    EXPECT_EQ(form.ActiveControl().Name(), "A");
}

TEST_F(FormRemove, AControlWithoutTheFocusLeavesTheFocusAlone)
{
    Extender& a = button("A");
    Extender& b = button("B");
    form.show(); // A has the focus
    log.clear();
    form.remove(b);
    EXPECT_EQ(log, (std::vector<std::string>{"B.Terminate", "B.destroyed"}));
    EXPECT_EQ(&form.ActiveControl(), &a);
}

TEST_F(FormRemove, RefusesAControlOfAnotherForm)
{
    Form other;
    Extender& stranger = other.add(std::make_unique<PlainControl<CommandButton>>("CommandButton"), "X");
    button("A");
    try {
        form.remove(stranger);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(other.count(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
}

} // namespace
