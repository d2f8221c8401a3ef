#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace tessarine::test {

// Ticks every few milliseconds on the thread it lives on and keeps the longest gap
// between two ticks: the longest time that thread's event loop went without serving
// its timers. It also keeps the deepest event loop a tick came from, since a wait in a
// nested loop serves timers too and would not show as a gap.
class StallMeter : public QObject {
  public:
    explicit StallMeter(int interval_ms = 10) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(interval_ms);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        worst_ns_ = 0;
        ticks_ = 0;
        deepest_loop_ = 0;
        clock_.start();
        last_ns_ = 0;
        timer_.start();
    }
    // The time since the last tick counts too, so a loop that never ran shows.
    void stop() {
        tick();
        timer_.stop();
    }
    double worst_gap_ms() const { return static_cast<double>(worst_ns_) / 1e6; }
    int ticks() const { return ticks_; }
    int deepest_loop() const { return deepest_loop_; }
    double elapsed_s() const { return static_cast<double>(last_ns_) / 1e9; }

  private:
    void tick() {
        const qint64 now = clock_.nsecsElapsed();
        worst_ns_ = std::max(worst_ns_, now - last_ns_);
        last_ns_ = now;
        ++ticks_;
        deepest_loop_ = std::max(deepest_loop_, QThread::currentThread()->loopLevel());
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ns_ = 0;
    qint64 worst_ns_ = 0;
    int ticks_ = 0;
    int deepest_loop_ = 0;
};

}  // namespace tessarine::test
