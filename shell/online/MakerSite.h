// The maker's site and donation account, fixed when the program is built (CMake cache variables).
#pragma once
#include <QString>
#include <QUrl>

namespace tellary {

QString MakerHost();     // the version check asks this host
quint16 MakerPort();     // and this port
QUrl MakerHomePage();    // opened from the about dialog and from the new-version offer
QString MakerSiteText(); // what the about dialog's link label shows
QString DonationAccount();

} // namespace tellary
