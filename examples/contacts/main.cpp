// The contacts form made in C++ (the third way of docs/getting-started.md): the same form as
// contacts.json, placed in code, with the form's own rule that a contact needs a name.
//   contacts FOLDER                       the form in a window over FOLDER/contacts.db
//   contacts --headless FOLDER            adds a contact as a person would and checks the database
//   contacts --screenshot FILE.png FOLDER renders the form to a picture
// Make the folder first with examples/contacts/make-db.sh FOLDER.
#include <quorvex/Quorvex.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* kNeedsName = "A contact needs a name.";

quorvex::FormHandle& makeForm(quorvex::Application& app, const std::string& folder)
{
    quorvex::FormHandle& f = app.create("Contacts", 7800, 4500);
    // Positions and sizes are in twips (1440 to the inch), as in a form document.
    f.add("ControlBar", "Bar1", {120, 120, 1200, 3975}, {{"CloseVisible", true}});
    f.add("Table", "TContacts", {1500, 120, 6100, 3000},
          {{"ControlBar", "Bar1"}, {"DatabaseName", folder + "/contacts.db"}, {"RecordSource", "Contacts"}});
    f.add("ColumnAutoID", "ColId", {1500, 3240, 900, 300},
          {{"DataTable", "TContacts"}, {"DataField", "Id"}, {"Browsed", true}, {"BrowseColWidth", 4}});
    f.add("ColumnEdit", "ColName", {2520, 3240, 2800, 360},
          {{"DataTable", "TContacts"}, {"DataField", "Name"}, {"Browsed", true}, {"BrowseColWidth", 24}});
    f.add("ColumnSelect", "ColCity", {5440, 3240, 2160, 360},
          {{"DataTable", "TContacts"}, {"DataField", "City"}, {"Browsed", true}, {"BrowseColWidth", 14},
           {"DirTable", "Cities"}, {"DirFldString", "Name"}});

    auto& table = f.control<quorvex::Table>("TContacts");
    table.AddOrder("By name", "[Name]");
    table.AddOrder("By number", "[Id]");

    // The form's rule: ValidSave refuses a save without a name (its OK argument is by reference).
    auto& name = f.control<quorvex::ColumnEdit>("ColName");
    f.on("TContacts", "ValidSave", [&name](quorvex::FormEvent& e) {
        const quorvex::Variant v = name.DataValue();
        if (!v.isNull() && v.toString().find_first_not_of(' ') != std::string::npos)
            return;
        e.args[0] = quorvex::Variant(false);
        quorvex::MessageBoxRequest box;
        box.text = kNeedsName;
        box.style = quorvex::mb::Exclamation;
        box.title = "Contacts";
        quorvex::Host::current().messageBox(box);
    });
    return f;
}

int check(bool ok, const std::string& what)
{
    std::cout << (ok ? "ok     " : "FAILED ") << what << "\n";
    return ok ? 0 : 1;
}

// Add, Save without a name (refused), type a name, pick a city, Save, Done; then the database.
int headlessTour(quorvex::Application& app, quorvex::FormHandle& f)
{
    auto& host = app.headlessHost();
    auto& bar = f.control<quorvex::ControlBar>("Bar1");
    auto& table = f.control<quorvex::Table>("TContacts");
    auto& name = f.control<quorvex::ColumnEdit>("ColName");
    int failures = 0;
    const long before = table.Recordset()->RecordCount();

    bar.EditBtn(quorvex::ControlBar::BtnAdd).userClick();
    name.FieldText().userClick();
    name.FieldText().userEdit("", 0);
    host.clearMessageBoxes();
    bar.EditBtn(quorvex::ControlBar::BtnSave).userClick();
    failures += check(host.messageBoxes().size() == 1 && host.messageBoxes()[0].text == kNeedsName,
                      "a save without a name is refused with the form's message");

    name.FieldText().userClick();
    name.FieldText().userType("Zoë Ångström");
    f.control<quorvex::ColumnSelect>("ColCity").SelectCombo().userPick("Zürich");
    bar.EditBtn(quorvex::ControlBar::BtnSave).userClick();
    bar.EditBtn(quorvex::ControlBar::BtnDone).userClick();

    const auto rs = table.Database()->OpenRecordset("SELECT Id, City FROM Contacts WHERE Name = 'Zoë Ångström'");
    failures += check(!rs->Eof() && rs->Fields("City")->Value().toString() == "Zürich" &&
                          rs->Fields("Id")->Value().toString() == std::to_string(before + 1),
                      "the contact is in the database with the next number and its city");
    failures += check(table.Recordset()->RecordCount() == before + 1, "the Table has one contact more");
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode, picture, folder;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--headless") == 0)
        mode = argv[i++];
    else if (i + 1 < argc && std::strcmp(argv[i], "--screenshot") == 0) {
        mode = argv[i++];
        picture = argv[i++];
    }
    if (i + 1 != argc) {
        std::cerr << "usage: contacts [--headless | --screenshot FILE.png] FOLDER "
                     "(make the folder with examples/contacts/make-db.sh)\n";
        return 2;
    }
    folder = argv[i];
    try {
        const bool headless = mode == "--headless";
        quorvex::Application app(headless ? quorvex::Mode::Headless : quorvex::Mode::Window, argc, argv);
        quorvex::FormHandle& f = makeForm(app, folder);
        if (mode == "--screenshot")
            return app.screenshot(f, picture) ? 0 : 1;
        app.run(f);
        return headless ? headlessTour(app, f) : 0;
    } catch (const quorvex::DocumentError& e) {
        std::cerr << "contacts: " << e.what() << "\n";
        return 2;
    } catch (const quorvex::Error& e) {
        std::cerr << "contacts: run-time error " << e.number() << ": " << e.description() << "\n";
        return 1;
    }
}
