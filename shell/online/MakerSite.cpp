// The maker's site and donation account as fixed at build time.
#include "shell/online/MakerSite.h"

namespace tellary {

QString MakerHost() {
    return QStringLiteral(TELLARY_MAKER_HOST);
}

quint16 MakerPort() {
    return static_cast<quint16>(TELLARY_MAKER_PORT);
}

QUrl MakerHomePage() {
    return QUrl(QStringLiteral(TELLARY_HOME_PAGE));
}

QString MakerSiteText() {
    const QUrl home = MakerHomePage();
    return home.host().isEmpty() ? home.toString() : home.host();
}

QString DonationAccount() {
    return QStringLiteral(TELLARY_DONATION_ACCOUNT);
}

} // namespace tellary
