// New-name checks, renaming within a folder and its undo, on real files in a temporary folder.
#include "platform/file_ops.h"
#include "shell/shell.h"
#include "utils/file_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "support/test_files.h"

#include <cerrno>
#ifdef Q_OS_UNIX
#include "platform/rename_by_link.h"
#include "support/unprivileged.h"
#endif

namespace {

#ifdef Q_OS_WIN
// On Windows a refused rename has to report this system error code; the other branch expects
// errno's value instead, so one comparison in the late-target test serves both systems.
constexpr int ALREADY_EXISTS = 183; // ERROR_ALREADY_EXISTS
#else
constexpr int ALREADY_EXISTS = EEXIST;
#endif

} // namespace

// Qt Test runs the private slots, and a slot named X_data fills the table whose rows X then reads
// with QFETCH, one run per row. Several slots share their name with the free function under test,
// so the calls need the leading ::, or they would reach the slot itself.
class TestFileRename : public QObject {
    Q_OBJECT

private slots:
    // An empty message in a row means that the name is valid; validate_filename derives the
    // expected flag from it, so a row can't state the two inconsistently.
    void validate_filename_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("文件名不能为空");
        const QString forbidden = QStringLiteral("文件名不能包含字符: ");
        const QString reserved = QStringLiteral("不能使用 Windows 系统保留名称");
        const QString too_long = QStringLiteral("文件名过长（最多 200 个字符）");

        // Length is judged after trimming: a name made of spaces, tabs or newlines counts as
        // empty.
        QTest::newRow("empty") << "" << empty;
        QTest::newRow("three spaces") << "   " << empty;
        QTest::newRow("tab and newline") << "\t\n" << empty;
        // One row per forbidden character, set in the middle of a name so that trimming can't
        // remove it. For "<" the name is "pano<v2" and the message has to end in that same
        // character.
        for (const char* c : {"<", ">", ":", "\"", "/", "\\", "|", "?", "*"})
            QTest::addRow("forbidden %s", c) << QString("pano%1v2").arg(c) << forbidden + c;
        // The message names one character even when the name holds two. Here * comes first in the
        // name, but < comes first in the list above, so < is reported.
        QTest::newRow("earlier of the list wins") << "a*b<c" << forbidden + "<";
        QTest::newRow("list order, not name order") << "?x:" << forbidden + ":";
        // The colon is reported although the rest of the name is a reserved one, so the character
        // check has to speak first.
        QTest::newRow("forbidden beats reserved") << "CON:" << forbidden + ":";
        // Reserved names are matched without regard to case, and after trimming, as the row with
        // spaces around nul shows.
        QTest::newRow("con") << "con" << reserved;
        QTest::newRow("nul with spaces") << " nul " << reserved;
        QTest::newRow("Lpt9") << "Lpt9" << reserved;
        QTest::newRow("AUX") << "AUX" << reserved;
        QTest::newRow("com1") << "com1" << reserved;
        // COM10, con1 and CONSOLE pass: a reserved name has to match as a whole, so a longer name
        // that starts with one is fine.
        QTest::newRow("COM10") << "COM10"
                               << "";
        QTest::newRow("con1") << "con1"
                              << "";
        QTest::newRow("CONSOLE") << "CONSOLE"
                                 << "";
        // The limit is inclusive: 200 passes and 201 is refused.
        QTest::newRow("200 characters") << QString(200, 'a') << "";
        QTest::newRow("201 characters") << QString(201, 'a') << too_long;
        // 204 characters as typed, 200 once trimmed. Measuring before trimming would refuse it.
        QTest::newRow("200 characters with spaces around") << "  " + QString(200, 'a') + "  "
                                                           << "";
        // This character takes three bytes in UTF-8, so the name is 600 bytes long; a limit
        // counted in bytes would refuse it.
        QTest::newRow("200 chinese characters") << QString(200, QChar(0x666F)) << "";
        // Code points count, not UTF-16 units: 200 emoji are 400 units.
        QTest::newRow("200 emoji") << QStringLiteral("😀").repeated(200) << "";
        // 201 code points are 402 UTF-16 units. Together with the row above, this pins the limit
        // to code points.
        QTest::newRow("201 emoji") << QStringLiteral("😀").repeated(201) << too_long;
        // Accepted because the text is a stem, not a whole file name: rename_file adds the
        // extension, and ".." becomes the plain name "...jpg".
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("only an extension") << ".jpg"
                                           << "";
        // Trimming leaves a newline inside the name alone, and the check lets it through; whether
        // it can be used is settled by the rename, as the newline rows of rename_file_data show.
        QTest::newRow("newline inside") << "a\nb"
                                        << "";
        QTest::newRow("inner spaces") << "DJI 0001 pano"
                                      << "";
    }
    void validate_filename() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        const FilenameCheck check = ::validate_filename(name);
        QCOMPARE(check.message, message);
        QCOMPARE(check.valid, message.isEmpty());
    }

    // The stem is what the user types, without an extension; the extension is taken over from the
    // source. An empty renamed column stands for a refusal, and then the message column gives the
    // expected reason.
    void rename_file_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("renamed"); // the new name, empty when refused
        QTest::addColumn<QString>("message");

        const QStringList one = {"IMG_0001.JPG"};
        QTest::newRow("upper-case extension kept") << one << "IMG_0001.JPG"
                                                   << "pano"
                                                   << "pano.JPG"
                                                   << "";
        QTest::newRow("stem trimmed") << QStringList{"a.jpg"} << "a.jpg"
                                      << "  pano  "
                                      << "pano.jpg"
                                      << "";
        // Only the part from the last dot is kept: "pano.v2.jpeg" gives ".jpeg", and "pano.v2" is
        // replaced as a whole.
        QTest::newRow("last dot only") << QStringList{"pano.v2.jpeg"} << "pano.v2.jpeg"
                                       << "final"
                                       << "final.jpeg"
                                       << "";
        QTest::newRow("no extension") << QStringList{"README"} << "README"
                                      << "notes"
                                      << "notes"
                                      << "";
        QTest::newRow("chinese") << QStringList{"a.jpg"} << "a.jpg"
                                 << "航拍 全景"
                                 << "航拍 全景.jpg"
                                 << "";
        // The extension turns ".." into an ordinary file name, so the path can't climb to the
        // parent folder.
        QTest::newRow("dot dot stays in the folder") << QStringList{"a.jpg"} << "a.jpg"
                                                     << ".."
                                                     << "...jpg"
                                                     << "";
        // A typed extension is not recognised as one: ".jpg" is the stem, and the source's ".jpg"
        // is added after it.
        QTest::newRow("only an extension") << QStringList{"a.jpg"} << "a.jpg"
                                           << ".jpg"
                                           << ".jpg.jpg"
                                           << "";
#ifdef Q_OS_WIN
        // Windows allows no control character in a name; the check leaves that to the system.
        QTest::newRow("newline refused by the system") << QStringList{"a.jpg"} << "a.jpg"
                                                       << "a\nb"
                                                       << ""
                                                       << "重命名失败: 文件名无效";
#else
        QTest::newRow("newline kept") << QStringList{"a.jpg"} << "a.jpg"
                                      << "a\nb"
                                      << "a\nb.jpg"
                                      << "";
#endif
        // The clash is judged on the full name. b.jpeg exists, but b.jpg is free, so the rename
        // goes ahead.
        QTest::newRow("same stem, other extension") << QStringList{"a.jpg", "b.jpeg"} << "a.jpg"
                                                    << "b"
                                                    << "b.jpg"
                                                    << "";
        QTest::newRow("target taken") << QStringList{"a.jpg", "b.jpg"} << "a.jpg"
                                      << "b"
                                      << ""
                                      << "文件已存在: b.jpg";
        // The trimmed stem is the one compared with the folder, and the message shows the trimmed
        // name too.
        QTest::newRow("target taken after trimming") << QStringList{"a.jpg", "b.jpg"} << "a.jpg"
                                                     << " b "
                                                     << ""
                                                     << "文件已存在: b.jpg";
        // rename_file creates a folder called sub.jpg in each run, so this stem leads to a name
        // held by a folder, which counts as taken just like a file.
        QTest::newRow("target is a folder") << QStringList{"a.jpg"} << "a.jpg"
                                            << "sub"
                                            << ""
                                            << "文件已存在: sub.jpg";
        QTest::newRow("source gone") << QStringList{"b.jpg"} << "a.jpg"
                                     << "c"
                                     << ""
                                     << "文件不存在";
        // With the separator let through, the path would be "../a.jpg", a file outside the folder.
        // The refusal carries the message of the name check.
        QTest::newRow("separator would leave the folder") << QStringList{"a.jpg"} << "a.jpg"
                                                          << "../a"
                                                          << ""
                                                          << "文件名不能包含字符: /";
        // The stem holds a single backslash. It is refused on Unix as well, where the system
        // itself would allow it in a name.
        QTest::newRow("backslash") << QStringList{"a.jpg"} << "a.jpg"
                                   << "x\\y"
                                   << ""
                                   << "文件名不能包含字符: \\";
        // A QString can hold a NUL, but a C string ends at it, so the system would see "x" without
        // its extension. The NUL is appended as a QChar because a literal would be cut in the same
        // way.
        QTest::newRow("NUL would cut the name")
            << QStringList{"a.jpg"} << "a.jpg" << QString("x") + QChar(0) + "y"
            << ""
            << "重命名失败: 文件名无效";
    }
    void rename_file() {
        QFETCH(QStringList, files);
        QFETCH(QString, source);
        QFETCH(QString, stem);
        QFETCH(QString, renamed);
        QFETCH(QString, message);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A file's contents are its own name, so the later comparison shows which file ended up
        // where, not just which names exist.
        for (const QString& name : files)
            make_file(dir.filePath(name), name.toUtf8());
        QVERIFY(QDir(dir.path()).mkdir("sub.jpg"));
        // The snapshot is taken after the setup. For an expected success, take() removes the
        // source's entry and hands its contents to the new name; for a refusal the snapshot stays
        // as it is, so the comparison below proves that nothing changed.
        QMap<QString, QByteArray> expected = folder_state(dir.path());
        if (!renamed.isEmpty())
            expected.insert(renamed, expected.take(source));

        const RenameResult result = ::rename_file(dir.filePath(source), stem);

        QCOMPARE(result.message, message);
        QCOMPARE(result.success, !renamed.isEmpty());
        // A refused rename has to leave new_path empty, so that a caller can't pass on a path that
        // was never created.
        QCOMPARE(result.new_path,
                 renamed.isEmpty() ? QString() : QDir::toNativeSeparators(dir.filePath(renamed)));
        QCOMPARE(folder_state(dir.path()), expected);
        QVERIFY(QFileInfo(dir.filePath("sub.jpg")).isDir());
    }

    // The path goes in with forward slashes and has to come back with the system's own separators.
    // The two differ on Windows; on Unix the conversions change nothing.
    void new_path_is_native_whatever_the_input() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        make_file(dir.filePath("x.jpg"), "x");
        const QString forward = QDir::fromNativeSeparators(dir.path()) + "/x.jpg";
        const RenameResult result = ::rename_file(forward, "y");
        QVERIFY(result.success);
        QCOMPARE(result.new_path,
                 QDir::toNativeSeparators(QDir::fromNativeSeparators(dir.path()) + "/y.jpg"));
    }

#ifdef Q_OS_UNIX
    void read_only_folder_refuses() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        make_file(dir.filePath("a.jpg"), "a");
        // Root may write to a folder whatever its permission bits say, so the refusal below can be
        // seen only by a user without that right; ok() confirms the setup before the test relies
        // on it.
        const Unprivileged user(dir.path());
        QVERIFY(user.ok());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        const RenameResult result = ::rename_file(dir.filePath("a.jpg"), "b");
        // Write permission comes back before the checks: a failing QCOMPARE leaves the method at
        // once, and the temporary folder could then not be emptied.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(result.message, QStringLiteral("文件被占用或没有权限，请关闭其他程序后重试"));
        QVERIFY(!result.success);
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{ "a.jpg", "a" }}));
    }

#endif

    // A file that takes the new name after the caller looked is never replaced.
    void rename_never_replaces_a_late_target_data() {
        QTest::addColumn<bool>("by_link");
        QTest::newRow("system no-replace") << false;
#ifdef Q_OS_UNIX
        QTest::newRow("link and unlink") << true;
#endif
    }
    // The target is absent when looked for and exists by the time of the rename, which replays the
    // race in a fixed order. The platform functions are called directly, so the refusal has to
    // come from the rename step and not from an earlier look at the folder.
    void rename_never_replaces_a_late_target() {
        QFETCH(bool, by_link);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString from = dir.filePath("a.jpg");
        const QString to = dir.filePath("b.jpg");
        make_file(from, "a");
        QVERIFY(!QFileInfo::exists(to));
        make_file(to, "late");

#ifdef Q_OS_UNIX
        const platform::RenameNoReplaceResult result =
            by_link ? platform::rename_by_link(from.toStdString(), to.toStdString())
                    : platform::rename_no_replace(from.toStdString(), to.toStdString());
#else
        QVERIFY(!by_link);
        const platform::RenameNoReplaceResult result =
            platform::rename_no_replace(from.toStdString(), to.toStdString());
#endif
        QVERIFY(!result.ok);
        // A taken name must not be reported as a permission problem, since rename_file has
        // different messages for the two.
        QVERIFY(!result.access_denied);
        QCOMPARE(result.code, ALREADY_EXISTS);
        QCOMPARE(QString::fromStdString(result.error), QStringLiteral("文件已存在"));
        // Both files keep their contents: the late one is not overwritten and the source is still
        // under its old name.
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{"a.jpg", "a"}, {"b.jpg", "late"}}));
    }

#ifdef Q_OS_UNIX
    void rename_by_link_moves_the_file() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        make_file(dir.filePath("a.jpg"), "a");
        const platform::RenameNoReplaceResult result = platform::rename_by_link(
            dir.filePath("a.jpg").toStdString(), dir.filePath("b.jpg").toStdString());
        QVERIFY(result.ok);
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{ "b.jpg", "a" }}));
    }

    // When the old name can't be dropped, the file must not end up under two names.
    void rename_by_link_takes_back_the_new_link() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("locked"));
        const QString locked = dir.filePath("locked");
        make_file(locked + "/a.jpg", "a");
        const Unprivileged user(dir.path());
        QVERIFY(user.ok());
        // Removing a name needs write permission on its folder. The new link goes into the parent,
        // which stays writable, so linking can succeed while dropping the old name in locked
        // fails.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        const platform::RenameNoReplaceResult result =
            platform::rename_by_link((locked + "/a.jpg").toStdString(), dir.filePath("b.jpg").toStdString());
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!result.ok);
        QVERIFY(result.access_denied);
        QCOMPARE(folder_state(locked), (QMap<QString, QByteArray>{{ "a.jpg", "a" }}));
        // Had the new link stayed, the photo would be listed both here and in locked.
        QVERIFY(!QFileInfo::exists(dir.filePath("b.jpg")));
    }
#endif

    // The meanwhile column tells what happens between the rename and its undo, and after lists the
    // files expected at the end, written as name=contents.
    void undo_rename_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("restores") << ""
                                  << "" << QStringList{"a.jpg=a"};
        QTest::newRow("renamed file removed") << "remove b"
                                              << "文件已被移动或删除，无法撤销" << QStringList{};
        // The undo must not overwrite the new a.jpg: both files stay, and the renamed one keeps
        // the name b.jpg.
        QTest::newRow("old name taken") << "create a"
                                        << "撤销失败: 文件已存在" << QStringList{"a.jpg=new", "b.jpg=a"};
    }
    void undo_rename() {
        QFETCH(QString, meanwhile);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString old_path = dir.filePath("a.jpg");
        make_file(old_path, "a");
        const RenameResult renamed = ::rename_file(old_path, "b");
        QVERIFY(renamed.success);
        if (meanwhile == "remove b")
            QVERIFY(QFile::remove(renamed.new_path));
        if (meanwhile == "create a")
            make_file(old_path, "new");

        const UndoResult result = ::undo_rename(old_path, renamed.new_path);

        QCOMPARE(result.success, message.isEmpty());
        QCOMPARE(result.message, message);
        QMap<QString, QByteArray> expected;
        // Splits an entry at its first equals sign: "a.jpg=new" gives the name "a.jpg" and the
        // contents "new". An empty list expects an empty folder.
        for (const QString& entry : after)
            expected.insert(entry.section('=', 0, 0), entry.section('=', 1).toUtf8());
        QCOMPARE(folder_state(dir.path()), expected);
    }

    // The undos run newest first. C.jpg has to become B.jpg again before the second undo can find
    // B.jpg and turn it back into A.jpg.
    void undo_twice_walks_back_a_chain() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString a = dir.filePath("A.jpg");
        make_file(a, "photo");
        const RenameResult to_b = ::rename_file(a, "B");
        QVERIFY(to_b.success);
        const RenameResult to_c = ::rename_file(to_b.new_path, "C");
        QVERIFY(to_c.success);
        QVERIFY(::undo_rename(to_b.new_path, to_c.new_path).success);
        QVERIFY(::undo_rename(a, to_b.new_path).success);
        QCOMPARE(folder_state(dir.path()), (QMap<QString, QByteArray>{{"A.jpg", "photo"}}));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class declared in a source file.
QTEST_GUILESS_MAIN(TestFileRename)
#include "test_file_rename.moc"
