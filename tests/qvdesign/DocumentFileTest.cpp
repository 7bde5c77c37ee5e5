// Documents the designer writes are the ones the run time reads: a designed form saved, loaded
// by qvrun's loader and run opens its database; a document opened and saved again keeps what
// it declared, its orders following their Table.
#include "DesignFixture.h"
#include "support/SqliteFixture.h"

#include "quorvex/engine/Recordset.h"
#include "quorvex/forms/FormLoader.h"
#include "qvrun/HeadlessRun.h"
#include "quorvex/forms/Transcript.h"
#include "quorvex/controls/table/Table.h"

#include <filesystem>
#include <fstream>

using namespace qvkm;
using namespace qvkm::test;
using qvdesign::DesignDocument;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

Table* tableOf(Form& form, const std::string& name)
{
    Extender* e = form.find(name);
    return e ? dynamic_cast<Table*>(&e->object()) : nullptr;
}

class DocumentFile : public DesignFixture {
protected:
    DocumentFile()
    {
        db = dir.file("clients.db");
        execSql(db, "CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(20), DEL VARCHAR(1));"
                    "INSERT INTO Clients (Name) VALUES ('Ann'), ('Bob');");
    }

    // ControlBar1, Table1 over clients.db (named relative to the document), a browsed
    // ColumnEdit1 and a Label1, as a developer sets them up.
    void designClientsForm()
    {
        doc.setCaption("Clients");
        doc.place("ControlBar", 120, 120);
        auto table = doc.sheet(doc.place("Table", 1500, 120, 6000, 3000));
        table.setText("ControlBar", "ControlBar1");
        table.setText("DatabaseName", "clients.db");
        table.setText("RecordSource", "Clients");
        auto column = doc.sheet(doc.place("ColumnEdit", 1500, 3300, 3000, 360));
        column.setText("DataTable", "Table1");
        column.setText("DataField", "Name");
        column.setText("Browsed", "True");
        column.setText("BrowseColWidth", "8");
        doc.place("Label", 120, 4300);
    }

    ScratchDir dir;
    std::string db;
};

TEST_F(DocumentFile, ASavedFormLoadsInTheRunTimeAndOpensItsDatabase)
{
    designClientsForm();
    const std::string path = dir.file("clients.json");
    doc.saveAs(path);
    EXPECT_EQ(doc.path(), path);
    EXPECT_FALSE(doc.dirty());
    EXPECT_EQ(doc.folder(), dir.file("").substr(0, dir.file("").size() - 1));

    // The name stays relative in the file; the run time resolves it against the file's folder.
    const FormSpec written = FormDocument::load(path);
    EXPECT_EQ(written.caption, "Clients");
    ASSERT_EQ(written.controls.size(), 4u);
    EXPECT_EQ(written.controls[1].properties.ReadProperty("DatabaseName").toString(), "clients.db");
    EXPECT_EQ(written.controls[1].left, 1500);
    EXPECT_EQ(written.controls[2].tabIndex, 2);

    const FormSpec spec = FormLoader::load(path, factory);
    Transcript transcript;
    {
        qvrun::HeadlessRun run(transcript);
        run.load(spec, path, factory);
        run.start();
        ASSERT_TRUE(run.tablesOpened());
        EXPECT_TRUE(run.host().messageBoxes().empty());
        Table* table = tableOf(run.form(), "Table1");
        ASSERT_NE(table, nullptr);
        ASSERT_NE(table->Recordset(), nullptr);
        EXPECT_EQ(table->Recordset()->RecordCount(), 2);
        EXPECT_NE(table->V_List().List(0).find("Ann"), std::string::npos) << table->V_List().List(0);
        EXPECT_EQ(table->LinkedControlBar(), run.form().find("ControlBar1"));
    }
}

TEST_F(DocumentFile, AFileNamedRelativelyIsKeptAbsolute)
{
    // The designer works in the document's folder afterwards, where the name given relative to
    // the starting folder would name another file.
    designClientsForm();
    doc.saveAs(dir.file("clients.json"));
    const auto start = std::filesystem::current_path();
    std::filesystem::current_path(dir.file(""));
    doc.saveAs("again.json");
    auto reopened = DesignDocument::open("./clients.json", factory);
    std::filesystem::current_path(start);
    EXPECT_EQ(doc.path(), dir.file("again.json"));
    EXPECT_EQ(reopened->path(), dir.file("clients.json"));
    EXPECT_EQ(reopened->folder() + "/", dir.file(""));
}

TEST_F(DocumentFile, ReopenedItIsTheSameDocumentAndClean)
{
    designClientsForm();
    Extender& label = doc.form().item(3);
    doc.rename(label, "Hint");
    doc.setIndex(label, 4);
    doc.setTabIndex(label, 0);
    const std::string path = dir.file("clients.json");
    doc.saveAs(path);

    auto reopened = DesignDocument::open(path, factory);
    EXPECT_FALSE(reopened->dirty());
    EXPECT_EQ(reopened->path(), path);
    EXPECT_EQ(FormDocument::toJson(reopened->spec()), FormDocument::toJson(doc.spec()));
    EXPECT_EQ(titles(reopened->form()), (std::vector<std::string>{"ControlBar1", "Table1", "ColumnEdit1", "Hint(4)"}));
    // At design time again: the Table shows its design rows and nothing took the focus.
    Table* table = tableOf(reopened->form(), "Table1");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->V_List().List(0).substr(0, 10), "String  1 ");
    EXPECT_EQ(table->Recordset(), nullptr);
    EXPECT_EQ(reopened->form().focusedWidget(), nullptr);

    // Its controls still report their changes to it.
    watch(*reopened);
    resetNotices();
    table->setEnableAdd(false);
    EXPECT_TRUE(reopened->dirty());
    EXPECT_EQ(changes, 1);
    reopened->save();
    EXPECT_FALSE(reopened->dirty());
    EXPECT_FALSE(FormDocument::load(path).controls[1].properties.ReadProperty("EnableAdd", true).toBool());
}

TEST_F(DocumentFile, DeclaredOrdersAreKeptFollowARenamedTableAndGoWithIt)
{
    const std::string path = dir.file("ordered.json");
    writeText(path, R"J({
  "format": "qvkm-form", "version": 1, "caption": "Ordered", "width": 9000, "height": 5000,
  "controls": [
    { "kind": "ControlBar", "name": "Bar1", "tabIndex": 1, "left": 120, "top": 120 },
    { "kind": "Table", "name": "Table1", "tabIndex": 0, "left": 1500, "top": 120, "width": 6000, "height": 3000,
      "properties": { "ControlBar": "Bar1", "DatabaseName": "clients.db", "RecordSource": "Clients" } }
  ],
  "orders": { "Table1": [ ["By name", "[Name]"], ["By id", "[ID] DESC"] ] }
})J");
    auto d = DesignDocument::open(path, factory);
    EXPECT_EQ(d->form().Caption(), "Ordered");
    EXPECT_EQ(d->form().item(0).TabIndex(), 1); // as declared
    d->rename(d->form().item(1), "Clients");
    const std::string renamed = dir.file("renamed.json");
    d->saveAs(renamed);

    const FormSpec spec = FormLoader::load(renamed, factory);
    ASSERT_EQ(spec.orders.size(), 1u);
    EXPECT_EQ(spec.orders[0].first, "Clients");
    EXPECT_EQ(spec.orders[0].second, (OrderList{{"By name", "[Name]"}, {"By id", "[ID] DESC"}}));
    {
        Transcript transcript;
        qvrun::HeadlessRun run(transcript);
        run.load(spec, renamed, factory);
        run.start();
        Table* table = tableOf(run.form(), "Clients");
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(table->RefreshDone());
        ASSERT_EQ(table->Orders().size(), 3u); // after the Table's own unsorted entry
        EXPECT_EQ(table->Orders()[1], (Table::Order{"By name", "[Name]"}));
        EXPECT_EQ(table->OrderIndex(), 1);
    }

    // Without its Table the orders go too, so the document still loads for a run.
    d->remove(d->form().item(1));
    d->save();
    EXPECT_TRUE(FormLoader::load(renamed, factory).orders.empty());
}

TEST_F(DocumentFile, AFaultyDocumentIsRefusedNamingTheFile)
{
    const std::string path = dir.file("bad.json");
    writeText(path, R"J({ "format": "qvkm-form", "version": 1, "controls": [ { "kind": "Tabel", "name": "T" } ] })J");
    try {
        DesignDocument::open(path, factory);
        ADD_FAILURE();
    } catch (const DocumentError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": controls[0]: unknown control kind 'Tabel'");
    }
    EXPECT_THROW(DesignDocument::open(dir.file("missing.json"), factory), DocumentError);

    // A value a control refuses names the control too.
    writeText(path, R"J({ "format": "qvkm-form", "version": 1, "controls": [
        { "kind": "ColumnEdit", "name": "Col", "index": 2, "properties": { "BrowseColWidth": "wide" } } ] })J");
    try {
        DesignDocument::open(path, factory);
        ADD_FAILURE();
    } catch (const DocumentError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": controls[0] (Col(2)): its properties were refused: error 13: Type mismatch");
    }
}

} // namespace

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The property list takes any text for a Table's Connect; what the document keeps never holds
// a password nor a fragment of one, and a Connect the form would be refused is refused here.
TEST_F(DocumentFile, ASavedDocumentHoldsNoPasswordAndTheConnectPolicyHolds)
{
    doc.place("ControlBar", 120, 120);
    auto table = doc.sheet(doc.place("Table", 1500, 120, 6000, 3000));
    table.setText("Connect", "ODBC;DSN=qv_nothing_here;UID=clerk;PWD={a}}b;TAIL-OF-SECRET};");
    const std::string path = dir.file("server.json");
    doc.saveAs(path);
    const std::string saved = fileText(path);
    EXPECT_NE(saved.find("ODBC;DSN=qv_nothing_here;UID=clerk;"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("TAIL-OF-SECRET"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("a}b"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("PWD"), std::string::npos) << saved;

    for (const char* bad : {"ODBC;DSN=qv_nothing_here;Debug=1;", "ODBC;DRIVER=/tmp/evil.so;",
                            "ODBC;X= {a;DRIVER=/tmp/evil.so;};"}) {
        try {
            table.setText("Connect", bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), err::InvalidArgument) << bad;
        }
        EXPECT_EQ(table.text("Connect"), "ODBC;DSN=qv_nothing_here;UID=clerk;PWD={a}}b;TAIL-OF-SECRET};");
    }
}
