// The designer's editing commands on a document: every change can be undone and redone (one
// step per command, a gesture is one step), several controls take one value or are arranged
// together, a Table's orders are declared and checked against its record source, and a saved
// document names its databases relative to its folder and its colours as text.
#include "DesignFixture.h"
#include "support/SqliteFixture.h"

#include "quorvex/controls/table/Table.h"
#include "quorvex/forms/FormLoader.h"
#include "quorvex/host/FormDocument.h"

#include <filesystem>
#include <fstream>
#include <functional>

using namespace qvkm;
using namespace qvkm::test;
using qvdesign::DesignDocument;

namespace {

// Runs f and returns the number of the Error it throws, or 0 when it returns normally, so an
// expected code of 0 reads as "accepted"; exceptions of other types are not caught here.
int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

// Each test starts from a fresh contacts.db with Contacts and Cities tables, and a document
// holding five controls placed in this order: ControlBar1, Table1 linked to it over Contacts,
// ColumnEdit1, ColumnEdit2 and Label1.
class EditingCommands : public DesignFixture {
protected:
    EditingCommands()
    {
        // The database is given by its full path inside the scratch folder, so a document saved in
        // that folder stores it as plain "contacts.db".
        db = dir.file("contacts.db");
        execSql(db, "CREATE TABLE Contacts (Id INTEGER, Name VARCHAR(30), City VARCHAR(30), DEL VARCHAR(1));"
                    "CREATE TABLE Cities (City VARCHAR(30), DEL VARCHAR(1));");
        // The placing order is the starting container order, which the titles() checks after
        // bringToFront and sendToBack depend on.
        doc.place("ControlBar", 120, 120);
        auto table = doc.sheet(doc.place("Table", 1500, 120, 6000, 2400));
        table.setText("ControlBar", "ControlBar1");
        table.setText("DatabaseName", db);
        table.setText("RecordSource", "Contacts");
        doc.place("ColumnEdit", 1500, 3000, 2400, 360);
        doc.place("ColumnEdit", 1500, 3600, 1200, 360);
        doc.place("Label", 120, 4300);
    }
    // Looks the control up by name each time, because an undo makes the form again and a lookup
    // after it reaches the controls of the new form.
    Extender& control(const std::string& name) const { return *doc.form().find(name); }
    // Tests compare these JSON strings to tell whether a command, its undo or its redo changed the
    // document.
    std::string json() const { return FormDocument::toJson(doc.spec()); }

    ScratchDir dir;
    std::string db;
};

// A command with the label SCOPED_TRACE shows when that command's checks fail.
struct CommandCase {
    const char* name;
    std::function<void(DesignDocument&, Form&)> command;
};

// Commands are given the form at the time they run, so they find their controls by name instead of
// keeping references.
Extender& named(Form& f, const char* name) { return *f.find(name); }
// The two ColumnEdits are the selection used by the commands that act on several controls.
std::vector<Extender*> pair(Form& f) { return {&named(f, "ColumnEdit1"), &named(f, "ColumnEdit2")}; }

// Every entry must change the spec of the fixture's starting document; for example, align right
// makes ColumnEdit2 (right edge 1500+1200=2700) share ColumnEdit1's right edge 1500+2400=3900, so
// its Left becomes 2700.
const std::vector<CommandCase> kCommands = {
    {"place", [](DesignDocument& d, Form&) { d.place("ColumnAutoID", 4800, 3000); }},
    {"remove", [](DesignDocument& d, Form& f) { d.remove(named(f, "Label1")); }},
    {"move", [](DesignDocument& d, Form& f) { d.move(named(f, "Label1"), 240, 4800); }},
    {"resize", [](DesignDocument& d, Form& f) { d.resize(named(f, "Label1"), 2400, 480); }},
    {"rename", [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), "Contacts"); }},
    {"index", [](DesignDocument& d, Form& f) { d.setIndex(named(f, "Label1"), 3); }},
    {"tab order", [](DesignDocument& d, Form& f) { d.setTabIndex(named(f, "Label1"), 0); }},
    {"paste",
     [](DesignDocument& d, Form& f) {
         // The copy itself is not checked as a change; the paste that adds the copies is one
         // undoable step.
         d.copy(pair(f));
         d.paste();
     }},
    {"caption", [](DesignDocument& d, Form&) { d.setCaption("Contacts"); }},
    {"property", [](DesignDocument& d, Form& f) { d.sheet(named(f, "ColumnEdit1")).setText("DataField", "Name"); }},
    {"value for all", [](DesignDocument& d, Form& f) { d.setForAll(pair(f), "DataTable", "Table1"); }},
    {"align left", [](DesignDocument& d, Form& f) { d.align({&named(f, "Table1"), &named(f, "Label1")}, DesignDocument::Edge::Left); }},
    {"align top", [](DesignDocument& d, Form& f) { d.align({&named(f, "Table1"), &named(f, "Label1")}, DesignDocument::Edge::Top); }},
    {"align right", [](DesignDocument& d, Form& f) { d.align(pair(f), DesignDocument::Edge::Right); }},
    {"align bottom", [](DesignDocument& d, Form& f) { d.align({&named(f, "Table1"), &named(f, "Label1")}, DesignDocument::Edge::Bottom); }},
    {"same width", [](DesignDocument& d, Form& f) { d.sameSize(pair(f), true, false); }},
    {"same height", [](DesignDocument& d, Form& f) { d.sameSize({&named(f, "Table1"), &named(f, "Label1")}, false, true); }},
    {"bring to front", [](DesignDocument& d, Form& f) { d.bringToFront({&named(f, "ControlBar1")}); }},
    {"send to back", [](DesignDocument& d, Form& f) { d.sendToBack({&named(f, "Label1")}); }},
    {"orders", [](DesignDocument& d, Form& f) { d.setOrders(named(f, "Table1"), {{"By name", "[Name]"}}); }},
    {"gesture of moves",
     [](DesignDocument& d, Form& f) {
         // The three moves take Label1 to Left 240, 360 and 480, and inside the gesture they count
         // as a single step, so one undo returns it to 120.
         d.beginGesture();
         for (int step = 1; step <= 3; ++step)
             d.move(named(f, "Label1"), 120 + step * 120, 4300);
         d.endGesture();
     }},
};

// All cases run on the same document, and each one ends undone, so every command starts from the
// state the fixture built.
TEST_F(EditingCommands, EveryCommandIsOneStepOfUndoAndRedo)
{
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(c.name);
        DesignDocument& x = doc;
        const std::string before = FormDocument::toJson(x.spec());
        const bool couldUndo = x.canUndo();
        c.command(x, x.form());
        const std::string after = FormDocument::toJson(x.spec());
        // An ASSERT here leaves the whole test, so the cases after a failing one are not run.
        ASSERT_NE(after, before) << "the command changed nothing";
        ASSERT_TRUE(x.canUndo());
        EXPECT_FALSE(x.canRedo());
        x.undo();
        EXPECT_EQ(FormDocument::toJson(x.spec()), before);
        EXPECT_TRUE(x.canRedo());
        x.redo();
        EXPECT_EQ(FormDocument::toJson(x.spec()), after);
        EXPECT_FALSE(x.canRedo());
        x.undo(); // back to the common start for the next case
        EXPECT_EQ(FormDocument::toJson(x.spec()), before);
        // Undo and redo leave the history as deep as it was: the step is neither kept nor taken
        // along with an earlier one.
        EXPECT_EQ(x.canUndo(), couldUndo);
    }
}

TEST_F(EditingCommands, UndoMakesTheFormAgainAndANewChangeDropsTheRedoSteps)
{
    int replaced = 0;
    // Counts each time the document replaces its form; an undo makes the form again rather than
    // moving the old control back.
    doc.onFormReplacing = [&] { ++replaced; };
    doc.move(control("Label1"), 240, 4800);
    doc.undo();
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(control("Label1").Left(), 120); // a control of the form made again
    EXPECT_TRUE(doc.canRedo());
    // A new command after an undo empties the redo steps.
    doc.move(control("Label1"), 360, 4800);
    EXPECT_FALSE(doc.canRedo());
    // The form made again is designed as before: it does not run.
    auto& table = dynamic_cast<Table&>(control("Table1").object());
    EXPECT_FALSE(table.RefreshDone());
    // A failed command is no step.
    EXPECT_EQ(errorOf([&] { doc.rename(control("Label1"), "Table1"); }), err::InvalidPropertyValue);
    // Because the failed rename pushed nothing, this undo reverses the move to 360 and brings
    // Label1 back to 120.
    doc.undo();
    EXPECT_EQ(control("Label1").Left(), 120);
}

TEST_F(EditingCommands, OneValueGoesToEverySelectedControlThatHasIt)
{
    std::vector<Extender*> all = {&control("ColumnEdit1"), &control("ColumnEdit2"), &control("Label1")};
    doc.setForAll(all, "DataTable", "Table1"); // the Label has no DataTable: left alone
    EXPECT_EQ(doc.sheet(control("ColumnEdit1")).text("DataTable"), "Table1");
    EXPECT_EQ(doc.sheet(control("ColumnEdit2")).text("DataTable"), "Table1");
    // Top belongs to every control, so all three are moved to 3720.
    doc.setForAll(all, "Top", "3720");
    for (Extender* e : all)
        EXPECT_EQ(e->Top(), 3720);
    // A property the selection cannot take and a value that is no colour fail with different
    // numbers.
    EXPECT_EQ(errorOf([&] { doc.setForAll(all, "RecordSource", "x"); }), err::InvalidProcedureCall);
    EXPECT_EQ(errorOf([&] { doc.setForAll(all, "BackColor", "blue"); }), err::InvalidPropertyValue);
    // Arranged after the first control.
    doc.align({&control("Table1"), &control("ColumnEdit2")}, DesignDocument::Edge::Right);
    // Table1's right edge is 1500+6000=7500, so ColumnEdit2, 1200 wide, ends at Left 6300.
    EXPECT_EQ(control("ColumnEdit2").Left() + control("ColumnEdit2").Width(),
              control("Table1").Left() + control("Table1").Width());
    // The first control gives the size: ColumnEdit2 becomes 2400 wide.
    doc.sameSize({&control("ColumnEdit1"), &control("ColumnEdit2")}, true, true);
    EXPECT_EQ(control("ColumnEdit2").Width(), control("ColumnEdit1").Width());
    // The chosen controls move to the end of the container order, in their own order; sendToBack
    // below puts Label1 first.
    doc.bringToFront({&control("ControlBar1"), &control("Table1")});
    EXPECT_EQ(titles(), (std::vector<std::string>{"ColumnEdit1", "ColumnEdit2", "Label1", "ControlBar1", "Table1"}));
    doc.sendToBack({&control("Label1")});
    EXPECT_EQ(titles().front(), "Label1");
}

struct OrderCase {
    const char* what;
    OrderList orders;
    // A non-zero value is the error number setOrders must throw.
    int error; // 0: accepted
};

TEST_F(EditingCommands, OrdersAreCheckedAgainstTheRecordSourceAndSaved)
{
    const std::vector<OrderCase> cases = {
        {"names and directions", {{"By name", "[Name]"}, {"By city", "City DESC, [name] asc"}}, 0},
        {"no orders", {}, 0},
        {"unknown field", {{"By town", "[Town]"}}, err::InvalidPropertyValue},
        {"an expression", {{"Odd", "length(Name)"}}, err::InvalidPropertyValue},
        {"empty criterion", {{"By name", " "}}, err::InvalidPropertyValue},
        {"empty part", {{"By name", "[Name],"}}, err::InvalidPropertyValue},
        {"no mnemonic", {{"", "[Name]"}}, err::InvalidPropertyValue},
        {"same mnemonic twice", {{"By name", "[Name]"}, {"by NAME", "[City]"}}, err::InvalidPropertyValue},
    };
    Extender& table = control("Table1");
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from one kept order, so a refused list can be seen to leave the earlier
        // orders in place instead of clearing them.
        doc.setOrders(table, {{"Kept", "[Id]"}});
        EXPECT_EQ(errorOf([&] { doc.setOrders(table, c.orders); }), c.error);
        const OrderList kept = {{"Kept", "[Id]"}};
        EXPECT_EQ(doc.orders("Table1"), c.error ? kept : c.orders);
    }
    // Without a database or record source the orders cannot be checked: said, nothing kept.
    doc.sheet(control("Table1")).setText("RecordSource", "");
    EXPECT_EQ(errorOf([&] { doc.setOrders(table, {{"By name", "[Name]"}}); }), err::InvalidPropertyValue);
    // The record source is restored so the orders below can be checked and saved.
    doc.sheet(control("Table1")).setText("RecordSource", "Contacts");

    doc.setOrders(table, {{"By name", "[Name]"}, {"By city", "[City], [Name]"}});
    const std::string path = dir.file("contacts.json");
    doc.saveAs(path);
    const FormSpec spec = FormLoader::load(path, factory);
    ASSERT_EQ(spec.orders.size(), 1u);
    // Orders are saved under the name of their Table, once per Table.
    EXPECT_EQ(spec.orders[0].first, "Table1");
    EXPECT_EQ(spec.orders[0].second, (OrderList{{"By name", "[Name]"}, {"By city", "[City], [Name]"}}));
    // A Table renamed takes its orders along.
    doc.rename(table, "People");
    EXPECT_EQ(doc.orders("People").size(), 2u);
}

TEST_F(EditingCommands, DatabaseNamesBelowTheFolderAreSavedRelativeAndResolvedAtLoad)
{
    const std::string sub = dir.file("data");
    std::filesystem::create_directory(sub);
    const std::string inSub = sub + "/cities.db";
    execSql(inSub, "CREATE TABLE Cities (City VARCHAR(30));");
    ScratchDir elsewhere;
    const std::string outside = elsewhere.file("other.db");
    struct Case {
        std::string given, stored;
    } cases[] = {{db, "contacts.db"}, {inSub, "data/cities.db"}, {outside, outside}, {"rel/x.db", "rel/x.db"}};
    const std::string path = dir.file("form.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        doc.sheet(control("Table1")).setText("DatabaseName", c.given);
        doc.saveAs(path);
        const FormSpec written = FormDocument::load(path);
        EXPECT_EQ(written.controls[1].properties.ReadProperty("DatabaseName").toString(), c.stored);
        // The run time and the designer both read it as the file it names.
        const FormSpec run = FormLoader::load(path, factory);
        const std::string resolved = run.controls[1].properties.ReadProperty("DatabaseName").toString();
        // Reopening in the designer must give the same absolute name the run-time loader resolves,
        // and the same spec as the open document.
        auto reopened = DesignDocument::open(path, factory);
        auto& t = dynamic_cast<Table&>(reopened->form().find("Table1")->object());
        EXPECT_EQ(t.DatabaseName(), resolved);
        EXPECT_TRUE(std::filesystem::path(t.DatabaseName()).is_absolute());
        EXPECT_EQ(FormDocument::toJson(reopened->spec()), FormDocument::toJson(doc.spec()));
    }
    // The whole folder moved: the form still finds its database.
    const std::string moved = elsewhere.file("moved");
    doc.sheet(control("Table1")).setText("DatabaseName", db);
    doc.saveAs(path);
    // Only the form and its database are copied to a new folder; the relative name is resolved
    // against the new file's folder, giving moved/contacts.db.
    std::filesystem::create_directory(moved);
    std::filesystem::copy_file(path, moved + "/form.json");
    std::filesystem::copy_file(db, moved + "/contacts.db");
    const FormSpec run = FormLoader::load(moved + "/form.json", factory);
    EXPECT_EQ(run.controls[1].properties.ReadProperty("DatabaseName").toString(), moved + "/contacts.db");
}

TEST_F(EditingCommands, ColoursAreSavedAsTextAndOldNumbersStillRead)
{
    auto sheet = doc.sheet(control("ColumnEdit1"));
    sheet.setText("BackColor", "&H80000005&");
    sheet.setText("ForeColor", "&H000000FF&");
    const std::string path = dir.file("colours.json");
    doc.saveAs(path);
    const FormSpec written = FormDocument::load(path);
    // Controls are written in container order, so entry 2 is ColumnEdit1.
    const PropertyBag& bag = written.controls[2].properties;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"ForeColor\": \"&H000000FF&\""), std::string::npos) << text;
    EXPECT_EQ(bag.ReadProperty("ForeColor").toString(), "&H000000FF&");
    auto reopened = DesignDocument::open(path, factory);
    EXPECT_EQ(reopened->sheet(*reopened->form().find("ColumnEdit1")).text("ForeColor"), "&H000000FF&");

    // A document of the older form, with the colour as a number, and a text that is no colour.
    std::string old = text;
    // The quoted colour text is 13 characters, its quotes included; it is swapped for the number
    // 255, which must read back as the same colour text.
    old.replace(old.find("\"&H000000FF&\""), 13, "255");
    std::ofstream(path, std::ios::trunc) << old;
    auto older = DesignDocument::open(path, factory);
    EXPECT_EQ(older->sheet(*older->form().find("ColumnEdit1")).text("ForeColor"), "&H000000FF&");
    // The number gives way to a text that parses as no colour.
    old.replace(old.find("255"), 3, "\"&Hblue&\"");
    std::ofstream(path, std::ios::trunc) << old;
    // The colours are restored leniently: a text that is no colour leaves the default.
    auto bad = DesignDocument::open(path, factory);
    // ColumnEdit2's ForeColor was never set, so it shows the default the unreadable value falls
    // back to.
    EXPECT_EQ(bad->sheet(*bad->form().find("ColumnEdit1")).text("ForeColor"),
              doc.sheet(control("ColumnEdit2")).text("ForeColor"));
}

} // namespace
