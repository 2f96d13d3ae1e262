// The daily version check: arming at start, asking once online, settling the checked day at close.
#include "shell/online/VersionCheck.h"

#include "shell/online/MakerSite.h"
#include "shell/online/VersionAnswer.h"
#include "ui/GuardedConnect.h"
#include "ui/ProgramTitle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace tellary {
namespace {

// Used when no AskYesNo is given: asks in an information box over the active window, and only a
// Yes button press gives true.
bool DefaultAskYesNo(const QString& text) {
    // The text pairs CR with LF; a Qt label would break the line twice.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QMessageBox::information(QApplication::activeWindow(), ProgramTitle(), shown,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

// Also the default value of TOptions::Request, so a check built with default options asks the
// maker's host for "/versions.ini".
THTTPGet::TRequest TVersionCheck::DefaultRequest() {
    THTTPGet::TRequest r;
    r.Host = MakerHost();
    r.Port = MakerPort();
    r.Path = "/versions.ini";
    r.UserAgent = "VornSoft Tellary";
    r.Accept = "*/*";
    r.Referer = "VersionCheck";
    return r;
}

// All injected functions are left empty here, so the constructor below fills in the desktop
// defaults.
TVersionCheck::TVersionCheck() : TVersionCheck(TOptions{}) {}

TVersionCheck::TVersionCheck(TOptions options, QObject* parent)
    : QObject(parent), detector_(std::move(options.OnlineSource)),
      homePage_(options.HomePage.isEmpty() ? MakerHomePage() : options.HomePage),
      today_(std::move(options.Today)), locale_(options.Locale), askYesNo_(std::move(options.AskYesNo)),
      openUrl_(std::move(options.OpenUrl)) {
    if (!askYesNo_) askYesNo_ = DefaultAskYesNo;
    if (!openUrl_) openUrl_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // Yesterday until the settings call SetNewVersionChecked, so an ArmAtStart without them treats
    // today as unchecked: on the 10th this gives the 9th, which differs from today.
    newVersionChecked_ = Today().addDays(-1);
    http_.SetRequest(std::move(options.Request));
    // An online change from the detector leads to DetectorChanged, and the HTTP answer leads to
    // HandleAnswer.
    GuardedConnect(&detector_, &TINetDetector::Changed, this, &TVersionCheck::DetectorChanged);
    GuardedConnect(&http_, &THTTPGet::DoneString, this, &TVersionCheck::HandleAnswer);
}

void TVersionCheck::ArmAtStart(bool checkNewVersion) {
    // Marking the run done keeps SettleAtClose from moving the checked day back, so today stays
    // checked.
    if (newVersionChecked_ == Today()) {
        versionCheckDone_ = true;
        detector_.SetEnabled(false);
    } else {
        detector_.SetEnabled(checkNewVersion);
    }
}

void TVersionCheck::CheckOptionChanged(bool checked) {
    // Ticking the box after today was already checked leaves the detector off.
    detector_.SetEnabled(checked && newVersionChecked_ != Today());
}

void TVersionCheck::SettleAtClose() {
    // A run with no handled answer stores yesterday, so the next start checks again.
    if (!versionCheckDone_) newVersionChecked_ = Today().addDays(-1);
}

void TVersionCheck::DetectorChanged(bool online) {
    if (!online) return;
    // Disabled before the request so later online changes cannot start a second request.
    detector_.SetEnabled(false);
    http_.Start();
}

void TVersionCheck::HandleAnswer(const QByteArray& answer) {
    // A second answer in the same run is ignored.
    if (versionCheckDone_) return;
    // The day counts as checked whatever the answer holds.
    versionCheckDone_ = true;
    newVersionChecked_ = Today();
    const std::optional<QString> offered = NewerVersionOffered(answer, locale_);
    // No question when the key, the "|" or a readable number is missing, or the published version
    // is not greater.
    if (!offered) return;
    if (askYesNo_(NewVersionMessage(*offered))) openUrl_(homePage_);
}

} // namespace tellary
