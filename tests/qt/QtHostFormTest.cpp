// A form run entirely on the Qt host: its start timer is a Qt timer, and the question the
// command bar asks before erasing appears as a real box that the test answers through the hook.
#include "QtFormFixture.h"

#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/qt/MessageDialog.h"
#include "quorvex/qt/QtHost.h"

#include <QAbstractButton>

namespace qvkm::test {
namespace {

TEST(QtHostForm, EraseAsksInABoxAndTheAnswerReachesTheDatabase)
{
    ScratchDir dir;
    makeItemsDatabase(dir.file("items.db"));
    qt::QtHost host;
    const ControlFactory factory = makeControlFactory();
    const FormSpec spec = FormLoader::parse(kFormJson, "items.json", dir.file(""), factory);
    std::unique_ptr<Form> form = FormLoader::build(spec, "items.json", factory);
    {
        qt::FormWindow window(*form);
        window.show();
        window.view().run([&] { form->show(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return tablesOpened(*form); }));

        auto& bar = dynamic_cast<ControlBar&>(form->find("Bar1")->object());
        std::vector<std::string> questions;
        host.onDialogShown = [&](QDialog& d) {
            auto* box = qobject_cast<qt::MessageDialog*>(&d);
            ASSERT_NE(box, nullptr);
            questions.push_back(box->text().toStdString());
            QTest::mouseClick(box->button(mb::Yes), Qt::LeftButton);
        };
        QTest::mouseClick(window.view().qtWidgetOf(bar.DeleteBtn(ControlBar::BtnDelete)), Qt::LeftButton);
        EXPECT_EQ(queryText(dir.file("items.db"), "SELECT DEL FROM Items WHERE ItemId = 9"), "*");
        QTest::mouseClick(window.view().qtWidgetOf(bar.DeleteBtn(ControlBar::BtnErase)), Qt::LeftButton);
        EXPECT_EQ(questions.size(), 1u);
        EXPECT_EQ(queryText(dir.file("items.db"), "SELECT COUNT(*) FROM Items"), "8");
    }
    form.reset(); // before the host: its timers tell the host they go away
}

} // namespace
} // namespace qvkm::test
