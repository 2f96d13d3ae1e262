// The database component: table directory, driver settings, open and changed datasets.
#include "engine/TallyDatabase.h"

#include "engine/TallySession.h"
#include "engine/TallyTbl.h"

#include <algorithm>

namespace tally {

namespace {
void AddOnce(std::vector<TTallyDataset*>& list, TTallyDataset* ds) {
    if (std::find(list.begin(), list.end(), ds) == list.end()) list.push_back(ds);
}
void RemoveFrom(std::vector<TTallyDataset*>& list, TTallyDataset* ds) {
    list.erase(std::remove(list.begin(), list.end(), ds), list.end());
}
} // namespace

TTallyDatabase::TTallyDatabase(std::string name) : name_(std::move(name)) {
    TTallySession::Instance().AddDatabase(this);
}

TTallyDatabase::~TTallyDatabase() {
    CloseDatasets();
    // Datasets keep no reference to a database that is gone.
    const std::vector<TTallyDataset*> attached = datasets_;
    for (TTallyDataset* ds : attached)
        ds->DatabaseGone();
    TTallySession::Instance().RemoveDatabase(this);
}

void TTallyDatabase::SetDatabasePath(const std::string& path) {
    path_ = path;
    if (!path_.empty() && path_.back() != '/' && driver_ == vdnTally) path_ += '/';
}

void TTallyDatabase::SetDriverName(TTallyDriverName driver) {
    if (driver == driver_) return;
    CloseDatasets();
    driver_ = driver;
    Params.clear();
    if (driver_ != vdnTally) {
        Params = {"Server=", "DatabaseName=", "UserName=", "Password=", "RegInfo="};
        if (driver_ == vdnCustom) Params.push_back("Library=");
    }
}

void TTallyDatabase::CloseDatasets() {
    // Clones close before their sources; keep going while closing makes progress.
    for (int round = 0; round < 64 && !open_.empty(); ++round) {
        const std::vector<TTallyDataset*> open = open_;
        for (TTallyDataset* ds : open) {
            try {
                ds->Close();
            } catch (const ETallyError&) {
                // A source with open clones closes in a later round, after its clones.
            }
        }
    }
}

void TTallyDatabase::Attach(TTallyDataset* ds) {
    AddOnce(datasets_, ds);
}

void TTallyDatabase::Detach(TTallyDataset* ds) {
    RemoveFrom(datasets_, ds);
    RemoveFrom(open_, ds);
    RemoveFrom(changed_, ds);
}

void TTallyDatabase::SetOpen(TTallyDataset* ds, bool open) {
    if (open)
        AddOnce(open_, ds);
    else
        RemoveFrom(open_, ds);
}

void TTallyDatabase::SetChanged(TTallyDataset* ds, bool changed) {
    if (changed)
        AddOnce(changed_, ds);
    else
        RemoveFrom(changed_, ds);
}

} // namespace tally
