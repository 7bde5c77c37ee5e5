/*
 * The Application owns a host, either Qt with its QApplication or headless, and the forms it
 * loaded or created, each behind a FormHandle. load builds a form from a document and keeps the
 * document's orders aside. run and screenshot apply those orders, then clear them, so a later call
 * does not apply them twice. In window mode the form is shown in a FormWindow. Headless, the
 * host's clock is advanced until every Table has refreshed or the form is unloaded. FormHandle
 * adds controls to its form, finds them and attaches event handlers to them.
 */
#include "quorvex/qt/Quorvex.h"

#include "quorvex/qt/FormView.h"
#include "quorvex/qt/FormWindow.h"
#include "quorvex/qt/QtHost.h"
#include "quorvex/forms/ControlKinds.h"
#include "quorvex/forms/FormLoader.h"
#include "quorvex/forms/Transcript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <stdexcept>

namespace quorvex {

namespace {

const qvkm::ControlFactory& factory()
{
    // One factory for the process, built on first use and shared by load, build and
    // FormHandle::add.
    static const qvkm::ControlFactory f = qvkm::makeControlFactory();
    return f;
}

// False while any item of the form is a Table that has not finished its Refresh; a form without
// Tables counts as opened at once.
bool tablesOpened(Form& form)
{
    for (int i = 0; i < form.count(); ++i)
        if (auto* t = dynamic_cast<Table*>(&form.item(i).object()); t && !t->RefreshDone())
            return false;
    return true;
}

void declareOrders(Form& form, const std::vector<std::pair<std::string, qvkm::OrderList>>& orders)
{
    // A spec that carries only the orders, handed to the loader's order step for a form that
    // already exists.
    qvkm::FormSpec spec;
    spec.orders = orders;
    qvkm::Transcript ignored; // an error was shown to the user already
    qvkm::FormLoader::applyOrders(form, spec, ignored);
}

} // namespace

struct Application::QtState {
    // QApplication keeps references to argc and argv, so the fallback arguments live here beside
    // it. They are a program name and a null terminator.
    int argc = 1;
    char* defaultArgs[2] = {const_cast<char*>("quorvex"), nullptr};
    std::unique_ptr<QApplication> app;
};

Application::Application(Mode mode, int argc, char** argv) : mode_(mode)
{
    if (mode == Mode::Window) {
        qt_ = std::make_unique<QtState>();
        // A QApplication the caller made already is used as it is and is not owned here.
        if (!QApplication::instance()) {
            if (argc > 0 && argv)
                qt_->app = std::make_unique<QApplication>(argc, argv);
            else
                qt_->app = std::make_unique<QApplication>(qt_->argc, qt_->defaultArgs);
        }
        host_ = std::make_unique<qvkm::qt::QtHost>();
    } else {
        host_ = std::make_unique<HeadlessHost>();
    }
}

// The forms go first: their timers tell the host they are going away; the QApplication last.
Application::~Application()
{
    forms_.clear();
    // The host goes before qt_, which is destroyed as a member after this body and takes the
    // QApplication with it.
    host_.reset();
}

FormHandle& Application::load(const std::string& path)
{
    const qvkm::FormSpec spec = qvkm::FormLoader::load(path, factory());
    auto handle = std::unique_ptr<FormHandle>(new FormHandle);
    handle->form_ = qvkm::FormLoader::build(spec, path, factory());
    // The orders wait here until run or screenshot applies them to the form it shows.
    handle->orders_ = spec.orders;
    forms_.push_back(std::move(handle));
    // forms_ holds unique_ptrs, so the reference returned stays valid as more forms are added.
    return *forms_.back();
}

FormHandle& Application::create(const std::string& caption, int widthTwips, int heightTwips)
{
    auto handle = std::unique_ptr<FormHandle>(new FormHandle);
    handle->form_ = std::make_unique<Form>();
    handle->form_->setCaption(caption);
    handle->form_->setSize(widthTwips, heightTwips);
    handle->form_->setUserMode(true);
    forms_.push_back(std::move(handle));
    return *forms_.back();
}

int Application::run(FormHandle& handle)
{
    Form& form = handle.form();
    declareOrders(form, handle.orders_);
    handle.orders_.clear();
    if (mode_ == Mode::Headless) {
        form.show();
        auto& host = headlessHost();
        // At most 50 ticks of 100 ms of host time (5 s) are advanced. The loop stops early once
        // every Table has refreshed or the form is unloaded, and the result is 0 either way.
        for (int tick = 0; tick < 50 && !tablesOpened(form) && !form.unloaded(); ++tick)
            host.advance(100);
        return 0;
    }
    auto& host = static_cast<qvkm::qt::QtHost&>(*host_);
    qvkm::qt::FormWindow window(form);
    // Message boxes raised while the form runs get this window as parent. The parent is cleared
    // before the window leaves scope.
    host.setDialogParent(&window);
    window.show();
    window.view().run([&] { form.show(); });
    // No event loop is entered for a form that was already unloaded while showing.
    if (!form.unloaded())
        QApplication::exec();
    host.setDialogParent(nullptr);
    return 0;
}

bool Application::screenshot(FormHandle& handle, const std::string& pngFile)
{
    if (mode_ != Mode::Window)
        throw std::logic_error("screenshot() is for Mode::Window");
    Form& form = handle.form();
    declareOrders(form, handle.orders_);
    handle.orders_.clear();
    auto& host = static_cast<qvkm::qt::QtHost&>(*host_);
    qvkm::qt::FormWindow window(form);
    host.setDialogParent(&window);
    window.show();
    window.view().run([&] { form.show(); });
    QElapsedTimer waited;
    waited.start();
    // Events are processed in slices of up to 50 ms until the Tables have refreshed, the form is
    // unloaded, or 5 s of real time have passed. The picture is saved in whatever state the form
    // has then.
    while (!tablesOpened(form) && !form.unloaded() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const bool saved = window.savePicture(pngFile);
    host.setDialogParent(nullptr);
    return saved;
}

HeadlessHost& Application::headlessHost()
{
    if (mode_ != Mode::Headless)
        throw std::logic_error("headlessHost() is for Mode::Headless");
    return static_cast<HeadlessHost&>(*host_);
}

Extender& FormHandle::add(const std::string& kind, const std::string& name, Bounds b,
                          const std::map<std::string, Variant>& properties, int index)
{
    // An unknown kind fails before anything is added to the form.
    if (!factory().knows(kind))
        throw DocumentError("unknown control kind '" + kind + "'");
    Extender& e = form_->add(factory().create(kind), name, index);
    e.Move(b.left, b.top, b.width, b.height);
    // The given properties go into a bag, which loadControl reads as it would read a stored
    // control.
    PropertyBag bag;
    for (const auto& [key, value] : properties)
        bag.WriteProperty(key, value);
    try {
        form_->loadControl(e, &bag);
    } catch (const Error& err) {
        throw DocumentError(name + ": its properties were refused: error " + std::to_string(err.number()) + ": " +
                            err.description());
    }
    return e;
}

Extender& FormHandle::extender(const std::string& name, int index)
{
    Extender* e = form_->find(name, index);
    // A name with no control raises SubscriptOutOfRange instead of returning null.
    if (!e)
        qvkm::raise(qvkm::err::SubscriptOutOfRange, "The form has no control " + name);
    return *e;
}

void FormHandle::on(const std::string& control, const std::string& event, EventHandler handler)
{
    form_->on(control, event, std::move(handler));
}

} // namespace quorvex
