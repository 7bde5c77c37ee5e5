/*
 * Runs one form without a window. The constructor gives the RunnerHost a fresh instance number,
 * and load builds the form with an observer that writes each event and its arguments to the
 * transcript. start shows the form and advances the host's clock in 100 ms steps until every Table
 * has tried to open. setRefusal installs at most one handler per control and event; that handler
 * reads refusals_ when the event fires and records misuse in fault_, which takeFault hands over
 * once.
 */
#include "qvrun/HeadlessRun.h"

#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/forms/FormLoader.h"
#include "quorvex/forms/Transcript.h"
#include "quorvex/controls/table/Table.h"

#include <atomic>

namespace qvkm::qvrun {

namespace {

std::int64_t nextInstance()
{
    // Shared by every run in the process; the atomic increment gives each run a distinct value,
    // the first being 0x5101.
    static std::atomic<std::int64_t> instance{0x5100};
    return ++instance;
}

} // namespace

HeadlessRun::HeadlessRun(Transcript& transcript) : transcript_(transcript), host_(transcript)
{
    host_.setHInstance(nextInstance());
}

// The form goes before the host: its timers tell the host they are going away.
HeadlessRun::~HeadlessRun() { form_.reset(); }

void HeadlessRun::load(const FormSpec& spec, const std::string& sourceName, const ControlFactory& factory)
{
    form_ = FormLoader::build(spec, sourceName, factory);
    form_->setEventObserver([this](FormEvent& e) {
        std::string entry = "event " + ControlTitle(e.control) + " " + e.name;
        if (!e.args.empty()) {
            entry += "(";
            for (std::size_t i = 0; i < e.args.size(); ++i)
                entry += (i ? ", " : "") + Transcript::value(e.args[i]);
            entry += ")";
        }
        transcript_.add(entry);
    });
    FormLoader::applyOrders(*form_, spec, transcript_);
}

void HeadlessRun::start(int maxTicks)
{
    form_->show();
    // startTicks_ keeps counting across calls; with the default 50 the clock moves at most 5000
    // ms. A form without Tables stops at once.
    while (startTicks_ < maxTicks && !tablesOpened()) {
        host_.advance(100);
        ++startTicks_;
    }
    noteUnload();
}

bool HeadlessRun::tablesOpened() const
{
    // Items that are not Tables are skipped.
    for (int i = 0; i < form_->count(); ++i)
        if (auto* t = dynamic_cast<Table*>(&form_->item(i).object()); t && !t->RefreshDone())
            return false;
    return true;
}

void HeadlessRun::setRefusal(const std::string& control, const std::string& event, bool refuse)
{
    const auto key = std::make_pair(control, event);
    if (refusals_.find(key) == refusals_.end()) {
        // One handler per event, registered on first mention; it reads the current setting.
        form_->on(control, event, [this, key](FormEvent& e) {
            // The map is read when the event fires, so a later setRefusal with false turns the
            // refusal off without a second handler.
            if (!refusals_[key])
                return;
            for (auto& arg : e.args)
                if (arg.type() == VarType::Boolean) {
                    arg = Variant(false);
                    return;
                }
            fault_ = "event " + key.first + " " + key.second + " was to be refused, but it has no OK argument";
        });
    }
    refusals_[key] = refuse;
}

std::optional<std::string> HeadlessRun::takeFault()
{
    // A moved-from optional still holds a value, so reset is needed for the next call to return
    // empty.
    auto f = std::move(fault_);
    fault_.reset();
    return f;
}

void HeadlessRun::noteUnload()
{
    // unloadNoted_ keeps the line to once per run.
    if (form_ && form_->unloaded() && !unloadNoted_) {
        unloadNoted_ = true;
        transcript_.add("form unloaded");
    }
}

} // namespace qvkm::qvrun
