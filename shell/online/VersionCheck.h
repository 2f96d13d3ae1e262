// The daily version check: waits until the computer is online, asks the maker's site once for the
// published version, and offers the home page when that version is newer. Holds the checked day and
// whether this run still wants a check.
#pragma once
#include "shell/online/HttpGet.h"
#include "shell/online/NetDetector.h"

#include <QDate>
#include <QLocale>
#include <QObject>
#include <QUrl>

#include <functional>

namespace tellary {

class TVersionCheck : public QObject {
    Q_OBJECT
  public:
    struct TOptions {
        THTTPGet::TRequest Request = DefaultRequest();
        QUrl HomePage{};                            // empty: the maker's home page
        TINetDetector::TStateSource OnlineSource{}; // empty: the system's online state
        std::function<QDate()> Today{};             // empty: the local date now
        QLocale Locale = QLocale::system();
        // Puts the offer to the user; true for Yes. Empty: an information box with Yes and No.
        std::function<bool(const QString&)> AskYesNo{};
        // Opens an address in the default browser. Empty: the desktop's handler.
        std::function<void(const QUrl&)> OpenUrl{};
    };

    // The request the program sends: the maker's host and port, "/versions.ini" and the fixed fields.
    static THTTPGet::TRequest DefaultRequest();

    TVersionCheck();
    explicit TVersionCheck(TOptions options, QObject* parent = nullptr);

    QDate NewVersionChecked() const { return newVersionChecked_; }
    void SetNewVersionChecked(QDate day) { newVersionChecked_ = day; }
    bool VersionCheckDone() const { return versionCheckDone_; }

    // At start, once the settings are read: a day already checked ends the matter for this run;
    // otherwise the detector runs exactly when the check is switched on.
    void ArmAtStart(bool checkNewVersion);
    // The options dialog's "Auto check for new version" box was changed.
    void CheckOptionChanged(bool checked);
    // At close: a run that handled no answer leaves the next start to check again.
    void SettleAtClose();

    // The detector reported a change; online starts the request.
    void DetectorChanged(bool online);
    // A whole, non-empty answer arrived.
    void HandleAnswer(const QByteArray& answer);

    TINetDetector& Detector() { return detector_; }
    THTTPGet& Http() { return http_; }

  private:
    QDate Today() const { return today_ ? today_() : QDate::currentDate(); }

    TINetDetector detector_;
    THTTPGet http_;
    QUrl homePage_;
    std::function<QDate()> today_;
    QLocale locale_;
    std::function<bool(const QString&)> askYesNo_;
    std::function<void(const QUrl&)> openUrl_;
    QDate newVersionChecked_;
    bool versionCheckDone_ = false;
};

} // namespace tellary
