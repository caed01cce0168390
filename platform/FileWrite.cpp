#include "platform/FileWrite.h"

#include "platform/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {
namespace {

class SaveFileSink : public FileSink {
public:
    explicit SaveFileSink(const QString& path) : file_(path) {}
    bool open() override { return file_.open(QIODevice::WriteOnly); }
    qint64 write(const char* data, qint64 size) override { return file_.write(data, size); }
    bool commit() override { return file_.commit(); }

private:
    QSaveFile file_; // unlinks its temporary file when destroyed without commit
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
    const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const bool readOnly = existing.exists()
                          && (!existing.isWritable() || !(existing.permissions() & writeBits));
    std::unique_ptr<FileSink> sink = sinkFactory() ? sinkFactory()(target)
                                                   : std::make_unique<SaveFileSink>(target);
    if (readOnly || (existing.exists() && !existing.isFile()) || !sink->open())
        throw Failure(QStringLiteral("Cannot create file %1").arg(path_).toStdString());
    sink_ = std::move(sink);
}

void FileReplacement::write(const QByteArray& data)
{
    if (!sink_ || sink_->write(data.constData(), data.size()) != data.size())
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

void setFileSinkFactoryForTesting(FileSinkFactory factory)
{
    sinkFactory() = std::move(factory);
}

bool readSmallFile(const QString& path, qint64 maxBytes, QByteArray* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.read(maxBytes + 1);
    if (data.size() > maxBytes)
        return false;
    *out = std::move(data);
    return true;
}

} // namespace platform
