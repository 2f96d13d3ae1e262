// The online detector's sampling of the computer's online state.
#include "shell/online/NetDetector.h"

#include <QNetworkInformation>
#include <QNetworkInterface>

namespace tellary {

// An empty source falls back to SystemOnline, so Sample always has something to call.
TINetDetector::TINetDetector(TStateSource source, QObject* parent)
    : QObject(parent), source_(source ? std::move(source) : TStateSource(&TINetDetector::SystemOnline)) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TINetDetector::Sample);
}

void TINetDetector::SetEnabled(bool enabled) {
    // A call that matches the current state does nothing, so enabling again does not restart the
    // interval.
    if (enabled == timer_.isActive()) return;
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

void TINetDetector::Sample() {
    const bool online = source_();
    // Changed fires only on a transition, so the first sample emits only if it differs from the
    // starting value of online_.
    if (online == online_) return;
    online_ = online;
    emit Changed(online);
}

bool TINetDetector::SystemOnline() {
    // Loaded once; without a backend (or without a service behind it) the answer is "unknown".
    static const bool backend = QNetworkInformation::loadDefaultBackend();
    if (backend) {
        if (const QNetworkInformation* info = QNetworkInformation::instance()) {
            switch (info->reachability()) {
            case QNetworkInformation::Reachability::Online:
                return true;
            case QNetworkInformation::Reachability::Disconnected:
            // Only full Internet reach counts as online; a local or site-only network counts as
            // offline.
            case QNetworkInformation::Reachability::Local:
            case QNetworkInformation::Reachability::Site:
                return false;
            case QNetworkInformation::Reachability::Unknown:
                break;
            }
        }
    }
    // When reachability is unknown, any interface that is up, running, not loopback and has an
    // address counts as online, even one with only local reach.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

} // namespace tellary
