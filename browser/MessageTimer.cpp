// The message timer that clears the status bar's message panel once a while after a message.
#include "browser/MessageTimer.h"

#include "ui/GuardedConnect.h"

namespace tellary {

TMessageTimer::TMessageTimer(std::function<void()> clearMessage, QObject* parent)
    : QObject(parent), clearMessage_(std::move(clearMessage)) {
    timer_.setInterval(kInterval);
    timer_.setSingleShot(true);
    GuardedConnect(&timer_, &QTimer::timeout, this, &TMessageTimer::Tick);
}

void TMessageTimer::Start() {
    // QTimer::start() would restart a running timer.
    if (!timer_.isActive()) timer_.start();
}

void TMessageTimer::Tick() {
    timer_.stop();
    // Whatever the panel shows now is cleared, the Notes hint included.
    if (clearMessage_) clearMessage_();
}

} // namespace tellary
