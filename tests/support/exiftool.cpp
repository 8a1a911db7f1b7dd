/*
 * Feeds each query to a long-lived child process through its standard input and reads standard
 * output until a numbered end marker arrives. A query starts the process when none is running, so
 * the query after a timeout or a crash gets a fresh one. Failures are recorded against the running
 * test and come back as an empty array. All queries share one instance, which is stopped while the
 * application is being torn down.
 */
#include "support/exiftool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

constexpr int ANSWER_TIMEOUT_MS = 60000;

class StayOpenExifTool {
public:
    ~StayOpenExifTool() { stop(); }

    QByteArray run(const QStringList& args) {
        for (const QString& arg : args) {
            // The argument file holds one argument per line and trims each line.
            if (arg.contains('\n') || arg != arg.trimmed() || arg.startsWith('#'))
                return _failed(QStringLiteral("argument cannot pass through -@: \"%1\"").arg(arg));
        }
        if (!_start())
            return {};
        // ExifTool closes the output of -execute7 with {ready7}, so the number ties an answer to
        // its own query.
        const QByteArray marker = "{ready" + QByteArray::number(++_queries) + "}\n";
        QByteArray command;
        for (const QString& arg : args)
            command += arg.toUtf8() + '\n';
        command += "-execute" + QByteArray::number(_queries) + '\n';
        _process->write(command);

        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.endsWith(marker)) {
            // The clock covers the whole answer: output that trickles in does not extend the
            // limit.
            const qint64 left = ANSWER_TIMEOUT_MS - clock.elapsed();
            if (left <= 0 || _process->state() != QProcess::Running) {
                // Ending the process here keeps a late answer from being read as part of the next
                // query's output.
                stop();
                return _failed(QStringLiteral("exiftool gave no answer to: %1").arg(args.join(' ')));
            }
            _process->waitForReadyRead(static_cast<int>(left));
            out += _process->readAllStandardOutput();
        }
        out.chop(marker.size());
        return out;
    }

    void stop() {
        if (!_process)
            return;
        if (_process->state() == QProcess::Running) {
            _process->write("-stay_open\nFalse\n");
            _process->closeWriteChannel();
            // A process that ignores the request for 5 s is killed, so a hung one cannot block the
            // end of the tests.
            if (!_process->waitForFinished(5000)) {
                _process->kill();
                _process->waitForFinished(5000);
            }
        }
        _process.reset();
    }

private:
    bool _start() {
        if (_process && _process->state() == QProcess::Running)
            return true;
        _process = std::make_unique<QProcess>();
        _process->setStandardErrorFile(QProcess::nullDevice());
        _process->start(QStringLiteral("exiftool"), {QStringLiteral("-stay_open"), QStringLiteral("True"),
                                                     QStringLiteral("-@"), QStringLiteral("-")});
        if (!_process->waitForStarted(ANSWER_TIMEOUT_MS)) {
            const QString error = _process->errorString();
            _process.reset();
            // Called only to record the failure; run() returns the empty answer itself.
            _failed(QStringLiteral("exiftool did not start: %1").arg(error));
            return false;
        }
        return true;
    }

    static QByteArray _failed(const QString& message) {
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        return {};
    }

    std::unique_ptr<QProcess> _process;
    int _queries = 0;
};

StayOpenExifTool& session() {
    static StayOpenExifTool instance;
    // Runs once, on the first call, after the instance exists. The post routine must be a plain
    // function pointer, so its lambda captures nothing and reaches the instance as a static. Once
    // it has run, the destructor's stop() finds no process and returns at once.
    static const bool stop_with_application = [] {
        // A QProcess must end while the application's event dispatcher still exists; without an
        // application the static's destructor ends it.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { instance.stop(); });
        return true;
    }();
    Q_UNUSED(stop_with_application);
    return instance;
}

} // namespace

bool have_exiftool() {
    return !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
}

bool test_tools_required() {
    return qEnvironmentVariable("CI") == QLatin1String("true") ||
           qEnvironmentVariable("VELLMARK_REQUIRE_TOOLS") == QLatin1String("1");
}

QByteArray exiftool(const QStringList& args) {
    return session().run(args);
}
