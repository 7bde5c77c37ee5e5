/*
 * Checks a combo box inside a form whose handlers send keys back through the form, as a column
 * that opens its list on entry does. CodeColumn logs the combo's events to a shared log and uses
 * the combo's Tag as a flag. GotFocus sends Alt+Down only while Tag is empty, DropDown sets it and
 * LostFocus clears it, so the list opens at most once per visit. ColumnForm puts the column
 * between a text box and a button, loads and shows them, and each test compares the log in order.
 */
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PlainControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvkm {
namespace {

// A column-like control whose combo box opens its list on entry by sending Alt+Down, and
// whose Enter moves on with "{Tab}", as the code columns do.
class CodeColumn : public Control {
public:
    explicit CodeColumn(std::vector<std::string>& log) : Control("CodeColumn"), combo("SelectCodeCombo")
    {
        addWidget(combo);
        combo.setStyle(ComboBox::DropDownList);
        combo.setSorted(true);
        for (const char* s : {"Red", "Blue"})
            combo.AddItem(s);
        combo.onGotFocus = [this, &log] {
            log.push_back("GotFocus");
            if (combo.Tag().empty())
                form().SendKeys("%{Down}");
        };
        combo.onDropDown = [this, &log] {
            log.push_back("DropDown");
            combo.setTag("1");
        };
        combo.onClick = [this, &log] { log.push_back("Click " + combo.Text()); };
        combo.onKeyDown = [this, &log](int& code, int) {
            log.push_back("KeyDown " + std::to_string(code));
            if (code == key::Return)
                form().SendKeys("{Tab}");
        };
        combo.onLostFocus = [this, &log] {
            log.push_back(std::string("LostFocus") + (combo.DroppedDown() ? " open" : ""));
            combo.setTag("");
        };
    }
    ComboBox combo;
};

struct ColumnForm {
    HeadlessHost host;
    Form form;
    std::vector<std::string> log;
    // Points into the CodeColumn that the form owns after the move below, so it is valid while
    // form lives.
    CodeColumn* column;
    ColumnForm()
    {
        auto c = std::make_unique<CodeColumn>(log);
        column = c.get();
        form.add(makePlainControl("TextBox"), "txtName");
        form.add(std::move(c), "ColCode");
        form.add(makePlainControl("CommandButton"), "cmdOK");
        for (int i = 0; i < form.count(); ++i)
            form.loadControl(form.item(i), nullptr);
        form.show();
    }
};

TEST(ComboBoxOnForm, APickOnEntryOpensTheListOnceThenClicks)
{
    ColumnForm f;
    f.column->combo.userPick("Red");
    // The pick first moves the focus, and the Alt+Down sent then opens the list (logged as key
    // code 40); the pick finds it open, so no second DropDown comes before Click.
    EXPECT_EQ(f.log, (std::vector<std::string>{"GotFocus", "KeyDown 40", "DropDown", "Click Red"}));
    EXPECT_FALSE(f.column->combo.DroppedDown());
}

TEST(ComboBoxOnForm, TabInOpensTheListAndEnterMovesOnClosingIt)
{
    ColumnForm f;
    f.form.userKey(key::Tab);
    EXPECT_TRUE(f.column->combo.DroppedDown());
    f.form.userKey(key::Down);
    f.form.userKey(key::Return);
    // Down from no selection picks the first sorted entry, Blue; Return's sent Tab moves on, and
    // LostFocus shows no " open", so the list closed before it ran.
    EXPECT_EQ(f.log, (std::vector<std::string>{"GotFocus", "KeyDown 40", "DropDown", "KeyDown 40", "Click Blue",
                                               "KeyDown 13", "LostFocus"}));
    EXPECT_EQ(f.form.ActiveControl().Name(), "cmdOK");
    EXPECT_FALSE(f.column->combo.DroppedDown());
}

} // namespace
} // namespace qvkm
