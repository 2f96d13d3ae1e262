// The Debian package as `cpack -G DEB` makes it from this build: unpacked into a temporary folder, its
// desktop entry starts the program in the folder of its tables, and it holds the tool, the icon, valid
// AppStream metadata and the documents Debian asks for; lintian finds no error in it.
#include "browser/Catalogue.h"
#include "shell/online/VersionAnswer.h"
#include "shell/settings/ProgramPlaces.h"
#include "shell/window/MainForm.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tellary;

namespace {

// The keys of a desktop entry's [Desktop Entry] group.
QMap<QString, QString> ReadDesktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#'))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }
    return keys;
}

// Runs a program to its end; its standard error when it fails, an empty text otherwise.
QString Run(const QString& program, const QStringList& args, const QString& dir = {}) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return program + QStringLiteral(": did not finish");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    return program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()) +
           QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace

class PackageTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
            QSKIP("dpkg-deb is not installed");
        QVERIFY(out_.isValid() && root_.isValid());
        const QString made =
            Run(QStringLiteral(TELLARY_CPACK),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out_.path(),
                 QStringLiteral("--config"), QStringLiteral(TELLARY_BUILD_DIR "/CPackConfig.cmake")},
                QStringLiteral(TELLARY_BUILD_DIR));
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const QStringList debs = QDir(out_.path()).entryList({QStringLiteral("*.deb")});
        QCOMPARE(debs.size(), 1);
        // Named with the version the program shows.
        QVERIFY2(
            debs.front().startsWith(QStringLiteral("vorn-tellary_%1-1_").arg(QLatin1String(kProgramVersion))),
            qPrintable(debs.front()));
        const QString unpacked =
            Run(QStringLiteral("dpkg-deb"),
                {QStringLiteral("-x"), QDir(out_.path()).filePath(debs.front()), root_.path()});
        QVERIFY2(unpacked.isEmpty(), qPrintable(unpacked));
        deb_ = QDir(out_.path()).filePath(debs.front());
        // The package installs under the prefix the build was configured with, as the entry says.
        const QString desktop =
            Packaged(QStringLiteral(TELLARY_INSTALL_PREFIX "/share/applications/vorn-tellary.desktop"));
        entry_ = ReadDesktopEntry(desktop);
        QVERIFY2(!entry_.isEmpty(), qPrintable(desktop + QStringLiteral(" is missing")));
    }

    void desktopEntryStartsTheProgramWhereItsTablesAre() {
        QCOMPARE(entry_.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(entry_.value(QStringLiteral("Name")), QStringLiteral("Vorn Tellary"));
        QCOMPARE(entry_.value(QStringLiteral("Terminal")), QStringLiteral("false"));
        QVERIFY(entry_.value(QStringLiteral("Categories"))
                    .split(QLatin1Char(';'))
                    .contains(QStringLiteral("Office")));
        const QString exec = entry_.value(QStringLiteral("Exec"));
        const QString path = entry_.value(QStringLiteral("Path"));
        QVERIFY2(QDir::isAbsolutePath(exec) && QDir::isAbsolutePath(path), qPrintable(exec + " | " + path));

        // Both name places inside the package.
        const QFileInfo program(Packaged(exec));
        QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(program.filePath()));
        const QDir tables(Packaged(path));
        for (int table = 1; table <= kTableCount; ++table) {
            const QString file =
                QString::fromLatin1(TableSpec(table).FileName.data(), TableSpec(table).FileName.size());
            QVERIFY2(tables.exists(file), qPrintable(tables.filePath(file)));
        }
        // The folder the program, once installed, takes for the tables' (its skins beside them) is that one.
        QTemporaryDir home;
        const TProgramPlaces installed = ProgramPlaces(home.filePath(QStringLiteral("read-only")));
        QCOMPARE(installed.ThemesDir, QDir(path).filePath(QStringLiteral("Themes")) + QLatin1Char('/'));
        QVERIFY(QFileInfo::exists(Packaged(installed.ThemesDir + QStringLiteral("Harbour.qss"))));

        // The program as packaged starts in that folder and keeps running (a missing library ends it).
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(tables.path());
        run.start(program.filePath(), {});
        QVERIFY(run.waitForStarted(10000));
        QVERIFY2(!run.waitForFinished(2000), run.readAllStandardError().constData());
        run.kill();
        run.waitForFinished(10000);

        // The same start-up, in this process, opens every table from that folder.
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tables.path()));
        QStringList failures;
        {
            TMainForm form({.ProgramDir = home.path(),
                            .ShowStartError = [&failures](const QString& m) { failures << m; }});
            QDir::setCurrent(old);
            QVERIFY2(!form.StartFailed(), qPrintable(failures.join(QLatin1Char('\n'))));
            for (int tag = 0; tag < kPageCount; ++tag)
                if (tag != kNotesTag)
                    QVERIFY2(form.RecordTotals()[size_t(tag)] > 0, qPrintable(QString::number(tag)));
        }
        QDir::setCurrent(old);

        // The packaged tool reads them too.
        const QString info = Run(Packaged(QStringLiteral(TELLARY_INSTALL_PREFIX "/bin/tally-table")),
                                 {QStringLiteral("info"), QStringLiteral("zips.dat")}, tables.path());
        QVERIFY2(info.isEmpty(), qPrintable(info));
    }

    void packageHoldsIconAndValidMetadata() {
        const QString icon = entry_.value(QStringLiteral("Icon"));
        QVERIFY(!icon.isEmpty() && !icon.contains(QLatin1Char('/')));
        QVERIFY(QFileInfo::exists(Packaged(
            QStringLiteral(TELLARY_INSTALL_PREFIX "/share/icons/hicolor/scalable/apps/") + icon + ".svg")));
        const QString metainfo = Packaged(
            QStringLiteral(TELLARY_INSTALL_PREFIX "/share/metainfo/example.vornsoft.Tellary.metainfo.xml"));
        QFile meta(metainfo);
        QVERIFY(meta.open(QIODevice::ReadOnly));
        const QByteArray xml = meta.readAll();
        QVERIFY(xml.contains("<launchable type=\"desktop-id\">vorn-tellary.desktop</launchable>"));
        QVERIFY(!xml.contains('@')); // every placeholder filled in
        QVERIFY(xml.contains(QByteArray("<release version=\"") + kProgramVersion + '"'));
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
        if (validator.isEmpty()) QSKIP("appstreamcli is not installed");
        const QString valid =
            Run(validator, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
        QVERIFY2(valid.isEmpty(), qPrintable(valid));
    }

    void packageKeepsToDebiansRules() {
        // The changelog, the copyright file and the data sources beside them; a manual page per program.
        const QString doc = Packaged(QStringLiteral(TELLARY_INSTALL_PREFIX "/share/doc/vorn-tellary/"));
        for (const char* file : {"changelog.Debian.gz", "copyright", "SOURCES.md"})
            QVERIFY2(QFileInfo::exists(doc + QLatin1String(file)), qPrintable(doc + QLatin1String(file)));
        for (const char* page : {"tellary.1.gz", "tally-table.1.gz"}) {
            const QString path = Packaged(QStringLiteral(TELLARY_INSTALL_PREFIX "/share/man/man1/")) + page;
            QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        }
        // The copyright file names the program's licence and every bundled source's, with the notices
        // their licences ask of a binary distribution.
        QFile copyright(doc + QStringLiteral("copyright"));
        QVERIFY(copyright.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(copyright.readAll());
        for (const char* needed :
             {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
              "License: Vorn-Donationware", "Contains GeoNames data", "License: CC-BY-4.0",
              "Copyright (c) 2007, Dav Glass", "Copyright (c) 2020, Nick Viens",
              "may not be used to endorse or promote", "Banks DB by Linda Rian", "License: LGPL-2.1+",
              "Michael Ficarra", "License: GPL-2+", "Roman Jurkov",
              "License: (Artistic or GPL-1+) and Apache-2.0", "License: Artistic", "License: GPL-1+",
              "License: Apache-2.0", "License: MIT", "Braintree, a division of PayPal"})
            QVERIFY2(text.contains(QLatin1String(needed)), needed);

        const QString desktopValidator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!desktopValidator.isEmpty()) {
            const QString valid =
                Run(desktopValidator, {Packaged(QStringLiteral(TELLARY_INSTALL_PREFIX
                                                               "/share/applications/vorn-tellary.desktop"))});
            QVERIFY2(valid.isEmpty(), qPrintable(valid));
        }
        const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
        if (lintian.isEmpty()) QSKIP("lintian is not installed");
        QStringList args{QStringLiteral("--tag-display-limit"), QStringLiteral("0")};
        // A build for /usr/local makes a local package: lintian holds every file's place against it and looks
        // for the changelog and copyright file under /usr only (they are checked above where the prefix puts
        // them). Configured with /usr, nothing is left out.
        if (QStringLiteral(TELLARY_INSTALL_PREFIX) != QStringLiteral("/usr"))
            args << QStringLiteral("--suppress-tags")
                 << QStringLiteral("dir-in-usr-local,file-in-usr-local,file-in-unusual-dir,no-changelog,"
                                   "no-copyright-file");
        QProcess run;
        run.start(lintian, args << deb_);
        QVERIFY(run.waitForFinished(300000));
        const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
        // Status 2: lintian itself failed, so it checked nothing.
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() != 2,
                 qPrintable(QString::fromLocal8Bit(run.readAllStandardError())));
        const QStringList errors =
            out.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^E: ")));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

  private:
    // Where an installed path is in the unpacked package.
    QString Packaged(const QString& installedPath) const { return root_.path() + installedPath; }

    QTemporaryDir out_;  // cpack's output
    QTemporaryDir root_; // the unpacked package
    QMap<QString, QString> entry_;
    QString deb_; // the package file
};

QTEST_MAIN(PackageTest)
#include "PackageTest.moc"
