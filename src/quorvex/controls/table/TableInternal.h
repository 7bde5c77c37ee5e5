#pragma once
// Helpers shared by the Table's source files (not part of its interface).
#include "quorvex/controls/table/Table.h"

#include "quorvex/base/Variant.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Host.h"
#include "quorvex/link/ErrorReporting.h"

#include <cstdint>
#include <vector>

namespace qvkm {

// The one guard for the Table's re-entry flags (TrackReposition, ClickTracking, ScrollTracking,
// InLayout): sets the flag for the life of a scope and puts the previous value back, also when
// an error leaves the scope, so that no failure leaves the Table deaf to its own widgets.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

inline std::int32_t roundHalfEven(double v) { return static_cast<std::int32_t>(numtext::roundHalfEven(v)); }

inline bool okOf(const std::vector<Variant>& args) { return args.empty() || args[0].toBool(); }

template <class F>
void Table::columnPass(F&& call)
{
    ControlBarLink* bar = linkedControlBar_ ? &barLink() : nullptr;
    if (bar)
        bar->QVBackgroundProcess(true);
    try {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            call(columnLink(i));
    } catch (...) {
        if (bar)
            bar->QVBackgroundProcess(false);
        throw;
    }
    if (bar)
        bar->QVBackgroundProcess(false);
}

// Runs a write; while another user's lock keeps the database busy (the engine waits a moment
// first, under the hourglass) the person is asked to retry or to give up. Giving up raises the
// busy error, marked as reported.
template <class F>
void Table::whileBusyRetry(F&& write)
{
    Host& host = Host::current();
    for (;;) {
        const int pointer = host.mousePointer();
        host.setMousePointer(pointer::Hourglass);
        try {
            write();
            host.setMousePointer(pointer);
            return;
        } catch (Error& e) {
            host.setMousePointer(pointer);
            if (e.number() != err::DataLocked)
                throw;
            if (!askRetryBusy(kCancelKeepsChange)) {
                e.markReported();
                throw;
            }
        }
    }
}

template <class F>
bool Table::guardedMove(F&& move)
{
    const std::int32_t position = currentPosition_;
    const std::int32_t start = windowStart_;
    const std::uint32_t fills = windowFills_;
    for (;;) {
        try {
            move();
            return true;
        } catch (Error& e) {
            putBackPosition(position, start, fills);
            if (e.number() == err::DataLocked && askRetryBusy(kCancelStays))
                continue;
            if (e.number() != err::DataLocked && !e.reported())
                ShowHandlerError(e, extender(), "");
            return false;
        }
    }
}

} // namespace qvkm
