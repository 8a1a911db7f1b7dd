/*
 * Writes and reads whole files for tests, with two answers to an unreadable file: read_file
 * records a test failure, while content_of returns a marker that folder_state can store and
 * compare.
 */
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QtTest>

void make_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    // By default QVERIFY2 returns from this helper only, so the calling test runs on after the
    // recorded failure.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QVERIFY2(file.write(content) == content.size(), qPrintable(path));
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // QVERIFY2 holds a bare return, which a function returning a value cannot use, hence the
        // direct qFail.
        QTest::qFail(qPrintable(QStringLiteral("cannot read %1: %2").arg(path, file.errorString())), __FILE__,
                     __LINE__);
        return {};
    }
    return file.readAll();
}

QByteArray content_of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

QMap<QString, QByteArray> folder_state(const QString& folder) {
    QMap<QString, QByteArray> state;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        state.insert(name, content_of(dir.filePath(name)));
    return state;
}
