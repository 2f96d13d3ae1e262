// The main window's close sequence: the ordered steps that write the program's state back when it
// ends. A step may refuse (its file cannot be written), which keeps the program running; once every
// step has succeeded the sequence is done and never runs again.
#pragma once
#include <QString>

#include <functional>
#include <vector>

namespace tellary {

// Where a step stands in the sequence; steps with equal order run in the order they were added.
enum class TCloseOrder : int {
    VersionCheck = 100, // settle the checked date before the settings are written
    Settings = 200,     // write the main settings and the per-table keys
    Notes = 300,        // save the notes document
};

class TCloseSequence {
  public:
    // A step returns false to abandon the close, after showing its own message; an error it raises
    // is reported through the general handler and abandons the close as well.
    using TStep = std::function<bool()>;

    void Add(TCloseOrder order, QString name, TStep step);
    // Runs the steps in order, stopping at the first refusal. Returns true once the sequence is done
    // (also for every later call, which runs nothing); false while a step refuses, or while the
    // sequence is already running (a second request from inside a step's message box).
    bool Run();
    bool Done() const { return done_; }
    bool Running() const { return running_; }
    // The steps' names in running order.
    QStringList Names() const;

  private:
    struct TEntry {
        TCloseOrder Order;
        QString Name;
        TStep Step;
    };
    std::vector<TEntry> steps_;
    bool done_ = false;
    bool running_ = false;
};

} // namespace tellary
