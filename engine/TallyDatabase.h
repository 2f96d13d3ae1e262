// The optional database component: a common directory for table files, driver settings, and the lists
// of the datasets that are open and that have unsaved changes.
#pragma once
#include <string>
#include <vector>

namespace tally {

class TTallyDataset;

// Only vdnTally is served by this engine; the others exist so that settings written for them keep
// their parameter lines.
enum TTallyDriverName { vdnTally, vdnServer, vdnCustom };

class TTallyDatabase {
  public:
    explicit TTallyDatabase(std::string name = {});
    // Closes every dataset that uses this database and detaches it.
    ~TTallyDatabase();
    TTallyDatabase(const TTallyDatabase&) = delete;
    TTallyDatabase& operator=(const TTallyDatabase&) = delete;

    const std::string& Name() const { return name_; }

    // The directory of table files; a non-empty path gets a trailing "/" while the driver is vdnTally.
    const std::string& DatabasePath() const { return path_; }
    void SetDatabasePath(const std::string& path);

    TTallyDriverName DriverName() const { return driver_; }
    // Closes every dataset of this database and prefills Params with the driver's lines.
    void SetDriverName(TTallyDriverName driver);

    std::vector<std::string> Params;
    std::string DateFormat = "mm/dd/yyyy";
    std::string ConnectStr;
    std::string LogFile;
    bool KeepLog = false;

    // Datasets attached to this database, those of them that are open, and those with unsaved changes.
    const std::vector<TTallyDataset*>& Datasets() const { return datasets_; }
    const std::vector<TTallyDataset*>& OpenDatasets() const { return open_; }
    const std::vector<TTallyDataset*>& ChangedDatasets() const { return changed_; }

    // Called by datasets.
    void Attach(TTallyDataset* ds);
    void Detach(TTallyDataset* ds);
    void SetOpen(TTallyDataset* ds, bool open);
    void SetChanged(TTallyDataset* ds, bool changed);

  private:
    void CloseDatasets();

    std::string name_;
    std::string path_;
    TTallyDriverName driver_ = vdnTally;
    std::vector<TTallyDataset*> datasets_;
    std::vector<TTallyDataset*> open_;
    std::vector<TTallyDataset*> changed_;
};

} // namespace tally
