// The close sequence's ordered steps and their single successful run.
#include "shell/window/CloseSequence.h"

#include "ui/ErrorHandler.h"

#include <QStringList>

#include <algorithm>

namespace tellary {

void TCloseSequence::Add(TCloseOrder order, QString name, TStep step) {
    // upper_bound finds the first entry with a greater order, so a new step goes after every step
    // of equal order: two Settings steps added A then B run A, B.
    auto at = std::upper_bound(steps_.begin(), steps_.end(), order,
                               [](TCloseOrder o, const TEntry& e) { return o < e.Order; });
    steps_.insert(at, TEntry{order, std::move(name), std::move(step)});
}

bool TCloseSequence::Run() {
    if (done_) return true;
    if (running_) return false;
    running_ = true;
    bool ok = true;
    for (const TEntry& e : steps_) {
        try {
            ok = e.Step();
        } catch (const std::exception& error) {
            ReportError(error);
            ok = false;
        }
        if (!ok) break;
    }
    // A refusal leaves done_ false and clears running_, so the next Run starts again from the
    // first step; with no steps the sequence is done at once.
    running_ = false;
    done_ = ok;
    return ok;
}

QStringList TCloseSequence::Names() const {
    QStringList out;
    for (const TEntry& e : steps_)
        out << e.Name;
    return out;
}

} // namespace tellary
