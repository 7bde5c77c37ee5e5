// What a screen reader is told of every widget of a form: a name (the caption, else the
// control's name), a description naming the control it belongs to, and the role of its kind,
// read through Qt's accessibility interfaces as assistive technology reads them.
#include "QtFormFixture.h"

#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/host/PlainControls.h"
#include "quorvex/host/TextBox.h"

#include <QAccessible>

#include <map>
#include <string>

namespace qvkm::test {
namespace {

QAccessible::Role roleOfKind(const std::string& kind)
{
    static const std::map<std::string, QAccessible::Role> roles = {
        {"TextBox", QAccessible::EditableText}, {"ComboBox", QAccessible::ComboBox},
        {"ListBox", QAccessible::List},         {"Label", QAccessible::StaticText},
        {"CommandButton", QAccessible::Button}, {"CheckBox", QAccessible::CheckBox},
        {"ScrollBar", QAccessible::ScrollBar},  {"PictureBox", QAccessible::Pane},
    };
    return roles.at(kind);
}

TEST_F(QtFormTest, EveryWidgetTellsItsNameItsControlAndItsRole)
{
    int checked = 0;
    for (int i = 0; i < form->count(); ++i) {
        const Extender& e = form->item(i);
        for (Widget* w : e.object().widgets()) {
            QWidget* q = qtOf(*w);
            ASSERT_NE(q, nullptr) << w->title();
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(q);
            ASSERT_NE(a, nullptr) << w->title();
            const std::string where = e.Name() + " " + w->title();
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << where;
            EXPECT_TRUE(a->text(QAccessible::Description).startsWith(QString::fromStdString(e.Name()))) << where;
            EXPECT_EQ(a->role(), roleOfKind(w->kind())) << where;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);

    // A caption is the name, its control the description; a widget without one is named after
    // its control.
    const auto info = [this](const Widget& w, QAccessible::Text t) {
        return QAccessible::queryAccessibleInterface(qtOf(w))->text(t).toStdString();
    };
    auto& bar = control<ControlBar>("Bar1");
    EXPECT_EQ(info(bar.EditBtn(ControlBar::BtnSave), QAccessible::Name), "Save");
    EXPECT_EQ(info(bar.EditBtn(ControlBar::BtnSave), QAccessible::Description), "Bar1 EditBtn(2)");
    EXPECT_EQ(info(control<PlainControl<TextBox>>("Txt").widget(), QAccessible::Name), "Txt");
    EXPECT_EQ(info(control<PlainControl<Label>>("Lbl").widget(), QAccessible::Name), "Notes:");
    EXPECT_EQ(info(*control<Table>("T1").widget("V_List"), QAccessible::Name), "T1 V_List");
}

} // namespace
} // namespace qvkm::test
