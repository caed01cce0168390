#include "platform/files/FileWrite.h"

#include "platform/system/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

bool& unnamedFilesAllowed()
{
    static bool allowed = true;
    return allowed;
}

int openRetrying(int dirFd, const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::openat(dirFd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const char* data, qint64 size, off_t offset = -1)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size_t(size))
                                     : ::pwrite(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        if (offset >= 0)
            offset += n;
    }
    return true;
}

// A short name of its own, whatever the length of the target's: the target's may already be
// as long as the folder allows.
QByteArray temporaryName()
{
    return ".vistrall-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
}

// Writes the new content beside the target and puts it in the target's place at commit.
class ReplacingSink : public FileSink {
public:
    explicit ReplacingSink(const QString& target)
        : folder_(QFile::encodeName(QFileInfo(target).absolutePath())),
          name_(QFile::encodeName(QFileInfo(target).fileName()))
    {
    }

    ~ReplacingSink() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!tempName_.isEmpty())
            ::unlinkat(dirFd_, tempName_.constData(), 0);
        if (dirFd_ >= 0)
            ::close(dirFd_);
    }

    bool open() override
    {
        dirFd_ = openRetrying(AT_FDCWD, folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd_ < 0 || name_.isEmpty())
            return false;
        if (::fstatat(dirFd_, name_.constData(), &old_, 0) == 0) {
            if (!S_ISREG(old_.st_mode))
                return false;
            existing_ = true;
            if (old_.st_nlink > 1)
                return openInPlace();
        } else if (errno != ENOENT) {
            return false;
        }
        // Unnamed until it is complete: a crash at any point leaves nothing behind. A new file
        // is made with the ordinary mode (the umask applies); a replacement starts private and
        // takes the old file's mode at the end.
        const mode_t mode = existing_ ? 0600 : 0666;
        if (unnamedFilesAllowed()) {
            fd_ = openRetrying(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd_ >= 0)
                return true;
        }
        // No unnamed files on this file system: a short hidden name, removed on every failure.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = temporaryName();
            fd_ = openRetrying(dirFd_, candidate.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd_ >= 0) {
                tempName_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    qint64 write(const char* data, qint64 size) override
    {
        if (inPlace_) {
            pending_.append(data, size);
            return size;
        }
        return writeAll(fd_, data, size) ? size : -1;
    }

    bool commit() override
    {
        if (inPlace_)
            return commitInPlace();
        if (existing_) {
            // Root replacing another user's file must not make it root's. An ordinary user may
            // not give the file away: then it stays theirs, as a newly created file would.
            if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0)
                (void)::fchown(fd_, uid_t(-1), old_.st_gid);
            if (::fchmod(fd_, old_.st_mode & 07777) != 0)
                return false;
        }
        if (::fsync(fd_) != 0)
            return false;
        if (tempName_.isEmpty()) {
            // A new file takes its name directly; a replacement goes through a temporary name
            // that the rename takes away at once.
            if (!existing_ && linkUnnamed(name_))
                return ::close(std::exchange(fd_, -1)) == 0;
            if (!linkUnnamedTemporarily())
                return false;
        }
        if (::renameat(dirFd_, tempName_.constData(), dirFd_, name_.constData()) != 0)
            return false;
        tempName_.clear();
        return ::close(std::exchange(fd_, -1)) == 0;
    }

private:
    // Another name of the file would keep the old content if the file were replaced: it is
    // written in place instead, as creating-or-truncating it would, so that every name sees
    // the save. Nothing is touched before the commit.
    bool openInPlace()
    {
        fd_ = openRetrying(dirFd_, name_.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat now {};
        if (fd_ < 0 || ::fstat(fd_, &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != old_.st_ino
            || now.st_dev != old_.st_dev)
            return false;
        inPlace_ = true;
        return true;
    }

    bool commitInPlace()
    {
        // Reserve the space first where the file system can, so that a full disk fails before
        // the old content is overwritten.
        if (!pending_.isEmpty() && ::posix_fallocate(fd_, 0, off_t(pending_.size())) == ENOSPC)
            return false;
        return writeAll(fd_, pending_.constData(), pending_.size(), 0)
            && ::ftruncate(fd_, off_t(pending_.size())) == 0 && ::fsync(fd_) == 0
            && ::close(std::exchange(fd_, -1)) == 0;
    }

    bool linkUnnamed(const QByteArray& to)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        if (::linkat(AT_FDCWD, self.constData(), dirFd_, to.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        // Without /proc, the same for a caller allowed to link by descriptor.
        return errno != EEXIST && ::linkat(fd_, "", dirFd_, to.constData(), AT_EMPTY_PATH) == 0;
    }

    bool linkUnnamedTemporarily()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = temporaryName();
            if (linkUnnamed(candidate)) {
                tempName_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    QByteArray folder_;
    QByteArray name_;
    int dirFd_ = -1;
    int fd_ = -1;
    QByteArray tempName_; // set while a named temporary file exists
    bool existing_ = false;
    bool inPlace_ = false;
    struct stat old_ {};
    QByteArray pending_; // in-place content, written at commit
};

FileSinkFactory& sinkFactory()
{
    static FileSinkFactory factory;
    return factory;
}

// The file a link points to is the one replaced and the one whose permissions count.
QString resolvedTarget(const QString& path)
{
    QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty())
            return target;
        return info.symLinkTarget(); // dangling: create the file the link names
    }
    return path;
}

} // namespace

FileReplacement::FileReplacement(const QString& path) : path_(path) {}

FileReplacement::~FileReplacement() = default;

void FileReplacement::create()
{
    const QString target = resolvedTarget(path_);
    // Replacing by rename would get past a read-only file; refuse it as opening it would,
    // also for root, for whom every file counts as writable.
    const QFileInfo existing(target);
    const auto writeBits
        = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const bool readOnly
        = existing.exists() && (!existing.isWritable() || !(existing.permissions() & writeBits));
    std::unique_ptr<FileSink> sink
        = sinkFactory() ? sinkFactory()(target) : std::make_unique<ReplacingSink>(target);
    if (readOnly || (existing.exists() && !existing.isFile()) || !sink->open())
        throw Failure(QStringLiteral("Cannot create file %1").arg(path_).toStdString());
    sink_ = std::move(sink);
}

void FileReplacement::write(const QByteArray& data) { write(data.constData(), data.size()); }

void FileReplacement::write(const char* data, qsizetype size)
{
    if (!sink_ || sink_->write(data, size) != size)
        throw Failure("Stream write error");
}

void FileReplacement::commit()
{
    if (!sink_ || !sink_->commit())
        throw Failure("Stream write error");
    sink_.reset();
}

void replaceFile(const QString& path, const QByteArray& data)
{
    FileReplacement file(path);
    file.create();
    file.write(data);
    file.commit();
}

void setFileSinkFactoryForTesting(FileSinkFactory factory) { sinkFactory() = std::move(factory); }

void setUnnamedTemporaryFilesForTesting(bool allowed) { unnamedFilesAllowed() = allowed; }

bool readSmallFile(const QString& path, qint64 maxBytes, QByteArray* out)
{
    const QByteArray name = QFile::encodeName(path);
    // Only a regular file is opened at all: opening a FIFO or a device can block or act.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Non-blocking all the same: the name may change in between, and some files under /proc
    // look regular yet block a read.
    const int fd
        = openRetrying(AT_FDCWD, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    QByteArray data;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (ok && data.size() <= maxBytes) {
        char buffer[16384];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    if (!ok || data.size() > maxBytes)
        return false;
    *out = std::move(data);
    return true;
}

} // namespace platform
