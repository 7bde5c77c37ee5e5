// The albums example: an application written against the Quorvex API.
//   albums FOLDER/albums.json              the form in a window
//   albums --headless FOLDER/albums.json   a scripted run without a display that checks what
//                                          the form's code does (exit status 0 when it held)
// Make the folder first with examples/albums/make-db.sh FOLDER.
//
// The form's code refuses to save an album without a title (Validate of the title column for
// the column being left, ValidSave of the Table for a save where the title column was never
// the current one), declares two orders, and shows "Album n of m" whenever the Table moves.
#include <quorvex/Quorvex.h>

#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* kNeedsTitle = "An album needs a title.";

std::string trimmed(const quorvex::Variant& v)
{
    std::string s = v.isNull() ? std::string() : v.toString();
    const auto b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The form's code.
void attachCode(quorvex::FormHandle& f)
{
    auto& title = f.control<quorvex::ColumnEdit>("ColTitle");
    auto refuseUntitled = [&title](quorvex::FormEvent& e) {
        if (!trimmed(title.DataValue()).empty())
            return;
        e.args[0] = quorvex::Variant(false); // OK is by reference: False refuses
        quorvex::MessageBoxRequest box;
        box.text = kNeedsTitle;
        box.style = quorvex::mb::Exclamation;
        box.title = "Albums";
        quorvex::Host::current().messageBox(box);
    };
    f.on("ColTitle", "Validate", refuseUntitled);
    f.on("TAlbums", "ValidSave", refuseUntitled);

    auto& table = f.control<quorvex::Table>("TAlbums");
    table.AddOrder("By title", "[Title]");
    table.AddOrder("By artist", "[ArtistId], [Title]");

    auto& position = f.plain<qvkm::Label>("LblPosition");
    f.on("TAlbums", "TableReposition", [&table, &position](quorvex::FormEvent&) {
        const auto rs = table.Recordset();
        if (rs && rs->AbsolutePosition() >= 0)
            position.setCaption("Album " + std::to_string(rs->AbsolutePosition() + 1) + " of " +
                                std::to_string(rs->RecordCount()));
    });
}

int check(bool ok, const std::string& what)
{
    std::cout << (ok ? "ok     " : "FAILED ") << what << "\n";
    return ok ? 0 : 1;
}

// Adds an album the way a person would, first without a title, then with one.
int headlessTour(quorvex::Application& app, quorvex::FormHandle& f)
{
    auto& host = app.headlessHost();
    auto& bar = f.control<quorvex::ControlBar>("Bar1");
    auto& table = f.control<quorvex::Table>("TAlbums");
    auto& title = f.control<quorvex::ColumnEdit>("ColTitle");
    auto& position = f.plain<qvkm::Label>("LblPosition");
    int failures = 0;

    const long before = table.Recordset()->RecordCount();
    failures += check(position.Caption() == "Album " + std::to_string(table.Recordset()->AbsolutePosition() + 1) +
                                                " of " + std::to_string(before),
                      "TableReposition shows the position: " + position.Caption());
    failures += check(!table.Orders().empty() && table.Orders().back().first == "By artist" && table.OrderIndex() == 1,
                      "two orders declared, the first in force");
    failures += check(bar.SortCombo().ListCount() == 2 && bar.SortCombo().List(0) == "By title",
                      "the sort list offers the orders");

    bar.EditBtn(quorvex::ControlBar::BtnAdd).userClick();
    title.FieldText().userClick();
    title.FieldText().userEdit("", 0);
    f.control<quorvex::ColumnCode>("ColArtist").SelectCodeCombo().userPick("Iron Maiden");
    host.clearMessageBoxes();
    bar.EditBtn(quorvex::ControlBar::BtnSave).userClick();
    failures += check(host.messageBoxes().size() == 1 && host.messageBoxes()[0].text == kNeedsTitle,
                      "a save without a title is refused with a message");
    failures += check(table.QVCurrentState() == qvkm::StateAdd, "the form stays in Add mode");

    title.FieldText().userClick();
    title.FieldText().userType("Live at the Example Hall");
    bar.EditBtn(quorvex::ControlBar::BtnSave).userClick();
    bar.EditBtn(quorvex::ControlBar::BtnDone).userClick();
    failures += check(table.QVCurrentState() == qvkm::StateBrowse, "back to browsing after Done");

    const auto check_rs = table.Database()->OpenRecordset(
        "SELECT Album.Title, Artist.Name FROM Album INNER JOIN Artist ON Album.ArtistId = Artist.ArtistId "
        "WHERE Album.Title = 'Live at the Example Hall'");
    failures += check(!check_rs->Eof() && check_rs->Fields("Name")->Value().toString() == "Iron Maiden",
                      "the album is in the database with its artist");
    failures += check(table.Recordset()->RecordCount() == before + 1, "the Table has one album more");
    failures += check(position.Caption().find(" of " + std::to_string(before + 1)) != std::string::npos,
                      "TableReposition followed the new album: " + position.Caption());

    bar.Quit().userClick();
    failures += check(f.form().unloaded(), "Close unloads the form");
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool headless = argc > 1 && std::strcmp(argv[1], "--headless") == 0;
    const int first = headless ? 2 : 1;
    if (argc != first + 1) {
        std::cerr << "usage: albums [--headless] FOLDER/albums.json (make the folder with examples/albums/make-db.sh)\n";
        return 2;
    }
    try {
        quorvex::Application app(headless ? quorvex::Mode::Headless : quorvex::Mode::Window, argc, argv);
        quorvex::FormHandle& f = app.load(argv[first]);
        attachCode(f);
        app.run(f);
        return headless ? headlessTour(app, f) : 0;
    } catch (const quorvex::DocumentError& e) {
        std::cerr << "albums: " << e.what() << "\n";
        return 2;
    } catch (const quorvex::Error& e) {
        std::cerr << "albums: run-time error " << e.number() << ": " << e.description() << "\n";
        return 1;
    }
}
