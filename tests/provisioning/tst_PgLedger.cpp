// A serial range in a real PostgreSQL server: stations in processes of their
// own sharing it, one killed between reserve and confirm, the server stopped
// under them; the server out of reach; the .ser file as the exchange format;
// a station role with only the rights the guide lists.

#include "DatabaseAddress.h"
#include "PgLedger.h"
#include "PgTestServer.h"
#include "SerialDatabase.h"
#include "SerialRecord.h"
#include "TargetIdentity.h"
#include "TestKit.h"
#include "VirtualModule.h"

#include <QJsonDocument>
#include <QJsonObject>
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
    const IdBlock block{90, 1, 10, qint16(serial & 0xFF), qint16(serial >> 8), 0, 0, 0};
    return buildSerialRecord(quint16(serial), block, identity, QStringLiteral("exchange"),
                             QDateTime(QDate(2026, 3, 3), QTime(14, 5)), DateTimeSeparators{});
}

LoggedUnitRecord unitFor(qint32 serial, const QByteArray& record) {
    LoggedUnitRecord unit;
    unit.serial = serial;
    unit.block = {90, 1, 10, qint16(serial & 0xFF), qint16(serial >> 8), 0, 0, 0};
    unit.record = record;
    return unit;
}

Reservation reservation() {
    return Reservation{0, QStringLiteral("bench3 /dev/ttyUSB0"), {}, {90, 1, 10, 0, 0, 0, 0, 0}, {}};
}

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun cli(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(MERLAX_CLI), arguments);
    CliRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString adminPassword() {
    return PgTestServer::adminUri().section(QLatin1Char(':'), 2, 2).section(QLatin1Char('@'), 0, 0);
}

} // namespace

class TestPgLedger : public QObject {
    Q_OBJECT
private slots:
    void addresses_data();
    void addresses();
    void unreachable_data();
    void unreachable();
    void stations_data();
    void stations();
    void confirmRetry_data();
    void confirmRetry();
    void exchangeFile();
    void stationRole();
    void recovery_data();
    void recovery();
    void loggingStations();
};

void TestPgLedger::addresses_data() {
    addRows({
        "user and password | postgresql://station:s3cret@db/line | postgresql://station@db/line",
        "password with an @ | postgres://station:p@ss@db:5433/line?sslmode=require | "
        "postgres://station@db:5433/line?sslmode=require",
        "password parameter | postgresql://db/line?password=s3cret&connect_timeout=5 | "
        "postgresql://db/line?connect_timeout=5",
        "TLS key password | postgresql://db/line?sslpassword=s3cret | postgresql://db/line",
        "nothing to hide | postgresql://station@db/line | postgresql://station@db/line",
    });
}

void TestPgLedger::addresses() {
    const auto [uri, shown] = fields<2>();
    QVERIFY(isDatabaseAddress(uri));
    QCOMPARE(redactedDatabaseAddress(uri), shown);
    QCOMPARE(PgLedger(uri, QStringLiteral("line1")).name(), shown + QStringLiteral(", range line1"));
}

void TestPgLedger::unreachable_data() {
    // %silent: a listener that takes the connection and never answers.
    addRows({
        "no server at the address | postgresql://merlax_admin:s3cret@127.0.0.1:1/postgres | | file-error | "
        "Connection refused | 0 | 5000",
        "a wrong password | postgresql://merlax_admin:s3cret@127.0.0.1:%port/postgres | | file-error | "
        "password authentication failed | 0 | 5000",
        "silent server, connect_timeout | postgresql://merlax_admin:s3cret@127.0.0.1:%silent/postgres"
        "?connect_timeout=2 | | file-error | did not answer | 1900 | 6000",
        "silent server, a stop | postgresql://merlax_admin:s3cret@127.0.0.1:%silent/postgres | 200 | "
        "abandoned | "
        "stopped | 150 | 600",
        "an address libpq cannot read | postgresql://merlax_admin:s3cret@[::1/postgres | | file-error | IPv6 "
        "| "
        "0 | 5000",
        "tables not made yet | %empty | | file-error | merlax-bootloader-cli db-init | 0 | 5000",
        "no such range | %admin | | file-error | there is no serial range | 0 | 5000",
    });
}

void TestPgLedger::unreachable() {
    auto [uri, stopAfter, outcome, fragment, low, high] = fields<6>();
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    uri.replace(QStringLiteral("%silent"), QString::number(silent.serverPort()));
    uri.replace(QStringLiteral("%port"), PgTestServer::port());
    if (uri == QLatin1String("%empty")) {
        PgTestServer::admin("CREATE DATABASE merlax_empty"); // there already after an earlier run
        uri = PgTestServer::adminUri().replace(QStringLiteral("/postgres"), QStringLiteral("/merlax_empty"));
    }
    if (uri == QLatin1String("%admin")) {
        PgTestServer::freshRange(); // the tables are made, whatever ran before
        uri = PgTestServer::adminUri();
    }
    QElapsedTimer clock;
    clock.start();
    const qint64 stopAfterMs = stopAfter.isEmpty() ? -1 : stopAfter.toLongLong();
    const StopRequested stop = [&clock, stopAfterMs] {
        return stopAfterMs >= 0 && clock.elapsed() >= stopAfterMs;
    };
    PgLedger ledger(uri, QStringLiteral("nowhere"));
    const LedgerView view = ledger.open(stop);
    QVERIFY_BETWEEN(clock.elapsed(), low.toLongLong(), high.toLongLong());
    QCOMPARE(QString::fromLatin1(outcomeName(view.outcome)), outcome);
    QVERIFY2(view.error.contains(fragment), qPrintable(view.error));
    QVERIFY(!ledger.isOpen());
    // The password is never shown.
    for (const QString& shown : {view.error, ledger.name()}) {
        QVERIFY2(!shown.contains(QLatin1String("s3cret")), qPrintable(shown));
        QVERIFY2(!shown.contains(adminPassword()), qPrintable(shown));
    }
}

void TestPgLedger::stations_data() {
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("units");
    QTest::addColumn<bool>("killOne");
    QTest::addColumn<bool>("restartServer");
    QTest::addColumn<int>("paceMs"); // the time a module takes between reserve and confirm
    QTest::newRow("many stations, distinct serials") << 8 << 25 << false << false << 0;
    QTest::newRow("one killed between reserve and confirm") << 3 << 5 << true << false << 0;
    QTest::newRow("the server stopped and started mid-loop") << 3 << 40 << false << true << 50;
}

void TestPgLedger::stations() {
    QFETCH(int, stations);
    QFETCH(int, units);
    QFETCH(bool, killOne);
    QFETCH(bool, restartServer);
    QFETCH(int, paceMs);
    const QString range = PgTestServer::freshRange();
    QVERIFY(!range.isEmpty());
    const QStringList common{"--db", PgTestServer::adminUri(), "--range", range};

    std::optional<qint32> killed;
    if (killOne) {
        QProcess holder;
        holder.start(QStringLiteral(MERLAX_STATION), common + QStringList{"--hold-after-reserve"});
        QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() == QProcess::NotRunning, 20000);
        const QByteArray line = holder.readLine().trimmed();
        QVERIFY2(line.startsWith("reserved "), line.constData());
        killed = line.mid(9).toInt();
        holder.kill(); // SIGKILL: no chance to clean up
        QVERIFY(holder.waitForFinished(10000));
    }

    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < stations; ++i) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->start(QStringLiteral(MERLAX_STATION),
                              common + QStringList{"--units", QString::number(units), "--pace-ms",
                                                   QString::number(paceMs), "--give-up-after", "90"});
    }
    QByteArray output;
    const auto collect = [&] {
        for (auto& station : running)
            output += station->readAllStandardOutput();
        return output;
    };
    if (restartServer) {
        QTRY_VERIFY_WITH_TIMEOUT(collect().count("logged ") >= stations * units / 4, 30000);
        QVERIFY(PgTestServer::control(QStringLiteral("stop")));
        // The stations were still at work when the server went.
        QVERIFY(collect().count("logged ") < stations * units);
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
            QVERIFY2(!reserved.contains(serial), qPrintable(QStringLiteral("%1 given twice").arg(serial)));
            reserved.insert(serial);
        }
    }
    QCOMPARE(logged.size(), stations * units);
    if (killed)
        QVERIFY(!reserved.contains(*killed));

    PgLedger ledger(PgTestServer::adminUri(), range);
    const LedgerView view = ledger.open({});
    QVERIFY2(view.succeeded(), qPrintable(view.error));
    QSet<qint32> open;
    for (const Reservation& unit : view.open)
        open.insert(unit.serial);
    if (killed)
        QVERIFY(open.contains(*killed));
    // Spent is what was logged and what stays reserved, and nothing else.
    QCOMPARE(open & logged, QSet<qint32>());
    for (qint32 serial = 1; serial <= *view.next + 1; ++serial)
        QCOMPARE(view.spent.contains(serial), logged.contains(serial) || open.contains(serial));
    QCOMPARE(ledger.exportRecords().size(), 100 * stations * units);
}

void TestPgLedger::confirmRetry_data() {
    QTest::addColumn<bool>("serverBack");
    QTest::newRow("the server back within the retry time: logged") << true;
    QTest::newRow("the server gone for longer: reported with the serial") << false;
}

void TestPgLedger::confirmRetry() {
    QFETCH(bool, serverBack);
    const QString range = PgTestServer::freshRange();
    PgLedger::Timing timing;
    timing.confirmRetry = serverBack ? std::chrono::seconds(30) : std::chrono::seconds(1);
    timing.retryPause = std::chrono::milliseconds(200);
    PgLedger ledger(PgTestServer::adminUri(), range, timing);
    QVERIFY(ledger.open({}).succeeded());
    const LedgerWrite reserved = ledger.reserve(reservation(), std::nullopt);
    QVERIFY(reserved.succeeded());

    QVERIFY(PgTestServer::control(QStringLiteral("stop")));
    if (serverBack)
        PgTestServer::controlLater(QStringLiteral("start"), this); // comes back while confirm tries again
    QElapsedTimer clock;
    clock.start();
    const LedgerWrite confirmed = ledger.confirm(unitFor(reserved.serial, recordFor(reserved.serial)));
    const qint64 took = clock.elapsed();
    if (!serverBack)
        QVERIFY(PgTestServer::control(QStringLiteral("start")));
    QTRY_VERIFY_WITH_TIMEOUT(ledger.beginTurn({}, {}).succeeded(), 30000);

    const LedgerView view = ledger.beginTurn({}, {});
    if (serverBack) {
        QVERIFY2(confirmed.succeeded(), qPrintable(confirmed.error));
        QCOMPARE(ledger.exportRecords(), recordFor(reserved.serial));
    } else {
        QCOMPARE(confirmed.outcome, Outcome::FileError);
        QVERIFY2(
            confirmed.error.contains(
                QStringLiteral("Serial number %1 is in the module; it stays reserved.").arg(reserved.serial)),
            qPrintable(confirmed.error));
        QVERIFY_BETWEEN(took, 800, 10000);
        QVERIFY(view.openReservation(reserved.serial));
    }
}

void TestPgLedger::exchangeFile() {
    QTemporaryDir dir;
    const QString range = PgTestServer::freshRange();
    const QString admin = PgTestServer::adminUri();
    PgLedger ledger(admin, range);
    QVERIFY(ledger.open({}).succeeded());

    // A file station logs the same units in the same order.
    SerialDatabase station;
    QVERIFY(!station.open(dir.filePath("station.ser")).failed);
    QList<qint32> serials;
    for (int i = 0; i < 3; ++i)
        serials << ledger.reserve(reservation(), std::nullopt).serial;
    for (const qint32 serial : {serials[1], serials[0], serials[2]}) {
        QVERIFY(ledger.confirm(unitFor(serial, recordFor(serial))).succeeded());
        QVERIFY(station.append(recordFor(serial)));
    }
    station.close();
    QFile stationFile(dir.filePath("station.ser"));
    QVERIFY(stationFile.open(QIODevice::ReadOnly));
    const QByteArray stationLog = stationFile.readAll();

    const QString imported = range + QStringLiteral("-imported");
    struct Run {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* compareWith; // the file then holds the station's log
    };
    const Run runs[] = {
        {"export",
         {"--json", "export-serials", "--db", admin, "--range", range, dir.filePath("out.ser")},
         0,
         "out.ser"},
        {"import starts a range",
         {"import-serials", "--db", admin, "--range", imported, dir.filePath("station.ser")},
         0,
         nullptr},
        {"the imported range exports the same",
         {"export-serials", "--db", admin, "--range", imported, dir.filePath("again.ser")},
         0,
         "again.ser"},
        {"import onto a range with units",
         {"import-serials", "--db", admin, "--range", range, dir.filePath("out.ser")},
         6,
         nullptr},
        {"export after the refused import",
         {"export-serials", "--db", admin, "--range", range, dir.filePath("after.ser")},
         0,
         "after.ser"},
    };
    for (const Run& run : runs) {
        const CliRun done = cli(run.arguments);
        QVERIFY2(done.exitCode == run.exitCode, qPrintable(QString::fromUtf8(run.name) + ": " + done.err));
        QVERIFY2(!(done.out + done.err).contains(adminPassword()), run.name);
        if (run.compareWith) {
            QFile written(dir.filePath(run.compareWith));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY2(written.readAll() == stationLog, run.name);
        }
    }
    // The imported range goes on after its highest number.
    PgLedger importedLedger(admin, imported);
    const LedgerView view = importedLedger.open({});
    QVERIFY(view.succeeded());
    QCOMPARE(view.next, std::optional<qint32>(serials[2] + 1));
}

void TestPgLedger::stationRole() {
    const QString role = QStringLiteral("station_%1").arg(QCoreApplication::applicationPid());
    PgTestServer::admin(qPrintable(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role)));
    QVERIFY(
        PgTestServer::admin(qPrintable(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw'").arg(role))).ok());
    const QString range = PgTestServer::freshRange();
    QCOMPARE(cli({"db-init", "--db", PgTestServer::adminUri(), "--grant-station", role}).exitCode, 0);

    PgLedger ledger(PgTestServer::uriFor(role, QStringLiteral("pw")), range);
    const LedgerView view = ledger.open({});
    QVERIFY2(view.succeeded(), qPrintable(view.error));
    const LedgerWrite first = ledger.reserve(reservation(), std::nullopt);
    QVERIFY2(first.succeeded(), qPrintable(first.error));
    const LedgerWrite confirmed = ledger.confirm(unitFor(first.serial, recordFor(first.serial)));
    QVERIFY2(confirmed.succeeded(), qPrintable(confirmed.error));
    const LedgerWrite second = ledger.reserve(reservation(), std::nullopt);
    QVERIFY2(second.succeeded(), qPrintable(second.error));
    const LedgerWrite cancelled = ledger.cancel(second.serial);
    QVERIFY2(cancelled.succeeded(), qPrintable(cancelled.error));
    QCOMPARE(ledger.exportRecords(), recordFor(first.serial));
    QCOMPARE(ledger.findUnit(QStringLiteral("%1").arg(first.serial, 6, 10, QLatin1Char('0'))).found,
             UnitLookup::Found::Logged);

    // A station cannot make ranges of its own.
    PgConnection asStation;
    QVERIFY(
        asStation.open(PgTestServer::uriFor(role, QStringLiteral("pw")), std::chrono::seconds(5), {}).ok());
    PgRangeSetup::NewRange own;
    own.name = range + QStringLiteral("-own");
    QVERIFY(!PgRangeSetup::create(asStation, own, std::chrono::seconds(5), {}).ok);
}

void TestPgLedger::recovery_data() {
    addRows({
        "a logged unit | 000001 | logged | 5A010A0100000000",
        "reserved, never logged | 000002 | reserved | 5A010A0200000000",
        "not in the range | 004711 | not found | 0000000000000000",
        "four digits | 0001 | bad code | 0000000000000000",
        "a letter | 00001A | bad code | 0000000000000000",
        "serial 0 | 000000 | bad code | 0000000000000000",
    });
}

void TestPgLedger::recovery() {
    const auto [code, found, block] = fields<3>();
    const QString range = PgTestServer::freshRange();
    PgLedger ledger(PgTestServer::adminUri(), range);
    QVERIFY(ledger.open({}).succeeded());
    QVERIFY(ledger.reserve(reservation(), std::nullopt).succeeded());
    QVERIFY(ledger.confirm(unitFor(1, recordFor(1))).succeeded());
    QVERIFY(ledger.reserve(reservation(), std::nullopt).succeeded());

    const UnitLookup lookup = ledger.findUnit(code);
    const char* names[] = {"logged", "reserved", "not found", "bad code", "failed"};
    QCOMPARE(QString::fromLatin1(names[int(lookup.found)]), found);
    QByteArray bytes;
    for (const qint16 byte : lookup.block)
        bytes.append(char(byte));
    QCOMPARE(QString::fromLatin1(bytes.toHex().toUpper()), block);
}

// Stations of the command line, each on a module of its own, numbering
// modules from one range in a mixed run: one module pulled before its
// read-back, one station killed the moment its module took the block. No
// serial number is in two modules; the range exports exactly the records of
// the units logged, as a file station would have written them; the pulled
// module, put back, is logged under its number.
void TestPgLedger::loggingStations() {
    const QString range = PgTestServer::freshRange();
    const QStringList log{"log-serial", "--db",    PgTestServer::adminUri(), "--range",
                          range,        "--block", "90,1,10,0,0,0,0,0"};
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
    QList<QByteArray> records;
    for (auto& station : stations) {
        QSignalSpy done(station.get(), &QProcess::finished);
        QVERIFY(station->state() == QProcess::NotRunning || done.wait(60000));
        const QJsonObject result = QJsonDocument::fromJson(station->readAllStandardOutput()).object();
        if (result["serialState"].toString() == QLatin1String("logged"))
            records << result["record"].toString().toLatin1();
    }
    QSet<int> held;
    for (const VirtualModule& module : modules)
        held.insert(module.identity.serial);
    QCOMPARE(held.size(), int(modules.size()));
    QCOMPARE(records.size(), 3);

    QTemporaryDir dir;
    QCOMPARE(
        cli({"export-serials", "--db", PgTestServer::adminUri(), "--range", range, dir.filePath("out.ser")})
            .exitCode,
        0);
    QFile exported(dir.filePath("out.ser"));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QList<QByteArray> written;
    for (const QByteArray all = exported.readAll(); written.size() * 100 < all.size();)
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

QTEST_GUILESS_MAIN(TestPgLedger)
#include "tst_PgLedger.moc"
