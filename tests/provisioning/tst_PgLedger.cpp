// A serial range in a real PostgreSQL server: stations in processes of their
// own sharing it, one killed between reserve and confirm, the server stopped
// under them; the server out of reach; the .ser file as the exchange format;
// a station role with only the rights the guide lists.

#include "DatabaseAddress.h"
#include "ModuleRig.h"
#include "PgLedger.h"
#include "PgTestServer.h"
#include "SerialRecord.h"
#include "TargetIdentity.h"
#include "TestKit.h"
#include "VirtualModule.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

QByteArray recordFor(qint32 serial) {
    TargetIdentity identity;
    // Bytes 31-36 are written raw: a NUL, a ";" and 0xFF must come back as they went.
    identity.InfoBytes = {0, ';', 0xFF, '\r', 'A', 'B', 1, 2, 3, 4, 5};
    return buildSerialRecord(quint16(serial), {90, 1, 10, qint16(serial & 0xFF), qint16(serial >> 8)},
                             identity, QStringLiteral("exchange"), QDateTime(QDate(2026, 3, 3), QTime(14, 5)),
                             {});
}

LoggedUnitRecord unitFor(qint32 serial) {
    return {serial, {90, 1, 10, qint16(serial & 0xFF), qint16(serial >> 8)}, nullptr, {}, recordFor(serial)};
}

const Reservation kReservation{0, QStringLiteral("bench3 /dev/ttyUSB0"), {}, {90, 1, 10}, {}};

// The command line's exit code and all it printed.
std::pair<int, QString> cli(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(MERLAX_CLI), arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QString adminPassword() {
    return PgTestServer::adminUri().section(QLatin1Char(':'), 2, 2).section(QLatin1Char('@'), 0, 0);
}

// "--db <admin> --range <range>"
QStringList on(const QString& range) {
    return {"--db", PgTestServer::adminUri(), "--range", range};
}

} // namespace

class TestPgLedger : public QObject {
    Q_OBJECT
private slots:
    void addresses_data() {
        addRows({"user and password | postgresql://station:s3cret@db/line | postgresql://station@db/line",
                 "password with an @ | postgres://station:p@ss@db:5433/line?sslmode=require | "
                 "postgres://station@db:5433/line?sslmode=require",
                 "password parameter | postgresql://db/line?password=s3cret&connect_timeout=5 | "
                 "postgresql://db/line?connect_timeout=5",
                 "TLS key password | postgresql://db/line?sslpassword=s3cret | postgresql://db/line",
                 "nothing to hide | postgresql://station@db/line | postgresql://station@db/line"});
    }
    void addresses() {
        const auto [uri, shown] = fields<2>();
        QVERIFY(isDatabaseAddress(uri));
        QCOMPARE(redactedDatabaseAddress(uri), shown);
        QCOMPARE(PgLedger(uri, QStringLiteral("line1")).name(), shown + QStringLiteral(", range line1"));
    }

    // {at}: the test server's host as its admin with a wrong password;
    // %silent: a listener that takes the connection and never answers.
    void unreachable_data() {
        addRows(
            {"no server at the address | {at}1/postgres | | file-error | Connection refused | 0 | 5000",
             "a wrong password | {at}%port/postgres | | file-error | password authentication failed | 0 | "
             "5000",
             "silent server, connect_timeout | {at}%silent/postgres?connect_timeout=2 | | file-error | did "
             "not answer | 1900 | 6000",
             "silent server, a stop | {at}%silent/postgres | 200 | abandoned | stopped | 150 | 600",
             "an address libpq cannot read | postgresql://merlax_admin:s3cret@[::1/postgres | | file-error "
             "| IPv6 | 0 | 5000",
             "tables not made yet | %empty | | file-error | merlax-bootloader-cli db-init | 0 | 5000",
             "no such range | %admin | | file-error | there is no serial range | 0 | 5000"});
    }
    void unreachable() {
        auto [uri, stopAfter, outcome, fragment, low, high] = fields<6>();
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        uri.replace("{at}", "postgresql://merlax_admin:s3cret@127.0.0.1:")
            .replace("%silent", QString::number(silent.serverPort()))
            .replace("%port", PgTestServer::port());
        if (uri == "%empty") {
            PgTestServer::admin("CREATE DATABASE merlax_empty"); // there already after an earlier run
            uri = PgTestServer::adminUri().replace("/postgres", "/merlax_empty");
        } else if (uri == "%admin") {
            PgTestServer::freshRange(); // the tables are made, whatever ran before
            uri = PgTestServer::adminUri();
        }
        QElapsedTimer clock;
        clock.start();
        const int stopAfterMs = stopAfter.isEmpty() ? -1 : stopAfter.toInt();
        const StopRequested stop = [&clock, stopAfterMs] {
            return stopAfterMs >= 0 && clock.elapsed() >= stopAfterMs;
        };
        PgLedger ledger(uri, QStringLiteral("nowhere"));
        const LedgerView view = ledger.open(stop);
        QVERIFY_BETWEEN(clock.elapsed(), low.toLongLong(), high.toLongLong());
        QCOMPARE(QString::fromLatin1(outcomeName(view.outcome)), outcome);
        QVERIFY2(view.error.contains(fragment), qPrintable(view.error));
        QVERIFY(!ledger.isOpen());
        for (const QString& shown : {view.error, ledger.name()}) // the password is never shown
            QVERIFY2(!shown.contains("s3cret") && !shown.contains(adminPassword()), qPrintable(shown));
    }

    // Stations, units each, one killed between reserve and confirm, the
    // server stopped and started, the time a module takes between reserve
    // and confirm.
    void stations_data() {
        addRows({"many stations, distinct serials | 8 | 25 | | 0",
                 "the server stopped and started mid-loop | 3 | 40 | restart | 50"});
    }
    void stations() {
        const auto [stationsText, unitsText, restartServer, paceMs] = fields<4>();
        const int stations = stationsText.toInt(), units = unitsText.toInt();
        const QString range = PgTestServer::freshRange();
        QVERIFY(!range.isEmpty());
        std::vector<std::unique_ptr<QProcess>> running;
        for (int i = 0; i < stations; ++i) {
            running.push_back(std::make_unique<QProcess>());
            running.back()->start(
                QStringLiteral(MERLAX_STATION),
                on(range) + QStringList{"--units", unitsText, "--pace-ms", paceMs, "--give-up-after", "90"});
        }
        QByteArray output;
        const auto collect = [&] {
            for (auto& station : running)
                output += station->readAllStandardOutput();
            return output.count("logged ");
        };
        if (!restartServer.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(collect() >= qsizetype{stations} * units / 4, 30000);
            QVERIFY(PgTestServer::control(QStringLiteral("stop")));
            QVERIFY(collect() <
                    qsizetype{stations} * units); // the stations were still at work when the server went
            QVERIFY(PgTestServer::control(QStringLiteral("start")));
        }
        for (auto& station : running) {
            QVERIFY(station->state() == QProcess::NotRunning || station->waitForFinished(120000));
            QCOMPARE(station->exitCode(), 0);
        }
        collect();

        QSet<qint32> logged, reserved;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("logged "))
                logged.insert(line.mid(7).toInt());
            if (line.startsWith("reserved ")) {
                const qint32 serial = line.mid(9).toInt();
                QVERIFY2(!reserved.contains(serial),
                         qPrintable(QStringLiteral("%1 given twice").arg(serial)));
                reserved.insert(serial);
            }
        }
        QCOMPARE(logged.size(), stations * units);
        PgLedger ledger(PgTestServer::adminUri(), range);
        const LedgerView view = ledger.open({});
        QVERIFY2(view.succeeded(), qPrintable(view.error));
        QSet<qint32> open;
        for (const Reservation& unit : view.open)
            open.insert(unit.serial);
        // Spent is what was logged and what stays reserved, and nothing else.
        QCOMPARE(open & logged, QSet<qint32>());
        for (qint32 serial = 1; serial <= *view.next + 1; ++serial)
            QCOMPARE(view.spent.contains(serial), logged.contains(serial) || open.contains(serial));
        QCOMPARE(ledger.exportRecords().size(), 100 * stations * units);
    }

    void confirmRetry_data() {
        addRows({"the server back within the retry time: logged | back",
                 "the server gone for longer: reported with the serial | "});
    }
    void confirmRetry() {
        const bool serverBack = !fields<1>()[0].isEmpty();
        PgLedger::Timing timing;
        timing.confirmRetry = serverBack ? std::chrono::seconds(30) : std::chrono::seconds(1);
        timing.retryPause = std::chrono::milliseconds(200);
        PgLedger ledger(PgTestServer::adminUri(), PgTestServer::freshRange(), timing);
        QVERIFY(ledger.open({}).succeeded());
        const LedgerWrite reserved = ledger.reserve(kReservation, std::nullopt);
        QVERIFY(reserved.succeeded());
        QVERIFY(PgTestServer::control(QStringLiteral("stop")));
        if (serverBack)
            PgTestServer::controlLater(QStringLiteral("start"), this); // back while confirm tries again
        LedgerWrite confirmed;
        const qint64 took = msToRun([&] { confirmed = ledger.confirm(unitFor(reserved.serial)); });
        if (!serverBack)
            QVERIFY(PgTestServer::control(QStringLiteral("start")));
        QTRY_VERIFY_WITH_TIMEOUT(ledger.beginTurn({}, {}).succeeded(), 30000);
        if (serverBack) {
            QVERIFY2(confirmed.succeeded(), qPrintable(confirmed.error));
            QCOMPARE(ledger.exportRecords(), recordFor(reserved.serial));
        } else {
            QCOMPARE(confirmed.outcome, Outcome::FileError);
            QVERIFY2(confirmed.error.contains(
                         QStringLiteral("Serial number %1 is in the module; it stays reserved.")
                             .arg(reserved.serial)),
                     qPrintable(confirmed.error));
            QVERIFY_BETWEEN(took, 800, 10000);
            QVERIFY(ledger.beginTurn({}, {}).openReservation(reserved.serial));
        }
    }

    // A range exports the records as a file station logging the same units
    // in the same order writes them; a range started by importing that file
    // exports it again and goes on after its highest number; a range that
    // holds units refuses an import and stays as it was.
    void exchangeFile() {
        QTemporaryDir dir;
        const QString range = PgTestServer::freshRange(), imported = range + QStringLiteral("-imported");
        PgLedger ledger(PgTestServer::adminUri(), range);
        QVERIFY(ledger.open({}).succeeded());
        QList<qint32> serials;
        for (int i = 0; i < 3; ++i)
            serials << ledger.reserve(kReservation, std::nullopt).serial;
        QByteArray stationLog;
        for (const qint32 serial : {serials[1], serials[0], serials[2]}) {
            QVERIFY(ledger.confirm(unitFor(serial)).succeeded());
            stationLog += recordFor(serial);
        }
        QVERIFY(writeFile(dir.filePath("station.ser"), stationLog));
        // Each export's file holds the station's log.
        const QList<std::pair<QStringList, int>> runs{
            {QStringList{"--json", "export-serials"} + on(range) << dir.filePath("out.ser"), 0},
            {QStringList{"import-serials"} + on(imported) << dir.filePath("station.ser"), 0},
            {QStringList{"export-serials"} + on(imported) << dir.filePath("again.ser"), 0},
            {QStringList{"import-serials"} + on(range) << dir.filePath("out.ser"), 6},
            {QStringList{"export-serials"} + on(range) << dir.filePath("after.ser"), 0}};
        for (const auto& [arguments, exitCode] : runs) {
            const auto [code, said] = cli(arguments);
            QVERIFY2(code == exitCode && !said.contains(adminPassword()),
                     qPrintable(arguments.join(' ') + ": " + said));
            if (arguments.contains("export-serials"))
                QVERIFY2(readFile(arguments.last()) == stationLog, qPrintable(arguments.last()));
        }
        PgLedger importedLedger(PgTestServer::adminUri(), imported);
        QCOMPARE(importedLedger.open({}).next, std::optional<qint32>(serials[2] + 1));
    }

    // A station role reserves, logs, cancels, exports and finds units by
    // their recovery codes, and cannot make ranges of its own. Unit 1 is
    // logged, 2 reserved, 3 given back; the code, what it finds, the block.
    void stationRole_data() {
        addRows({"a logged unit | 000001 | logged | 5A010A0100000000",
                 "reserved, never logged | 000002 | reserved | 5A010A0200000000",
                 "not in the range | 004711 | not found | 0000000000000000",
                 "four digits | 0001 | bad code | 0000000000000000",
                 "a letter | 00001A | bad code | 0000000000000000",
                 "serial 0 | 000000 | bad code | 0000000000000000"});
    }
    void stationRole() {
        const auto [code, found, block] = fields<3>();
        const QString role = QStringLiteral("station_%1").arg(QCoreApplication::applicationPid());
        // There already after the first row (or an earlier run): the grant and the open say whether it works.
        PgTestServer::admin(qPrintable(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw'").arg(role)));
        const QString range = PgTestServer::freshRange();
        QCOMPARE(cli({"db-init", "--db", PgTestServer::adminUri(), "--grant-station", role}).first, 0);
        PgLedger ledger(PgTestServer::uriFor(role, QStringLiteral("pw")), range);
        const LedgerView view = ledger.open({});
        QVERIFY2(view.succeeded(), qPrintable(view.error));
        for (const LedgerWrite& write :
             {ledger.reserve(kReservation, std::nullopt), ledger.confirm(unitFor(1)),
              ledger.reserve(kReservation, std::nullopt), ledger.reserve(kReservation, std::nullopt),
              ledger.cancel(3)})
            QVERIFY2(write.succeeded(), qPrintable(write.error));
        QCOMPARE(ledger.exportRecords(), recordFor(1));
        const UnitLookup lookup = ledger.findUnit(code);
        const char* names[] = {"logged", "reserved", "not found", "bad code", "failed"};
        QByteArray bytes;
        for (const qint16 byte : lookup.block)
            bytes.append(char(byte));
        QCOMPARE(join(names[int(lookup.found)], bytes.toHex().toUpper()), join(found, block));
        PgConnection asStation;
        QVERIFY(asStation.open(PgTestServer::uriFor(role, QStringLiteral("pw")), std::chrono::seconds(5), {})
                    .ok());
        PgRangeSetup::NewRange own;
        own.name = range + QStringLiteral("-own");
        QVERIFY(!PgRangeSetup::create(asStation, own, std::chrono::seconds(5), {}).ok);
    }

    // Stations of the command line, each on a module of its own, numbering
    // modules from one log, a .ser file or a database range, in a mixed run:
    // one module pulled before its read-back, one station killed the moment
    // its module took the block. No serial number is in two modules; the log
    // (the range's export) holds exactly the records of the units logged, as a
    // file station writes them; the pulled module, put back, is logged under
    // its number.
    void loggingStations_data() { addRows({"a .ser file | file", "a database range | database"}); }
    void loggingStations() {
        const bool file = fields<1>()[0] == "file";
        QTemporaryDir dir;
        const QStringList where =
            file ? QStringList{"--db", dir.filePath("line.ser")} : on(PgTestServer::freshRange());
        const QStringList log = QStringList{"log-serial", "--block", "90,1,10,0,0,0,0,0"} + where;
        std::array<VirtualModule, 5> modules;
        std::vector<std::unique_ptr<QProcess>> stations;
        for (VirtualModule& module : modules) {
            QVERIFY(module.start());
            module.identity.init = 0xFF;
            stations.push_back(std::make_unique<QProcess>());
        }
        modules[1].faults.plan(16, 2, {PlannedFault::Kind::NoReply, 0}); // pulled before the read-back
        QByteArray lastHeard;
        connect(&modules[3], &VirtualModule::frameHeard, this,
                [&](const QByteArray& frame) { lastHeard = frame; });
        connect(&modules[3], &VirtualModule::replySent, this, [&](const QByteArray& reply) {
            if (lastHeard.at(1) == 0x13 && reply == QByteArray::fromHex("5a5b"))
                ::kill(static_cast<pid_t>(stations[3]->processId()), SIGKILL);
        });
        for (size_t i = 0; i < modules.size(); ++i)
            stations[i]->start(QStringLiteral(MERLAX_CLI),
                               QStringList{"--port", modules[i].devicePath(), "--json"} + log);
        QList<QByteArray> records, written;
        for (auto& station : stations) {
            QSignalSpy done(station.get(), &QProcess::finished);
            QVERIFY(station->state() == QProcess::NotRunning || done.wait(60000));
            const QJsonObject result = QJsonDocument::fromJson(station->readAllStandardOutput()).object();
            if (result["serialState"].toString() == "logged")
                records << result["record"].toString().toLatin1();
        }
        QSet<int> held;
        for (const VirtualModule& module : modules)
            held.insert(module.identity.serial);
        QCOMPARE(join(held.size(), records.size()), "5 | 3");
        const QString reserved = cli(QStringList{"ledger"} + where).second; // the pulled and the killed
        QCOMPARE(reserved.count(QRegularExpression("^reserved ", QRegularExpression::MultilineOption)), 2);
        for (const VirtualModule* unit : {&modules[1], &modules[3]})
            QVERIFY2(reserved.contains(QString::asprintf("reserved %05d ", unit->identity.serial)),
                     qPrintable(reserved));
        if (!file)
            QCOMPARE(cli(QStringList{"export-serials"} + where << dir.filePath("line.ser")).first, 0);
        for (const QByteArray all = readFile(dir.filePath("line.ser")); written.size() * 100 < all.size();)
            written << all.mid(written.size() * 100, 100);
        std::ranges::sort(records);
        std::ranges::sort(written);
        QCOMPARE(written, records);

        modules[1].faults = ModuleFaults{}; // put back
        QProcess back; // waited for in the event loop: the module answers from this process
        back.start(QStringLiteral(MERLAX_CLI), QStringList{"--port", modules[1].devicePath()} + log);
        QSignalSpy backDone(&back, &QProcess::finished);
        QVERIFY(backDone.wait(60000));
        const QString said = QString::fromUtf8(back.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("Serial number %1 was reserved for this module: logging it.")
                                   .arg(modules[1].identity.serial)),
                 qPrintable(said));
        QCOMPARE(back.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPgLedger)
#include "tst_PgLedger.moc"
