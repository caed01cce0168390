/*
 * Tests the platform's file saving: whole-file replacement through replaceFile, step-by-step
 * replacement through FileReplacement (create, write, then commit or drop it), and readSmallFile.
 * Each test builds a situation in a fresh temporary folder, such as permissions, links, a FIFO, a
 * full tmpfs, other owners or a vfat mount. It then checks the contents, mode, owner, inode and
 * the full folder listing, so no leftover temporary file goes unnoticed. Failures are compared as
 * the text failureOf returns. Two test hooks, the file sink factory and unnamed temporary files,
 * can be switched per test. cleanup resets them, and removes any mounts, after every test
 * function.
 */
#include "platform/files/FileWrite.h"
#include "platform/system/Failure.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <functional>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::failureOf;

namespace {

// Succeeds only if the file opens and every byte is written, so a partial write makes the setup
// QVERIFY fail.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // Returns a marker instead of empty data on failure, so a missing file never compares equal to
    // an expected empty payload.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Everything in the folder, temporary and hidden files included.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Keeps the permission bits together with the setuid, setgid and sticky bits, so the setgid case
// is compared too. Gives mode_t(-1) if stat fails, which matches no expected mode.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Deterministic non-text bytes. Byte 3 is 21. The i / 251 term shifts later bytes, so the pattern
// does not repeat every 256 bytes: byte 0 is 0 and byte 256 is 1.
QByteArray payload(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + i / 251);
    return data;
}

// Writes through a real temporary file but loses part of the data on the way.
class FaultySink : public platform::FileSink {
public:
    enum Fault { ShortWrite, CommitFails };
    FaultySink(const QString& path, Fault fault) : file_(path), fault_(fault) {}
    bool open() override { return file_.open(QIODevice::WriteOnly); }
    // With ShortWrite only half the bytes go out, and the smaller count is returned, so the caller
    // has to notice the short count itself.
    qint64 write(const char* data, qint64 size) override
    {
        return file_.write(data, fault_ == ShortWrite ? size / 2 : size);
    }
    bool commit() override
    {
        // After cancelWriting, QSaveFile's commit returns false and discards its temporary file,
        // so the failure shows only at commit.
        if (fault_ == CommitFails)
            file_.cancelWriting();
        return file_.commit();
    }

private:
    QSaveFile file_;
    Fault fault_;
};

} // namespace

// Lets the enum be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(FaultySink::Fault)

class TestFileWrite : public QObject {
    Q_OBJECT

private slots:
    void createsNewFile();
    void replacesExisting_data();
    void replacesExisting();
    void writesThroughSymlink_data();
    void writesThroughSymlink();
    void cannotCreate_data();
    void cannotCreate();
    void refusesReadOnlyFile();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void fullFilesystemKeepsOldFile();
    void replacementInPieces_data();
    void replacementInPieces();
    void replacementCases_data();
    void replacementCases();
    void noStrayNameBeforeCommit_data();
    void noStrayNameBeforeCommit();
    void specialTargetRefused();
    void folderRefusesReplacement_data();
    void folderRefusesReplacement();
    void withoutUnnamedFiles_data();
    void withoutUnnamedFiles();
    void readSmallFile_data();
    void readSmallFile();
    void cleanup();

private:
    QString mountVfat();

    QString mountPoint_;
    QStringList unmount_; // the command that undoes the vfat mount
    QString image_;
};

// Qt Test calls this after every test function, including ones that skipped or failed, so hooks
// and mounts never leak into the next test.
void TestFileWrite::cleanup()
{
    // Puts back the real file sink and turns unnamed temporary files back on, which is the state
    // the other tests rely on.
    platform::setFileSinkFactoryForTesting(nullptr);
    platform::setUnnamedTemporaryFilesForTesting(true);
    if (!mountPoint_.isEmpty()) {
        ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
        mountPoint_.clear();
    }
    if (!unmount_.isEmpty()) {
        // The first element is the program and the rest are its arguments, for example umount
        // followed by the mount point.
        testsupport::run(unmount_.takeFirst(), unmount_);
        unmount_.clear();
    }
    if (!image_.isEmpty())
        QFile::remove(std::exchange(image_, {}));
}

// A fresh vfat file system, as on a USB stick: the kernel's through a loop device where the
// machine allows it, else the FUSE one. Empty when neither mounts.
QString TestFileWrite::mountVfat()
{
    // The image and the mount point both sit in the test's temporary folder. image_ is set first
    // so cleanup removes the image even when a later step fails.
    const QString dir = testsupport::tempDir();
    image_ = dir + "/stick.img";
    const QString mounted = dir + "/stick";
    int status = -1;
    // Opening creates an empty file, and resizing then makes a 16 MiB image (16 << 20 bytes) for
    // mkfs.vfat.
    if (!QDir(dir).mkdir("stick") || !QFile(image_).open(QIODevice::WriteOnly)
        || !QFile(image_).resize(16 << 20))
        return {};
    testsupport::run("mkfs.vfat", {image_}, &status);
    if (status != 0)
        return {};
    // Mounted for real: fusefat says yes and mounts nothing where there is no /dev/fuse.
    const auto isVfat = [&] {
        struct statfs fs {};
        // statfs on the mount point reports the file system actually mounted there. Without a
        // mount it reports the parent's type, which matches neither value.
        return ::statfs(QFile::encodeName(mounted).constData(), &fs) == 0
            && (fs.f_type == 0x4d44 /* MSDOS_SUPER_MAGIC */
                || fs.f_type == 0x65735546 /* FUSE_SUPER_MAGIC */);
    };
    testsupport::run("mount", {"-o", "loop", image_, mounted}, &status);
    if (status == 0) {
        // Stored before the check, so cleanup unmounts even when the loop mount turns out not to
        // be vfat.
        unmount_ = QStringList{"umount", mounted};
        if (isVfat())
            return mounted;
        return {};
    }
    // Reached only when the loop mount failed.
    testsupport::run("fusefat", {"-o", "rw+", image_, mounted}, &status);
    if (status == 0) {
        unmount_ = QStringList{"fusermount", "-u", mounted};
        if (isVfat())
            return mounted;
    }
    return {};
}

// A new file must hold exactly the bytes given, keep no temporary sibling and get the mode an
// ordinary create would give.
void TestFileWrite::createsNewFile()
{
    const QString dir = testsupport::tempDir();
    const QString path = dir + "/new.bmp";
    // The added NUL, CR, LF and control byte check that binary data is written unchanged.
    const QByteArray data = payload(70000) + QByteArray("\0\r\n\x1a", 4);
    platform::replaceFile(path, data);
    QCOMPARE(readFile(path), data);
    QCOMPARE(entries(dir), QStringList{"new.bmp"});

    // Ordinary permissions for a new file, not those of a private temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can only be read by setting it, so it is set to 0 and immediately restored. For
    // example, a umask of 022 expects mode 0644.
    QCOMPARE(modeOf(path), mode_t(0666 & ~mask));
}

void TestFileWrite::replacesExisting_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0755") << 0755;
}

// Replacement must keep the old file's permission bits, including the private 0600.
void TestFileWrite::replacesExisting()
{
    QFETCH(int, mode);
    const QString dir = testsupport::tempDir();
    const QString path = dir + "/shot.jpg";
    QVERIFY(writeFile(path, payload(5000)));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    // Shorter than before: nothing of the old tail may survive.
    const QByteArray data("replacement");
    platform::replaceFile(path, data);
    QCOMPARE(readFile(path), data);
    QCOMPARE(modeOf(path), mode_t(mode));
    QCOMPARE(entries(dir), QStringList{"shot.jpg"});
}

void TestFileWrite::writesThroughSymlink_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("existing target") << true;
    QTest::newRow("dangling link") << false;
}

// Saving through a symbolic link writes the file it points to and leaves the link in place. With a
// dangling link the target is created.
void TestFileWrite::writesThroughSymlink()
{
    QFETCH(bool, targetExists);
    const QString dir = testsupport::tempDir();
    QVERIFY(QDir(dir).mkdir("real"));
    const QString target = dir + "/real/target.bmp";
    const QString link = dir + "/link.bmp";
    if (targetExists)
        QVERIFY(writeFile(target, "old contents"));
    // The relative link target resolves against the link's folder, that is to dir/real/target.bmp.
    QCOMPARE(::symlink("real/target.bmp", QFile::encodeName(link).constData()), 0);

    const QByteArray data = payload(3000);
    platform::replaceFile(link, data);
    QCOMPARE(readFile(target), data);
    QVERIFY(QFileInfo(link).isSymLink());
    // symLinkTarget returns the absolute resolved path, so it is compared with target and not with
    // the relative text.
    QCOMPARE(QFile::symLinkTarget(link), target);
    QCOMPARE(entries(dir + "/real"), QStringList{"target.bmp"});
}

void TestFileWrite::cannotCreate_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << "missing/shot.bmp";
    QTest::newRow("parent is a file") << "plain/shot.bmp";
    QTest::newRow("target is a folder") << "folder";
}

// Each of the three paths must fail with the same message and must leave the folder exactly as set
// up: both entries, the plain file unchanged and the subfolder still empty.
void TestFileWrite::cannotCreate()
{
    QFETCH(QString, relative);
    const QString dir = testsupport::tempDir();
    QVERIFY(writeFile(dir + "/plain", "a plain file"));
    QVERIFY(QDir(dir).mkdir("folder"));
    const QString path = dir + "/" + relative;

    QCOMPARE(failureOf([&] { platform::replaceFile(path, "data"); }),
             QStringLiteral("Cannot create file %1").arg(path));
    QCOMPARE(entries(dir), (QStringList{"folder", "plain"}));
    QCOMPARE(readFile(dir + "/plain"), QByteArray("a plain file"));
    QVERIFY(entries(dir + "/folder").isEmpty());
}

// A read-only file must not be replaced, even though the folder would allow a new file to be
// renamed over it.
void TestFileWrite::refusesReadOnlyFile()
{
    const QString dir = testsupport::tempDir() + "/shared";
    const QString path = dir + "/locked.bmp";
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(writeFile(path, "keep me"));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);

    QString failure;
    // An ordinary user is refused by the file's mode directly.
    if (::geteuid() != 0) {
        failure = failureOf([&] { platform::replaceFile(path, "new"); });
    } else {
        // Root may write anything, so the refusal is tried as an ordinary user owning the file
        // in a folder it can write to (where a rename alone would get past the file's mode).
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(dir).path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), testsupport::nobodyUid(),
                         testsupport::nobodyGid()),
                 0);
        failure = testsupport::asNobody(
            [&] { return failureOf([&] { platform::replaceFile(path, "new"); }); });
        // asNobody yields a null string when it cannot run as the other user, which differs from
        // the empty string of a save that succeeded.
        if (failure.isNull())
            QSKIP("no unprivileged user to run as");
    }
    QCOMPARE(failure, QStringLiteral("Cannot create file %1").arg(path));
    QCOMPARE(readFile(path), QByteArray("keep me"));
    QCOMPARE(modeOf(path), mode_t(0444));
    QCOMPARE(entries(dir), QStringList{"locked.bmp"});
}

void TestFileWrite::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<FaultySink::Fault>("fault");
    QTest::newRow("short write") << FaultySink::ShortWrite;
    QTest::newRow("commit fails") << FaultySink::CommitFails;
}

// With the sink installed, either fault must turn into the same stream write error, leave the old
// contents and leave no temporary file.
void TestFileWrite::failedWriteKeepsOldFile()
{
    QFETCH(FaultySink::Fault, fault);
    const QString dir = testsupport::tempDir();
    const QString path = dir + "/shot.bmp";
    QVERIFY(writeFile(path, "previous"));
    platform::setFileSinkFactoryForTesting(
        [fault](const QString& target) { return std::make_unique<FaultySink>(target, fault); });

    QCOMPARE(failureOf([&] { platform::replaceFile(path, payload(100000)); }),
             QStringLiteral("Stream write error"));
    QCOMPARE(readFile(path), QByteArray("previous"));
    QCOMPARE(entries(dir), QStringList{"shot.bmp"});
}

// Needs the right to mount, normally root. Otherwise the test skips.
void TestFileWrite::fullFilesystemKeepsOldFile()
{
    const QString dir = testsupport::tempDir();
    if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("cannot mount a small tmpfs here");
    // Recorded right after the mount so cleanup unmounts it even if a later check fails.
    mountPoint_ = dir;

    const QString path = dir + "/shot.bmp";
    QVERIFY(writeFile(path, "previous"));
    // Take all the space there is.
    {
        QFile filler(dir + "/filler");
        // Unbuffered, so each block reaches the file system at once and the loop ends at the first
        // short write, when the 64 KiB are full.
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        // The filler is closed at the end of the scope, before the replacement tries to write.
        while (filler.write(block) == block.size()) {}
    }

    // 200 KiB cannot fit in a full 64 KiB tmpfs, so writing must fail. The old file and the filler
    // must be all that is left.
    QCOMPARE(failureOf([&] { platform::replaceFile(path, payload(200 * 1024)); }),
             QStringLiteral("Stream write error"));
    QCOMPARE(readFile(path), QByteArray("previous"));
    QCOMPARE(entries(dir), (QStringList{"filler", "shot.bmp"}));
}

void TestFileWrite::replacementInPieces_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("abandoned") << false;
}

// The inner scope destroys the FileReplacement before the final checks. Without a commit,
// destruction drops the new data and leaves the old file.
void TestFileWrite::replacementInPieces()
{
    QFETCH(bool, commit);
    const QString dir = testsupport::tempDir();
    const QString path = dir + "/shot.jpg";
    QVERIFY(writeFile(path, "previous"));
    const QByteArray head = payload(40000);
    const QByteArray tail("the end");
    {
        platform::FileReplacement file(path);
        file.create();
        file.write(head);
        file.write(tail);
        // Until the commit, the target is the old file.
        QCOMPARE(readFile(path), QByteArray("previous"));
        if (commit)
            file.commit();
    }
    QCOMPARE(readFile(path), commit ? head + tail : QByteArray("previous"));
    QCOMPARE(entries(dir), QStringList{"shot.jpg"});
}

// Replacing an existing file where creating-or-truncating it would have worked: the result is
// what create-or-truncate gives, on file systems with and without unnamed temporary files.
void TestFileWrite::replacementCases_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("unnamed");
    // Eight rows: each of the four setups with and without unnamed temporary files.
    for (const bool unnamed : {true, false}) {
        const char* how = unnamed ? "" : ", named temporary file";
        for (const char* setup :
             {"longest name", "second hard link", "another owner", "setgid mode"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(setup, how)))
                << QString::fromLatin1(setup) << unnamed;
        }
    }
}

// Each setup must come out as create-or-truncate would leave it: new data with the same owner,
// group and full mode, and with a second hard link the same inode.
void TestFileWrite::replacementCases()
{
    QFETCH(QString, setup);
    QFETCH(bool, unnamed);
    // cleanup switches this back on after the test.
    platform::setUnnamedTemporaryFilesForTesting(unnamed);
    const QString dir = testsupport::tempDir();
    // As long as the folder allows a name to be.
    const long nameMax = ::pathconf(QFile::encodeName(dir).constData(), _PC_NAME_MAX);
    // The name is exactly as long as the folder allows. For example, with a limit of 255 it is 251
    // letters plus ".bmp".
    const QString name = setup == "longest name" ? QString(int(nameMax) - 4, QChar('n')) + ".bmp"
                                                 : QStringLiteral("shot.bmp");
    const QString path = dir + "/" + name;
    const QByteArray p = QFile::encodeName(path);
    QVERIFY(writeFile(path, payload(9000)));
    QStringList expected{name};
    struct stat before {};
    if (setup == "second hard link") {
        QCOMPARE(::link(p.constData(), QFile::encodeName(dir + "/other name").constData()), 0);
        // Prepended because the listing is sorted by name and "other name" comes before
        // "shot.bmp".
        expected.prepend("other name");
    } else if (setup == "another owner") {
        const passwd* nobody = ::getpwnam("nobody");
        // Only root can give a file away, and the user must exist. Otherwise this row is skipped.
        if (::geteuid() != 0 || !nobody)
            QSKIP("giving a file to another user needs root and a user 'nobody'");
        QCOMPARE(::chown(p.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        QCOMPARE(::chmod(p.constData(), 0664), 0);
    } else if (setup == "setgid mode") {
        // Includes the setgid bit, which modeOf-style comparisons of st_mode would catch if it
        // were lost.
        QCOMPARE(::chmod(p.constData(), 02640), 0);
    }
    // Taken after the setup so the comparison covers the owner, mode and inode the setup produced.
    QCOMPARE(::stat(p.constData(), &before), 0);

    // An odd size, unlike the 9000 bytes before, so a length left over from the old file would
    // show.
    const QByteArray data = payload(123457);
    platform::replaceFile(path, data);

    QCOMPARE(readFile(path), data);
    struct stat after {};
    QCOMPARE(::stat(p.constData(), &after), 0);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    if (setup == "second hard link") {
        // Every name sees the save: the file was written in place.
        QCOMPARE(readFile(dir + "/other name"), data);
        QCOMPARE(after.st_ino, before.st_ino);
    }
    QCOMPARE(entries(dir), expected);
}

// Until the commit nothing but the old file is visible, so a crash leaves no stray copy; an
// abandoned replacement leaves nothing either way.
void TestFileWrite::noStrayNameBeforeCommit_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new file") << false;
    QTest::newRow("replacing") << true;
}

// Before the commit the folder listing must match the one taken before create, with no temporary
// name. After the commit only the target remains, holding the data.
void TestFileWrite::noStrayNameBeforeCommit()
{
    QFETCH(bool, existing);
    const QString dir = testsupport::tempDir();
    const QString path = dir + "/shot.jpg";
    if (existing)
        QVERIFY(writeFile(path, "previous"));
    const QStringList before = entries(dir);
    platform::FileReplacement file(path);
    file.create();
    file.write(payload(50000));
    QCOMPARE(entries(dir), before);
    file.commit();
    QCOMPARE(entries(dir), QStringList{"shot.jpg"});
    QCOMPARE(readFile(path), payload(50000));
}

// Only a regular file is replaced: a FIFO is neither opened (which would block) nor replaced.
void TestFileWrite::specialTargetRefused()
{
    const QString dir = testsupport::tempDir();
    const QString path = dir + "/pipe.bmp";
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    // A FIFO target must be refused without opening it, since opening would block with no writer.
    QCOMPARE(failureOf([&] { platform::replaceFile(path, "data"); }),
             QStringLiteral("Cannot create file %1").arg(path));
    QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    QCOMPARE(entries(dir), QStringList{"pipe.bmp"});
    QByteArray out("untouched");
    // readSmallFile also refuses the FIFO and leaves its output unchanged.
    QVERIFY(!platform::readSmallFile(path, 100, &out));
    QCOMPARE(out, QByteArray("untouched"));
}

// Replacing where the folder will not take the replacement, tried as an ordinary user: a folder
// that takes no new file writes the user's own writable file in place; another user's file in
// a sticky folder (as in /tmp) is refused at creation, before anything is written.
void TestFileWrite::folderRefusesReplacement_data()
{
    QTest::addColumn<bool>("sticky");
    QTest::newRow("read-only folder, own writable file") << false;
    QTest::newRow("sticky folder, another user's writable file") << true;
}

// Runs the save as the other user, so the folder and file permissions apply as for an ordinary
// user.
void TestFileWrite::folderRefusesReplacement()
{
    QFETCH(bool, sticky);
    if (::geteuid() != 0 || testsupport::nobodyUid() == uid_t(-1))
        QSKIP("needs root and the user nobody");
    const QString dir = testsupport::tempDir() + "/shared";
    const QString path = dir + "/shot.bmp";
    const QByteArray p = QFile::encodeName(path);
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(writeFile(path, "previous"));
    // The parent is opened to traversal so the other user can reach the shared folder at all.
    QCOMPARE(::chmod(QFile::encodeName(QFileInfo(dir).path()).constData(), 0755), 0);
    // 0755 owned by root lets the other user create nothing there. 01777 lets them create files
    // but not rename over or remove files they do not own.
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), sticky ? 01777 : 0755), 0);
    if (sticky)
        QCOMPARE(::chmod(p.constData(), 0666), 0);
    else
        QCOMPARE(::chown(p.constData(), testsupport::nobodyUid(), testsupport::nobodyGid()), 0);
    struct stat before {};
    QCOMPARE(::stat(p.constData(), &before), 0);

    const QByteArray data = payload(70000);
    const QString failure = testsupport::asNobody([&] {
        platform::FileReplacement file(path);
        // Write and commit are tried only when create succeeded, so the returned text is the first
        // failure, or empty when all went through.
        QString text = failureOf([&] { file.create(); });
        if (text.isEmpty())
            text = failureOf([&] {
                file.write(data);
                file.commit();
            });
        return text;
    });
    if (failure.isNull())
        QSKIP("needs root and a user 'nobody' to try permissions");

    struct stat after {};
    QCOMPARE(::stat(p.constData(), &after), 0);
    if (sticky) {
        QCOMPARE(failure, QStringLiteral("Cannot create file %1").arg(path));
        QCOMPARE(readFile(path), QByteArray("previous"));
    } else {
        // Written in place: no failure, new data, same inode.
        QCOMPARE(failure, QString(""));
        QCOMPARE(readFile(path), data);
        QCOMPARE(after.st_ino, before.st_ino);
    }
    // In both rows the owner and mode must stay as before, and no temporary name may remain.
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(entries(dir), QStringList{"shot.bmp"});
}

// On vfat there are no unnamed temporary files: the hidden name exists only while the data is
// written, a save that crashed meanwhile leaves it behind, and the next save into the folder
// removes it, yet never the one of a save still writing.
void TestFileWrite::withoutUnnamedFiles_data()
{
    QTest::addColumn<bool>("crash");
    QTest::newRow("a save killed while writing") << true;
    QTest::newRow("a save still writing") << false;
}

// On vfat, checks the named temporary file's life: it appears once data is written, it is cleaned
// up by a later save after a crash, and it is kept while its own save still runs.
void TestFileWrite::withoutUnnamedFiles()
{
    QFETCH(bool, crash);
    const QString dir = mountVfat();
    if (dir.isEmpty())
        QSKIP("cannot make and mount a vfat file system here (mkfs.vfat, a loop device or FUSE)");
    const QString path = dir + "/shot.bmp";
    QVERIFY(writeFile(path, "previous"));
    const QByteArray data = payload(300000);

    // A second process saves shot.bmp and stops twice: after creating the file and halfway
    // through writing it. Each byte on the pipe lets it go on.
    int toChild[2], fromChild[2];
    QCOMPARE(::pipe(toChild), 0);
    QCOMPARE(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child ends with _exit so it never runs the test framework's exit handling. Exit status 2
    // means a pipe step failed, 1 a failed save and 0 success.
    if (child == 0) {
        char c = 0;
        const QString failure = failureOf([&] {
            platform::FileReplacement file(path);
            file.create();
            if (::write(fromChild[1], "c", 1) != 1 || ::read(toChild[0], &c, 1) != 1)
                ::_exit(2);
            file.write(data.left(data.size() / 2));
            if (::write(fromChild[1], "w", 1) != 1 || ::read(toChild[0], &c, 1) != 1)
                ::_exit(2);
            file.write(data.mid(data.size() / 2));
            file.commit();
        });
        ::_exit(failure.isEmpty() ? 0 : 1);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // Returns false at end of file, that is when the child died without reaching the pause.
    const auto step = [&] {
        char c = 0;
        return ::read(fromChild[0], &c, 1) == 1;
    };
    // Kills and reaps the child and closes the parent's pipe ends on every return, including
    // failed checks.
    const auto reap = qScopeGuard([&] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(toChild[1]);
        ::close(fromChild[0]);
    });

    QVERIFY(step());
    // The first pause comes after create and before any write, and only the target is listed.
    QCOMPARE(entries(dir), QStringList{"shot.bmp"}); // nothing named before the first write
    QVERIFY(::write(toChild[1], "1", 1) == 1);
    QVERIFY(step());
    const QStringList writing = entries(dir);
    // Halfway through writing, the hidden temporary name and the target are listed. The leading
    // dot sorts the hidden name first.
    QCOMPARE(writing.size(), 2);
    QVERIFY(writing.first().startsWith(".vistrall-"));
    if (crash) {
        ::kill(child, SIGKILL);
        QCOMPARE(::waitpid(child, nullptr, 0), child);
    }

    // Another save into the folder.
    platform::replaceFile(dir + "/other.bmp", "other");
    QCOMPARE(readFile(dir + "/other.bmp"), QByteArray("other"));
    if (crash) {
        QCOMPARE(entries(dir), (QStringList{"other.bmp", "shot.bmp"}));
        QCOMPARE(readFile(path), QByteArray("previous"));
        return;
    }
    // The live save's temporary file must survive the other save.
    QCOMPARE(entries(dir), (QStringList{writing.first(), "other.bmp", "shot.bmp"}));
    QVERIFY(::write(toChild[1], "2", 1) == 1);
    int status = -1;
    // Exit status 0 means the child's own save finished without failure after being released.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(readFile(path), data);
    QCOMPARE(entries(dir), (QStringList{"other.bmp", "shot.bmp"}));
}

void TestFileWrite::readSmallFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<bool>("read");
    // A size of -1 means no file is created. The limit is inclusive: 4096 bytes are read with a
    // limit of 4096, and 4097 are refused.
    QTest::newRow("empty") << 0 << 10 << true;
    QTest::newRow("exactly the limit") << 4096 << 4096 << true;
    QTest::newRow("one over") << 4097 << 4096 << false;
    QTest::newRow("missing") << -1 << 10 << false;
}

void TestFileWrite::readSmallFile()
{
    QFETCH(int, size);
    QFETCH(int, maxBytes);
    QFETCH(bool, read);
    const QString path = testsupport::tempDir() + "/settings.ini";
    if (size >= 0)
        QVERIFY(writeFile(path, payload(size)));
    QByteArray out("untouched");
    // On refusal the output keeps its earlier contents.
    QCOMPARE(platform::readSmallFile(path, maxBytes, &out), read);
    QCOMPARE(out, read ? payload(size) : QByteArray("untouched"));
}

QTEST_GUILESS_MAIN(TestFileWrite)
#include "tst_filewrite.moc"
