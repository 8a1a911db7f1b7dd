// File names that are no UTF-8: each command acts on the file the bytes name, never on the one whose
// name reads the same after decoding (bad\xff.jpg and bad\uFFFD.jpg are two photos), and shows it escaped.
#include "support/test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Names are kept as std::string throughout, since a QString cannot hold a lone 0xff byte.
const std::string BAD = "bad\xff";               // not UTF-8
const std::string LOOKALIKE = "bad\xef\xbf\xbd"; // what BAD becomes when decoded with replacement

struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Every byte of an argument reaches the program: the shell rebuilds each one from octal escapes, as
// QProcess would pass its arguments through text.
Run run_meta(const std::vector<std::string>& args, const QString& folder) {
    // $0 is the program's path, the first argument after the script. exec hands the shell's
    // process to it, so the exit code read below is the program's.
    QString script = QStringLiteral("exec \"$0\"");
    for (const std::string& arg : args) {
        QString escaped;
        // The loop variable must be unsigned: 0xff is then 255 and becomes \0377, the zero-led
        // octal form that %b reads. A plain letter such as b becomes \0142.
        for (const unsigned char c : arg)
            escaped += QStringLiteral("\\%1").arg(unsigned(c), 4, 8, QLatin1Char('0'));
        // The escaped text is only backslashes and digits, so it cannot close the single quotes.
        // The double quotes keep an argument with spaces, or an empty one, as one word; a trailing
        // newline would be lost, as $( ) strips it.
        script += QStringLiteral(" \"$(printf '%b' '%1')\"").arg(escaped);
    }
    QProcess p;
    // Tests can pass bare file names, which the program resolves against this folder.
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("/bin/sh"), {"-c", script, QStringLiteral(VELLMARK_BUILD_DIR "/vellmark-meta")});
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray fixture(const char* name) {
    return read_file(QStringLiteral(VELLMARK_TEST_DATA "/") + QLatin1String(name));
}

std::string in(const QTemporaryDir& dir, const std::string& name) {
    return dir.path().toStdString() + "/" + name;
}

bool put(const std::string& path, const QByteArray& bytes) {
    // Opened by its bytes, as QFile would first need the name as text.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    // close comes first in the condition so that the descriptor is released even after a short
    // write, which counts as a failure.
    return ::close(fd) == 0 && written;
}

// A file that cannot be opened gives an empty array, the same as an empty file; callers compare
// with content that is not empty or look for text in it.
QByteArray get(const std::string& path) {
    QByteArray bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, qsizetype(n));
    ::close(fd);
    return bytes;
}

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The folder's names as bytes; Qt's listing would decode them.
std::vector<std::string> names_in(const QTemporaryDir& dir) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list.
    if (DIR* folder = ::opendir(QFile::encodeName(dir.path()).constData())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(folder);
    }
    return names;
}

} // namespace

// Qt Test calls init before and cleanup after each test function, so each one starts with just the
// two photos and may add or rewrite files freely.
class TestMetaCliNames : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> _dir; // a fresh folder for each test
    QString _shown_bad;                  // the folder's path and BAD's name as messages show it
    QString _shown_lookalike;            // the same for LOOKALIKE

private slots:
    void init();
    void cleanup();
    void info_of_a_folder_lists_both_photos();
    void info_of_a_named_photo();
    void export_writes_beside_the_named_photo();
    void geojson_shows_the_name_escaped();
    void writeback_rewrites_the_named_photo_only();
};

// BAD holds a position, LOOKALIKE none: a command that confused them shows the wrong one.
void TestMetaCliNames::init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    QVERIFY(put(in(*_dir, BAD + ".jpg"), fixture("gps_ii.jpg")));
    QVERIFY(put(in(*_dir, LOOKALIKE + ".jpg"), fixture("no_exif.jpg")));
    // The bad byte is expected as four visible characters, \xff. LOOKALIKE is valid UTF-8, so its
    // U+FFFD is expected unchanged.
    _shown_bad = _dir->path() + "/bad\\xff.jpg";
    _shown_lookalike = _dir->path() + QStringLiteral("/bad\uFFFD.jpg");
}

// QTemporaryDir would remove the files by their decoded names, and miss these.
void TestMetaCliNames::cleanup() {
    // names_in has finished reading the folder before the first unlink. The emptied folder itself
    // goes when _dir is replaced or destroyed.
    for (const std::string& name : names_in(*_dir))
        ::unlink(in(*_dir, name).c_str());
}

void TestMetaCliNames::info_of_a_folder_lists_both_photos() {
    const Run r = run_meta({"info", _dir->path().toStdString()}, _dir->path());
    QCOMPARE(r.status, 0);
    const QStringList lines = r.out.split('\n');
    const qsizetype bad = lines.indexOf("# " + _shown_bad);
    const qsizetype lookalike = lines.indexOf("# " + _shown_lookalike);
    QVERIFY2(bad >= 0 && lookalike >= 0, qPrintable(r.out));
    // Takes the first gps line below the given header, which ties each position to its photo
    // whichever of the two is listed first.
    const auto gps_after = [&lines](qsizetype header) {
        for (qsizetype i = header + 1; i < lines.size(); ++i) {
            if (lines[i].startsWith("gps\t"))
                return lines[i];
        }
        return QString();
    };
    QCOMPARE(gps_after(bad), QStringLiteral("gps\t22.536250°N, 113.935347°E"));
    QCOMPARE(gps_after(lookalike), QStringLiteral("gps\tNo GPS"));
}

void TestMetaCliNames::info_of_a_named_photo() {
    const Run r = run_meta({"info", "--json", BAD + ".jpg"}, _dir->path());
    QCOMPARE(r.status, 0);
    const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).array().first().toObject();
    // The argument was a bare name, but the report gives the full path, escaped.
    QCOMPARE(report.value("path").toString(), _shown_bad);
    QCOMPARE(report.value("gps").toString(), QStringLiteral("22.536250°N, 113.935347°E"));

    // A name that matches no file must be escaped in the error message as well.
    const Run missing = run_meta({"info", "gone\xfe.jpg"}, _dir->path());
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.contains(_dir->path() + "/gone\\xfe.jpg"), qPrintable(missing.err));
}

void TestMetaCliNames::export_writes_beside_the_named_photo() {
    const Run r = run_meta({"export", BAD + ".jpg", "-o", BAD + ".json"}, _dir->path());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The printed output name stays relative, as it was given, with the byte escaped; only the
    // file on disk has the raw byte.
    QCOMPARE(r.out, QStringLiteral("bad\\xff.json\n"));
    const QJsonObject document = QJsonDocument::fromJson(get(in(*_dir, BAD + ".json"))).object();
    QCOMPARE(document.value("source_file").toString(), QStringLiteral("bad\\xff.jpg"));
    QVERIFY(document.value("exif").toObject().contains("GPS"));
    // A program that had decoded the output name would have created this file instead.
    QVERIFY(!exists(in(*_dir, LOOKALIKE + ".json")));

    // Without -o the program picks the name itself. The photo's folder is also the working folder
    // here.
    const Run beside = run_meta({"export", BAD + ".jpg"}, _dir->path());
    QVERIFY2(beside.status == 0, qPrintable(beside.err));
    const std::vector<std::string> names = names_in(*_dir);
    // rfind from position 0 is a starts-with test on raw bytes; what follows the second underscore
    // is left open.
    QVERIFY(std::any_of(names.begin(), names.end(),
                        [](const std::string& name) { return name.rfind("EXIF_" + BAD + "_", 0) == 0; }));
}

void TestMetaCliNames::geojson_shows_the_name_escaped() {
    const Run r = run_meta({"geojson", _dir->path().toStdString()}, _dir->path());
    QCOMPARE(r.status, 0);
    const QJsonArray features = QJsonDocument::fromJson(r.out.toUtf8()).object().value("features").toArray();
    // Only BAD has a position, so it is the only feature. LOOKALIKE is mentioned on standard
    // error, and leaving it out does not change the status.
    QCOMPARE(features.size(), 1);
    QCOMPARE(features.first().toObject().value("properties").toObject().value("file").toString(), _shown_bad);
    QVERIFY2(r.err.contains(_shown_lookalike + ": no GPS"), qPrintable(r.err));
}

// Once, a write-back of BAD rewrote LOOKALIKE and backed that up.
void TestMetaCliNames::writeback_rewrites_the_named_photo_only() {
    QVERIFY(put(in(*_dir, "doc.json"), R"({"exif": {"Image": {"Software": "renamed"}}})"));
    // Taken before the run, for comparison with the bytes afterwards.
    const QByteArray lookalike = get(in(*_dir, LOOKALIKE + ".jpg"));
    const Run r = run_meta({"writeback", BAD + ".jpg", "doc.json"}, _dir->path());
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(get(in(*_dir, BAD + ".jpg")).contains("renamed"));
    // The backup holds the photo as init wrote it, before the new Software value went in, and its
    // name keeps the raw byte.
    QCOMPARE(get(in(*_dir, BAD + ".jpg.bak")), fixture("gps_ii.jpg"));
    QCOMPARE(get(in(*_dir, LOOKALIKE + ".jpg")), lookalike);
    QVERIFY(!exists(in(*_dir, LOOKALIKE + ".jpg.bak")));
}

QTEST_GUILESS_MAIN(TestMetaCliNames)
#include "test_meta_cli_names_linux.moc"
