// The online detector: while enabled it samples the computer's online state every 10 seconds on the
// UI thread and reports each change together with the state now.
#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

namespace tellary {

class TINetDetector : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIntervalMs = 10000;
    // Answers whether the computer is online now.
    using TStateSource = std::function<bool()>;

    // Without a source the system's own is used (see SystemOnline).
    explicit TINetDetector(TStateSource source = {}, QObject* parent = nullptr);

    // Starts disabled and offline; enabling starts the sampling, the first sample one interval later.
    void SetEnabled(bool enabled);
    bool Enabled() const { return timer_.isActive(); }
    bool Online() const { return online_; }
    void SetInterval(int ms) { timer_.setInterval(ms); }

    // The network information backend where one loads and knows the answer, else the interfaces: one
    // that is up, running, not loopback and has an address.
    static bool SystemOnline();

  signals:
    void Changed(bool online);

  private:
    void Sample();

    TStateSource source_;
    QTimer timer_;
    bool online_ = false;
};

} // namespace tellary
