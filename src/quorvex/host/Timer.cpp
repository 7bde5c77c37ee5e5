#include "quorvex/host/Timer.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Host.h"

namespace qvkm {

Timer::Timer(std::string name, int index) : name_(std::move(name)), index_(index) {}

Timer::~Timer()
{
    // The host may already be gone (a test that destroys its host first); nothing to tell then.
    try {
        Host::current().timerDestroyed(*this);
    } catch (...) {
    }
}

void Timer::setEnabled(bool v)
{
    if (v == enabled_)
        return;
    enabled_ = v;
    Host::current().timerChanged(*this);
}

void Timer::setInterval(int ms)
{
    if (ms < 0 || ms > 65535)
        raise(err::InvalidPropertyValue);
    if (ms == interval_)
        return;
    interval_ = ms;
    Host::current().timerChanged(*this);
}

void Timer::fire()
{
    if (armed() && onTimer)
        onTimer();
}

} // namespace qvkm
