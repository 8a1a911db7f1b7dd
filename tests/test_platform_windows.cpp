// The Windows file layer and shell hand-off on real files whose names hold Chinese and spaces: the paths
// cross into Win32 as UTF-16, and what another program does to a photo is what Windows lets it do.
#include "platform/file_ops.h"
#include "platform/folder_listing.h"
#include "platform/output_file.h"
#include "platform/path_text.h"
#include "shell/shell.h"
#include "utils/exif_json.h"
#include "utils/file_utils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/test_files.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstring>
#include <set>
#include <utility>

namespace {

// Wraps the whole array as a single part that points into `bytes`. In a call such as
// parts_of("new") the temporary array lives until the end of the full expression, and so outlasts
// the write it is passed to.
std::vector<platform::ByteView> parts_of(const QByteArray& bytes) {
    return {{reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())}};
}

// A handle on the file as another program would hold it, with its own sharing flags.
class OtherProgram {
public:
    // `sharing` states what others may do while this handle is open, and `access` what this
    // program does itself; Windows checks a later open against both. OPEN_EXISTING means that the
    // file must be there already. A failed open is not reported here, so tests check holds()
    // before they rely on the obstacle.
    OtherProgram(const QString& path, DWORD access, DWORD sharing)
        : _handle(CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                              access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    // A copy would close the same handle a second time.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    ~OtherProgram() {
        if (holds())
            CloseHandle(_handle);
    }
    bool holds() const { return _handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE _handle;
};

// The ids of the running processes started by this one under the program name `exe`.
std::set<DWORD> children_named(const wchar_t* exe) {
    std::set<DWORD> found;
    // Without a snapshot the set is empty, the same answer as when no such child runs.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the structure's size beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Matching the parent id leaves out processes of the same name that others started, such
        // as the desktop's own Explorer. The name is compared without regard to case.
        if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, exe) == 0)
            found.insert(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

} // namespace

// Tests work on files in a QTemporaryDir of their own. Where folder_state() is compared, the whole
// map of names and bytes must match, so an extra file fails the test just as a missing or changed
// one does.
class TestPlatformWindows : public QObject {
    Q_OBJECT

private slots:
    void rename_never_replaces_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("chinese") << "照片 一.jpg"
                                 << "照片 二.jpg";
        QTest::newRow("spaces, into chinese") << "drone shot 1.JPG"
                                              << "全景 航拍.JPG";
    }
    void rename_never_replaces() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        make_file(dir.filePath(from), "photo");

        // The target name is free at first, so the rename must go through and carry the bytes
        // along.
        const platform::RenameNoReplaceResult moved =
            platform::rename_no_replace(dir.filePath(from).toStdString(), dir.filePath(to).toStdString());
        QVERIFY2(moved.ok, moved.error.c_str());
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{to, "photo"}}));

        // Puts a different file back under the old name, so that both names are taken and their
        // contents tell the two files apart.
        make_file(dir.filePath(from), "another");
        const platform::RenameNoReplaceResult refused =
            platform::rename_no_replace(dir.filePath(from).toStdString(), dir.filePath(to).toStdString());
        QVERIFY(!refused.ok);
        // A taken name must not be reported as a matter of permissions: callers can tell the two
        // apart by this flag as well as by the code.
        QVERIFY(!refused.access_denied);
        QCOMPARE(refused.code, int(ERROR_ALREADY_EXISTS));
        QCOMPARE(QString::fromStdString(refused.error), QStringLiteral("文件已存在"));
        // After the refusal both files keep their own bytes.
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{from, "another"}, {to, "photo"}}));
    }

    // The file command keeps the extension and answers with the native path.
    void rename_file_gives_a_native_path() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        make_file(dir.filePath("原 图.jpg"), "photo");
        // The path goes in with forward slashes and the new name without an extension; the answer
        // must come back with backslashes and .jpg.
        const RenameResult result = ::rename_file(dir.path() + "/原 图.jpg", "新 名字");
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.new_path, QDir::toNativeSeparators(dir.path() + "/新 名字.jpg"));
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{"新 名字.jpg", "photo"}}));
    }

    // A program that holds the photo without letting others delete or rename it.
    void rename_of_a_held_file_is_denied() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath("被 占用.jpg");
        make_file(photo, "photo");
        // FILE_SHARE_DELETE is left out. Windows needs delete access to rename a file, so the
        // rename fails for as long as this handle is open, even though reading and writing are
        // shared.
        const OtherProgram other(photo, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        QVERIFY(other.holds());
        const RenameResult result = ::rename_file(photo, "别的");
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("文件被占用或没有权限，请关闭其他程序后重试"));
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{"被 占用.jpg", "photo"}}));
    }

    // The write-back reads the photo into memory, so nothing holds it when ReplaceFileW runs.
    void atomic_write_replaces_the_photo() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath("全景 照片.jpg");
        make_file(photo, "old bytes");
        const platform::ReadFileResult read = platform::read_regular_file(photo.toStdString());
        QVERIFY2(read.ok, read.error.c_str());
        const QByteArray head = "new ";
        // The parts are written one after the other: "new " followed by the "old bytes" just read
        // gives "new old bytes". They point into `head` and `read.bytes`, which must both stay
        // alive until the write returns.
        const std::vector<platform::ByteView> parts = {
            {reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())},
            {read.bytes.data(), read.bytes.size()}};
        // The stamp comes from the same read as the bytes being written back.
        const platform::FileResult written =
            platform::write_file_atomically(photo.toStdString(), parts, &read.stamp);
        QVERIFY2(written.ok, written.error.c_str());
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{"全景 照片.jpg", "new old bytes"}}));
    }

    // A refused replace leaves the photo as it was and no temporary file behind.
    void atomic_write_keeps_the_photo_on_failure_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("held open, no sharing of writes") << "held";
        QTest::newRow("read-only attribute") << "read-only";
    }
    void atomic_write_keeps_the_photo_on_failure() {
        QFETCH(QString, obstacle);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath("旧 照片.jpg");
        make_file(photo, "old");
        std::unique_ptr<OtherProgram> other;
        if (obstacle == "held") {
            // Sharing only reads denies others both writing and deleting, so the photo can't be
            // replaced while this handle is open.
            other = std::make_unique<OtherProgram>(photo, GENERIC_READ, FILE_SHARE_READ);
            QVERIFY(other->holds());
        } else {
            // Permissions without any write flag make Qt set the file's read-only attribute on
            // Windows.
            QVERIFY(QFile::setPermissions(photo, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        const platform::FileResult written =
            platform::write_file_atomically(photo.toStdString(), parts_of("new"));
        // The obstacle is cleared before the first check, because a failing QVERIFY returns at
        // once and a file still read-only could keep the temporary folder from being removed.
        other.reset();
        QFile::setPermissions(photo, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(!written.ok);
        // The message has to name the photo the user knows, not a temporary file used on the way.
        QVERIFY2(QString::fromStdString(written.error).contains("旧 照片.jpg"), written.error.c_str());
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{"旧 照片.jpg", "old"}}));
    }

    // The viewer reads a photo that an editor has open for writing.
    void reads_a_photo_another_program_writes() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath("编辑 中.jpg");
        make_file(photo, "pixels");
        // The editor holds write access, so a reader gets in only if its own open shares writing
        // too; otherwise Windows answers with a sharing violation. Both ways of reading are tried
        // below.
        const OtherProgram editor(photo, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        QVERIFY(editor.holds());
        platform::InputFile positioned;
        const platform::FileResult opened = positioned.open(photo.toStdString());
        QVERIFY2(opened.ok, opened.error.c_str());
        std::uint8_t at[16] = {};
        // "pixels" has 6 bytes, so from offset 2 only 4 are left. The read returns that count
        // instead of failing because the buffer has room for 16.
        QCOMPARE(positioned.read_at(2, at, sizeof at), std::int64_t(4));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(at), 4), QByteArray("xels"));
        platform::InputFile streamed;
        const platform::FileResult streaming = streamed.open(photo.toStdString());
        QVERIFY2(streaming.ok, streaming.error.c_str());
        std::uint8_t buffer[16] = {};
        // The sequential read starts at the beginning and gives all 6 bytes, again fewer than the
        // buffer holds.
        QCOMPARE(streamed.read(buffer, sizeof buffer), std::int64_t(6));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer), 6), QByteArray("pixels"));
    }

    // While the viewer decodes a photo, another program may still rename or delete it.
    void a_photo_being_read_can_go() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath("解码 中.jpg");
        const QString moved = dir.filePath("已 移走.jpg");
        make_file(photo, "pixels");
        // This file stays open through the rename and the delete below. Windows allows them only
        // if the open shared deletion, and that is what the test pins down.
        platform::InputFile streamed;
        const platform::FileResult opened = streamed.open(photo.toStdString());
        QVERIFY2(opened.ok, opened.error.c_str());
        // The wide strings made from these results are temporaries, which live until the Win32
        // call that uses them has returned.
        auto native = [](const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); };
        QVERIFY(MoveFileExW(native(photo).c_str(), native(moved).c_str(), 0));
        // Only the return value is checked: while a handle is open, the name of a deleted file may
        // linger in the folder until that handle closes.
        QVERIFY(DeleteFileW(native(moved).c_str()));
    }

    void reads_only_regular_files_data() {
        QTest::addColumn<QString>("path");
        // A relative name, so the test has to make its temporary folder the current one. NUL and
        // CONIN$ are device names wherever they are opened from.
        QTest::newRow("folder") << "目录 一";
        QTest::newRow("device") << "NUL";
        QTest::newRow("console") << "CONIN$";
    }
    void reads_only_regular_files() {
        QFETCH(QString, path);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("目录 一"));
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const platform::ReadFileResult read = platform::read_regular_file(path.toStdString());
        platform::InputFile streamed;
        const platform::FileResult streaming = streamed.open(path.toStdString());
        // Goes back before any result is checked. A failing QVERIFY would otherwise leave the
        // process in the temporary folder, and Windows does not remove a folder that is some
        // process's current one.
        QVERIFY(QDir::setCurrent(cwd));
        QVERIFY(!read.ok);
        // The error repeats the path as the caller gave it, relative or a device name.
        QVERIFY2(QString::fromStdString(read.error).contains(path), read.error.c_str());
        QVERIFY(!streaming.ok);
        QVERIFY2(QString::fromStdString(streaming.error).contains(path), streaming.error.c_str());
    }

    void backup_keeps_bytes_and_time() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath("备份 照片.jpg");
        QVERIFY(QFile::copy(QStringLiteral(VELLMARK_TEST_DATA "/gps_ii.jpg"), photo));
        const QByteArray bytes = read_file(photo);
        // The 123 milliseconds show whether the time is carried over in full or cut to whole
        // seconds, and UTC keeps the local time zone out of the comparison.
        const QDateTime modified(QDate(2021, 6, 7), QTime(8, 9, 10, 123), Qt::UTC);
        {
            // The inner block closes the file, so this handle is gone before the backup is made.
            QFile file(photo);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        // A document that changes nothing still makes the backup.
        const ExifJsonResult backup = write_exif_json_with_backup(
            photo.toStdString(), parse_json_bytes_for_writeback(R"({"exif": {}})").document);
        QVERIFY2(backup.ok, backup.message.c_str());
        // The suffix is added to the full name, extension included: 备份 照片.jpg.bak.
        QCOMPARE(content_of(photo + ".bak"), bytes);
        QCOMPARE(QFileInfo(photo + ".bak").lastModified().toUTC(), modified);
    }

    // A device the user names as an output is written into; a regular file there is replaced.
    void output_to_a_device_is_written_into() {
        // NUL can't be replaced by a new file as a regular output is, so it has to be opened and
        // written to.
        const platform::FileResult device = platform::write_output_file("NUL", parts_of("document"));
        QVERIFY2(device.ok, device.error.c_str());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("输出 文件.json");
        make_file(file, "old");
        const platform::FileResult replaced =
            platform::write_output_file(file.toStdString(), parts_of("new"));
        QVERIFY2(replaced.ok, replaced.error.c_str());
        QCOMPARE(content_of(file), QByteArray("new"));
        const platform::FileResult created =
            platform::write_output_file(dir.filePath("新 文件.json").toStdString(), parts_of("fresh"));
        // A path with no file yet is created, so an output need not exist beforehand.
        QVERIFY2(created.ok, created.error.c_str());
        QCOMPARE(content_of(dir.filePath("新 文件.json")), QByteArray("fresh"));
    }

    // Failures carry GetLastError's code and a Chinese reason from it, never FormatMessage's text.
    void failures_carry_the_code_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << "missing" << int(ERROR_FILE_NOT_FOUND) << "文件或文件夹不存在";
        // Windows tells a missing file from a missing folder on the way to it. The codes stay
        // distinct while the reason shown to the user is the same.
        QTest::newRow("missing folder") << "no folder" << int(ERROR_PATH_NOT_FOUND) << "文件或文件夹不存在";
        QTest::newRow("held file") << "held" << int(ERROR_SHARING_VIOLATION) << "文件正被其他程序占用";
        // This code is the platform layer's own, not a Win32 one: the refusal comes from the kind
        // of target.
        QTest::newRow("output into a folder") << "folder" << platform::NOT_A_REGULAR_FILE << "不是普通文件";
    }
    void failures_carry_the_code() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath("照片.jpg");
        platform::FileResult failure;
        if (kind == "missing") {
            const platform::ReadFileResult read = platform::read_regular_file(photo.toStdString());
            // The fields both result types share are copied over, so the checks after the branches
            // serve reads and writes alike.
            failure = {read.ok, read.error, read.code};
        } else if (kind == "no folder") {
            const platform::ReadFileResult read =
                platform::read_regular_file(dir.filePath("没有/照片.jpg").toStdString());
            failure = {read.ok, read.error, read.code};
        } else if (kind == "held") {
            make_file(photo, "photo");
            // Sharing nothing shuts out even readers, which gives ERROR_SHARING_VIOLATION. The
            // handle lives to the end of this branch and so covers the read.
            const OtherProgram other(photo, GENERIC_READ, 0);
            QVERIFY(other.holds());
            const platform::ReadFileResult read = platform::read_regular_file(photo.toStdString());
            failure = {read.ok, read.error, read.code};
        } else {
            failure = platform::write_output_file(dir.path().toStdString(), parts_of("x"));
        }
        QVERIFY(!failure.ok);
        QCOMPARE(failure.code, code);
        QVERIFY2(QString::fromStdString(failure.error).endsWith(reason), failure.error.c_str());
        // The step before the path and the reason after it: no Latin word of the system's own text.
        const QString message = QString::fromStdString(failure.error);
        // Takes the text before the first space and the text after the last ": ", and skips the
        // path between them, whose Latin letters (the .jpg, the temporary folder) are legitimate.
        // Two Latin letters in a row in what remains would betray a system message.
        const QString words = message.section(' ', 0, 0) + message.section(": ", -1);
        QVERIFY2(!words.contains(QRegularExpression("[A-Za-z]{2,}")), failure.error.c_str());
    }

    // A name with a lone surrogate has bytes of its own (WTF-8): it is listed, read and shown as itself,
    // never as the file whose name holds U+FFFD in its place.
    void lone_surrogate_names_are_their_own_files() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const std::wstring folder = QDir::toNativeSeparators(dir.path()).toStdWString();
        // 0xD800 is the first half of a surrogate pair with no second half, which NTFS accepts in
        // a name but UTF-16 does not allow as text. A lossy conversion turns it into U+FFFD, the
        // name of the second file, so the differing contents reveal which of the two was opened.
        const std::wstring odd = folder + L"\\a" + wchar_t(0xD800) + L".jpg";
        const std::wstring lookalike = folder + L"\\a" + wchar_t(0xFFFD) + L".jpg";
        for (const auto& [name, bytes] : {std::pair{odd, "odd"}, std::pair{lookalike, "lookalike"}}) {
            const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                QSKIP("this file system keeps no lone surrogate in a name");
            DWORD written = 0;
            QVERIFY(WriteFile(file, bytes, DWORD(std::strlen(bytes)), &written, nullptr));
            CloseHandle(file);
        }
        // ED A0 80 is 0xD800 in the three-byte UTF-8 pattern: the payload bits 1101, 100000 and
        // 000000 join to 1101100000000000. Strict UTF-8 forbids this sequence; WTF-8 allows it.
        const std::string odd_bytes = dir.path().toStdString() + "/a\xED\xA0\x80.jpg";
        const platform::ReadFileResult read = platform::read_regular_file(odd_bytes);
        QVERIFY2(read.ok, read.error.c_str());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(read.bytes.data()), qsizetype(read.bytes.size())),
                 QByteArray("odd"));
        std::set<std::string> listed;
        for (const platform::FolderEntry& entry : platform::list_folder(dir.path().toStdString()))
            listed.insert(entry.name);
        // Both names must be listed, each with its own bytes; EF BF BD is the ordinary UTF-8 form
        // of U+FFFD.
        QCOMPARE(listed, (std::set<std::string>{"a\xED\xA0\x80.jpg", "a\xEF\xBF\xBD.jpg"}));
        QCOMPARE(platform::shown_path("a\xED\xA0\x80.jpg"), std::string("a\\uD800.jpg"));
    }

    void trash_takes_the_file() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString photo = dir.filePath("回收 站.jpg");
        make_file(photo, "photo");
        // The path is given with forward slashes, as Qt writes it, and must still be found.
        QVERIFY(::move_to_trash(dir.path() + "/回收 站.jpg"));
        QVERIFY(!QFileInfo::exists(photo));
        // The file is gone by now, so a second try has to report failure.
        QVERIFY(!::move_to_trash(photo));
    }

    void reveal_starts_explorer() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Explorer's command line uses commas as separators, and spaces divide arguments, so the
        // name holds both.
        const QString photo = dir.filePath("显示, 位置.jpg");
        make_file(photo, "photo");
        // Noted before the call, so that only Explorer processes that appear afterwards count as
        // started by it.
        const std::set<DWORD> before = children_named(L"explorer.exe");
        QVERIFY(::open_in_explorer(photo));
        std::set<DWORD> started;
        // The process may take a while to show up, so the lambda is run again and again for up to
        // 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // Each try starts from an empty set, so that `started` ends up holding what the
                // last snapshot found.
                started.clear();
                for (const DWORD id : children_named(L"explorer.exe"))
                    if (before.count(id) == 0)
                        started.insert(id);
                return !started.empty();
            }(),
            20000);
        // Ends only the processes found above, so no Explorer window outlives the test. One that
        // has already exited can't be opened and is passed over.
        for (const DWORD id : started) {
            if (const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
                TerminateProcess(process, 0);
                CloseHandle(process);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPlatformWindows)
#include "test_platform_windows.moc"
