// Feeds arbitrary bytes to the settings file reader and to the skin sheet rewrite. An INI text read
// and written again must read back the same values; a rewritten sheet names no file but the copies
// it was given, and holds no backslash.
#include "shell/settings/IniFile.h"
#include "shell/skins/SkinSheet.h"

#include <cstdint>
#include <cstdlib>

using namespace tellary;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const TIniFile ini = TIniFile::Parse(text);
    // Written and read again, every value stays (lines keep their raw text, whose carriage returns a
    // line break may take, so the text itself is not compared).
    const TIniFile again = TIniFile::Parse(ini.Text());
    for (const char* key : {"ThemeIndex", "ThemeFile", "MainWindowSizeX", "ConfigToFile"})
        Check(again.Value(QStringLiteral("Main"), QLatin1String(key)) ==
              ini.Value(QStringLiteral("Main"), QLatin1String(key)));

    int copies = 0;
    const TSafeSheet safe = SafeSkinSheet(text, [&](const QString& file, QString& why) {
        if (file.size() % 2) {
            why = QStringLiteral("refused");
            return QString();
        }
        return QStringLiteral("/copy/%1").arg(copies++);
    });
    Check(!safe.Sheet.contains(QLatin1Char('\\')));
    // Every url( left names one of the program's resources or a copy.
    for (qsizetype at = safe.Sheet.indexOf(QLatin1String("url("), 0, Qt::CaseInsensitive); at >= 0;
         at = safe.Sheet.indexOf(QLatin1String("url("), at + 4, Qt::CaseInsensitive)) {
        const QStringView rest = QStringView(safe.Sheet).mid(at + 4).trimmed();
        Check(rest.startsWith(QLatin1String("\"/copy/")) || rest.startsWith(QLatin1String(":/")) ||
              rest.startsWith(QLatin1String("\":/")) || rest.startsWith(QLatin1String("':/")) ||
              rest.startsWith(QLatin1String("qrc:/"), Qt::CaseInsensitive) ||
              rest.startsWith(QLatin1String("\"qrc:/"), Qt::CaseInsensitive) ||
              rest.startsWith(QLatin1String("'qrc:/"), Qt::CaseInsensitive));
    }
    return 0;
}
