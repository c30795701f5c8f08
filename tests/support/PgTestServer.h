#pragma once

#include "PgConnection.h"
#include "PgRangeSetup.h"
#include "PgSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>

// The PostgreSQL server the test command started for this build tree
// (scripts/pg-test-server.sh, run by the CTest fixture "pg_server"), with a
// superuser "merlax_admin". MERLAX_PG_STATE and MERLAX_PG_SCRIPT come from the
// build.
namespace PgTestServer {

inline QString state() {
    return QStringLiteral(MERLAX_PG_STATE);
}

// postgresql://merlax_admin:PASSWORD@127.0.0.1:PORT/postgres
inline QString adminUri() {
    QFile file(state() + QStringLiteral("/uri"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

inline QString port() {
    return adminUri().section(QLatin1Char(':'), -1).section(QLatin1Char('/'), 0, 0);
}

// The same server as another user.
inline QString uriFor(const QString& user, const QString& password) {
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/postgres").arg(user, password, port());
}

// Stops the server ("stop") or starts it again ("start"), and waits for it.
inline bool control(const QString& command) {
    QProcess script;
    script.start(QStringLiteral(MERLAX_PG_SCRIPT), {command, state()});
    return script.waitForFinished(60000) && script.exitCode() == 0;
}

// Runs the script without waiting: the caller's event loop goes on meanwhile.
inline QProcess* controlLater(const QString& command, QObject* parent) {
    auto* script = new QProcess(parent);
    script->start(QStringLiteral(MERLAX_PG_SCRIPT), {command, state()});
    return script;
}

inline PgResult admin(const char* sql, const QList<PgValue>& values = {}) {
    PgConnection connection;
    PgResult opened = connection.open(adminUri(), std::chrono::seconds(10), {});
    if (!opened.ok())
        return opened;
    return connection.exec(sql, values, std::chrono::seconds(30), {});
}

// A new range under a name no other test program or row uses, in a database
// whose tables are ready.
inline QString freshRange(qint32 lowest = 1, qint32 highest = 65535) {
    static int made = 0;
    const QString name = QStringLiteral("%1-%2-%3")
                             .arg(QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(++made);
    PgConnection connection;
    if (!connection.open(adminUri(), std::chrono::seconds(10), {}).ok())
        return {};
    if (!PgSchema::initialise(connection, std::chrono::seconds(30), {}).ok)
        return {};
    PgRangeSetup::NewRange range;
    range.name = name;
    range.lowest = lowest;
    range.highest = highest;
    range.memo = QStringLiteral("test");
    return PgRangeSetup::create(connection, range, std::chrono::seconds(30), {}).ok ? name : QString();
}

} // namespace PgTestServer
