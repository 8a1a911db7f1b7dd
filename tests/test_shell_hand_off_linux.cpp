// Revealing a file in the file manager, against a private session bus and a stand-in xdg-open.
#include "utils/file_utils.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

// Answers ShowItems the way a file manager would, but only writes down what it was asked.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per ShowItems call, holding the URIs exactly as they arrived.
    QList<QStringList> calls;

public slots:
    // The slot's name and parameter types form the D-Bus method signature, so startup_id has to
    // stay although it isn't used.
    void ShowItems(const QStringList& uris, const QString& startup_id) {
        Q_UNUSED(startup_id);
        calls << uris;
    }
};

// The tests share one private bus, one temporary folder and a changed PATH, all set up in
// initTestCase. They run in declaration order.
class TestShellHandOff : public QObject {
    Q_OBJECT

    QProcess _bus_daemon;
    QString _bus_address;
    std::unique_ptr<QTemporaryDir> _folder;
    QByteArray _saved_path;
    QString _xdg_open_record;

    // A stand-in for xdg-open that records its arguments, one per line.
    QString install_fake_xdg_open() {
        // Returns the path of the argument record, or an empty string if the script can't be
        // written.
        const QString script = _folder->filePath("bin/xdg-open");
        QDir().mkpath(_folder->filePath("bin"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // Writes to a temporary name and renames it, so the record is complete as soon as it
        // exists; the test reads it right after seeing it appear.
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script + ".args";
    }

private slots:
    void initTestCase() {
        _folder = std::make_unique<QTemporaryDir>();
        QVERIFY(_folder->isValid());
        // --nofork keeps the daemon as our child so that terminate() reaches it, and
        // --print-address=1 sends the address to the standard output read below.
        _bus_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!_bus_daemon.waitForStarted() || !_bus_daemon.waitForReadyRead())
            QSKIP("no dbus-daemon to run a private session bus");
        _bus_address = QString::fromUtf8(_bus_daemon.readLine()).trimmed();
        QVERIFY(!_bus_address.isEmpty());
        // Must come before the first sessionBus() call: Qt opens that connection once and keeps
        // it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", _bus_address.toUtf8());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // Nothing real is ever launched: xdg-open is the stand-in for every test.
        _xdg_open_record = install_fake_xdg_open();
        QVERIFY(!_xdg_open_record.isEmpty());
        _saved_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(_folder->filePath("bin")) + ":" + _saved_path);
    }

    void cleanupTestCase() {
        qputenv("PATH", _saved_path);
        _bus_daemon.terminate();
        _bus_daemon.waitForFinished();
    }

    void reveal_asks_the_file_manager_over_dbus() {
        // A second, named connection plays the file manager's side of the bus, apart from
        // sessionBus(). The object is registered before the service name, so whoever sees the name
        // finds the object too.
        QDBusConnection service = QDBusConnection::connectToBus(_bus_address, "fake-file-manager");
        FakeFileManager manager;
        QVERIFY(service.registerObject("/org/freedesktop/FileManager1", &manager,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService("org.freedesktop.FileManager1"));
        // The space, the # and the Chinese characters need percent-encoding; a bare # would start
        // a URL fragment and cut the name short.
        const QString photo = _folder->filePath("航拍 #1.jpg");

        open_in_explorer(photo);

        // Keeps the event loop turning, which lets the call be delivered to the manager in this
        // thread.
        QTRY_COMPARE(manager.calls.size(), 1);
        QCOMPARE(manager.calls.first(), QStringList{QUrl::fromLocalFile(photo).toString(QUrl::FullyEncoded)});
        QVERIFY(manager.calls.first().first().startsWith("file:///"));
        QCOMPARE(QUrl(manager.calls.first().first()).toLocalFile(), photo);
        // Gives the name up again; the following tests wait until nobody owns it.
        service.unregisterService("org.freedesktop.FileManager1");
        QDBusConnection::disconnectFromBus("fake-file-manager");
    }

    void reveal_without_a_file_manager_opens_the_folder() {
        QTRY_VERIFY(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.FileManager1"));
        const QString photo = _folder->filePath("sub folder/x.jpg");

        open_in_explorer(photo);

        QTRY_VERIFY(QFile::exists(_xdg_open_record));
        QFile file(_xdg_open_record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The folder is passed, not the file. One line in the record means one argument, so the
        // space in the name didn't split it.
        QCOMPARE(QString::fromUtf8(file.readAll()), _folder->filePath("sub folder") + "\n");
    }

    // Neither the service nor xdg-open: the failure is reported, not a success.
    void reveal_with_nothing_to_ask_fails() {
        QTRY_VERIFY(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.FileManager1"));
        const QByteArray path = qgetenv("PATH");
        // This folder is never created, so no xdg-open can be found through PATH.
        qputenv("PATH", QFile::encodeName(_folder->filePath("empty-bin")));
        const bool revealed = open_in_explorer(_folder->filePath("x.jpg"));
        // Restored before the check, because a failing QVERIFY returns at once and would leave
        // PATH changed.
        qputenv("PATH", path);
        QVERIFY(!revealed);
    }
};

QTEST_GUILESS_MAIN(TestShellHandOff)
#include "test_shell_hand_off_linux.moc"
