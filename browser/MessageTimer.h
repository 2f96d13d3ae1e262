// The status bar's message timer: a "Nothing Found" stays for a while, then the message panel is cleared.
// One timer serves all pages.
#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

namespace tellary {

class TMessageTimer : public QObject {
    Q_OBJECT
  public:
    static constexpr int kInterval = 2000; // ms

    // `clearMessage` empties the message panel when the timer ticks.
    explicit TMessageTimer(std::function<void()> clearMessage, QObject* parent = nullptr);

    // Starts the timer unless it already runs: a second message within the interval does not extend it.
    void Start();
    // A newer message that must stay: the running wait ends without clearing the panel.
    void Stop() { timer_.stop(); }
    bool Active() const { return timer_.isActive(); }
    // Tests shorten the wait.
    void SetInterval(int ms) { timer_.setInterval(ms); }
    int Interval() const { return timer_.interval(); }
    int RemainingTime() const { return timer_.remainingTime(); }

  private:
    void Tick();

    QTimer timer_;
    std::function<void()> clearMessage_;
};

} // namespace tellary
