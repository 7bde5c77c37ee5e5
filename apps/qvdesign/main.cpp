// qvdesign [FORM.json]: the form designer. With --screenshot it renders the designer (with the
// property pages of --pages CONTROL open over it) to a PNG and ends; without a display it uses
// Qt's offscreen platform.
#include "quorvex/base/Error.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/qt/PageFrameView.h"
#include "quorvex/qt/QtHost.h"
#include "qvdesign/DesignDocument.h"
#include "qvdesign/window/DesignSurface.h"
#include "qvdesign/window/DesignerWindow.h"
#include "quorvex/forms/ControlKinds.h"

#include "common/CommandLine.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>
#include <iostream>

using namespace qvkm;

namespace {

// Shows the window at 1280×760, optionally opens the named control's property pages, and saves the
// composite as a PNG. Returns 0 on success, 2 for an unknown control name, and 1 when the file
// cannot be written.
int screenshot(qvdesign::DesignerWindow& window, const std::string& control, const std::string& file)
{
    window.resize(1280, 760);
    window.show();
    // Events are processed after show and again after opening the pages, so layout and painting
    // have run before each grab.
    QCoreApplication::processEvents();
    if (!control.empty()) {
        Extender* e = window.document().form().find(control);
        if (!e) {
            std::cerr << "qvdesign: the form has no control " << control << "\n";
            return 2;
        }
        window.surface().select(e);
        window.showPropertyPages();
    }
    QCoreApplication::processEvents();
    QPixmap shot = window.grab();
    // The pages are grabbed on their own and painted centred into the window's shot, with a
    // translucent fill offset by four pixels as a shadow and a dark grey frame.
    if (auto* pages = window.pageFrameView()) {
        pages->flush();
        QCoreApplication::processEvents();
        const QPixmap dialog = pages->grab();
        QPainter p(&shot);
        const QPoint at((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2);
        p.fillRect(QRect(at + QPoint(4, 4), dialog.size()), QColor(0, 0, 0, 60)); // its shadow
        p.drawPixmap(at, dialog);
        p.setPen(Qt::darkGray);
        p.drawRect(QRect(at, dialog.size()).adjusted(0, 0, -1, -1));
    }
    if (!shot.save(QString::fromStdString(file), "PNG")) {
        std::cerr << "qvdesign: " << file << ": cannot be written\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App cli{"Designs Quorvex form documents: place the controls, set their properties, link them and run the form.",
                 "qvdesign"};
    std::string form, shot, pages;
    cli.add_option("FORM", form, "the form document to open (a new form when left out)");
    cli.add_option("--screenshot", shot, "render the designer to this PNG file and end");
    cli.add_option("--pages", pages, "with --screenshot: open the property pages of this control");
    if (const auto status = cli::parseCommandLine(cli, "qvdesign", "qvdesign [--screenshot FILE.png [--pages CONTROL]] [FORM.json]",
                                                  std::cout, std::cerr, [&] { cli.parse(argc, argv); }))
        return *status;

    // The offscreen platform is forced only for screenshots, and only when no X11 display, no
    // Wayland display and no explicit platform is set. It has to be set before QApplication is
    // constructed, because that is when the platform is chosen.
    if (!shot.empty() && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    qt::QtHost host;
    const ControlFactory factory = makeControlFactory();

    // Stays null when no FORM is given; the window is handed the null pointer in that case.
    std::unique_ptr<qvdesign::DesignDocument> document;
    if (!form.empty()) {
        try {
            // Both error kinds end the program with status 2 before any window exists.
            document = qvdesign::DesignDocument::open(form, factory);
        } catch (const DocumentError& e) {
            std::cerr << "qvdesign: " << e.what() << "\n";
            return 2;
        } catch (const Error& e) {
            std::cerr << "qvdesign: " << form << ": " << e.description() << "\n";
            return 2;
        }
    }
    qvdesign::DesignerWindow window(factory, std::move(document));
    // Dialogs the host opens are parented to the designer window.
    host.setDialogParent(&window);
    if (!shot.empty())
        return screenshot(window, pages, shot);
    window.show();
    return app.exec();
}
