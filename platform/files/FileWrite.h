#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

// Where the bytes of a replaced file go before it takes the final name. The real one is an
// unnamed temporary file in the target's folder; tests put a failing one in its place.
class FileSink {
public:
    virtual ~FileSink() = default;
    virtual bool open() = 0; // false: the file cannot be created
    virtual qint64 write(const char* data, qint64 size) = 0;
    virtual bool commit() = 0; // false: the data did not all reach the disk
};

using FileSinkFactory = std::function<std::unique_ptr<FileSink>(const QString& path)>;

// A file being replaced: create() makes the temporary file (or fails as the target would),
// write() and commit() finish it. Destroyed without commit, it leaves the target untouched.
class FileReplacement {
public:
    explicit FileReplacement(const QString& path);
    ~FileReplacement();
    void create(); // throws Failure("Cannot create file <path>")
    void write(const QByteArray& data); // throws Failure("Stream write error")
    void write(const char* data, qsizetype size); // the same
    void commit(); // throws Failure("Stream write error")

private:
    QString path_;
    std::unique_ptr<FileSink> sink_;
};

// Replaces (or creates) the file at path with data, all or nothing: the data goes to a temporary
// file beside the target, which takes the target's name only once it is complete. The temporary
// file has no name until then where the file system allows it, and a short one otherwise, so no
// crash leaves a stray copy and no long target name makes it too long. A target that is a
// symbolic link is replaced where the link points. An existing file keeps its owner, group and
// permissions; one with further hard links is rewritten in place so that every name sees the
// save. Only a regular file is ever replaced.
// Throws Failure("Cannot create file <path>") or Failure("Stream write error"); either way the
// previous file is left as it was and no temporary file stays behind.
void replaceFile(const QString& path, const QByteArray& data);

// Tests only: makes every later replaceFile use sinks from factory (nullptr restores the real one).
void setFileSinkFactoryForTesting(FileSinkFactory factory);
// Tests only: false makes the real sink behave as on a file system without unnamed files.
void setUnnamedTemporaryFilesForTesting(bool allowed);

// Reads at most maxBytes of the file; false when it is missing, unreadable, larger, or not a
// regular file (a FIFO, a device or a socket is never opened in a way that could block).
bool readSmallFile(const QString& path, qint64 maxBytes, QByteArray* out);

} // namespace platform
