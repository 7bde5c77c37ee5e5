#pragma once
// One run of a form on the headless host: the host (installed as the current one while the
// run lives), the form made from its document, the transcript of its events, and the form's
// answers to validation events that a script set (event ... refuse / accept).
#include "quorvex/forms/Transcript.h"
#include "qvrun/RunnerHost.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qvkm {
class Form;
class ControlFactory;
struct FormSpec;
} // namespace qvkm

namespace qvkm::qvrun {


class HeadlessRun {
public:
    // Every run is an application instance of its own (a configuration error is shown once per
    // instance), so runs in one process do not hide each other's errors.
    explicit HeadlessRun(Transcript& transcript);
    ~HeadlessRun();
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    // Makes the form from its document (FormLoader::build), writes every event the controls
    // raise to the transcript, and declares the document's orders. DocumentError when a
    // control refuses its properties.
    void load(const FormSpec& spec, const std::string& sourceName, const ControlFactory& factory);

    // The start-up: ReadProperties happened in load; now Resize and Show in container order,
    // the form active with the focus on the first control in tab order that can take it, then
    // the virtual clock moves in steps of 100 ms until every Table opened its record source
    // (or reported why it could not), at most maxTicks steps.
    void start(int maxTicks = 50);
    // Whether every Table of the form has tried to open its record source.
    bool tablesOpened() const;
    int startTicks() const { return startTicks_; }

    Form& form() const { return *form_; }
    RunnerHost& host() { return host_; }
    Transcript& transcript() { return transcript_; }

    // From now on the handler of that event sets its OK argument (the first Boolean argument)
    // to False (refuse) or leaves it alone (accept).
    void setRefusal(const std::string& control, const std::string& event, bool refuse);
    // A fault found inside an event handler (a refusal of an event that has no OK argument);
    // taken (and cleared) by the runner after each script line.
    std::optional<std::string> takeFault();

    // Writes "form unloaded" once, when the form has been unloaded since the last call.
    void noteUnload();

private:
    Transcript& transcript_;
    RunnerHost host_;
    std::unique_ptr<Form> form_;
    std::map<std::pair<std::string, std::string>, bool> refusals_;
    std::optional<std::string> fault_;
    int startTicks_ = 0;
    bool unloadNoted_ = false;
};

} // namespace qvkm::qvrun
