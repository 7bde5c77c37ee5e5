#pragma once
// A timer: raises Timer every Interval milliseconds while Enabled. The host runs the clock
// (HeadlessHost a virtual one); the timer tells Host::current() whenever Enabled or Interval
// change, which restarts the countdown, and when it goes away. Interval 0 never fires. A timer
// is never seen and never takes the focus, so it is no Widget.
#include <functional>
#include <string>

namespace qvkm {

class Timer {
public:
    explicit Timer(std::string name, int index = -1);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    const std::string& name() const { return name_; }
    int index() const { return index_; }

    bool Enabled() const { return enabled_; }
    void setEnabled(bool v);
    // Milliseconds, 0..65535 (error 380 otherwise).
    int Interval() const { return interval_; }
    void setInterval(int ms);
    const std::string& Tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }

    // Whether the host should count down for this timer.
    bool armed() const { return enabled_ && interval_ > 0; }

    std::function<void()> onTimer;

    // Called by the host when the interval elapsed: raises Timer while armed.
    void fire();

private:
    std::string name_;
    int index_;
    bool enabled_ = true;
    int interval_ = 0;
    std::string tag_;
};

} // namespace qvkm
