#include "platform/ProfileFile.h"

#include "platform/FileWrite.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {
namespace {

// A settings file is a few lines; anything bigger is not ours to rewrite.
constexpr qint64 kMaxProfileBytes = 1024 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// ASCII only: names are Windows-1252 bytes, and 0xCD and 0xED are different names.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// The callers hand in C strings; a NUL, CR or LF would end the string or split the line.
QByteArray oneLine(const QByteArray& s)
{
    qsizetype end = 0;
    while (end < s.size() && s[end] != '\0' && s[end] != '\r' && s[end] != '\n')
        ++end;
    return s.left(end);
}

struct Line {
    qsizetype start = 0;   // first byte
    qsizetype textEnd = 0; // one past the text, before CR LF / LF
    qsizetype end = 0;     // one past the line end (== textEnd on an unterminated last line)
};

enum class Kind { Other, Header, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QByteArrayView name;  // section name or key, blanks dropped
    QByteArrayView value; // raw value, key lines only
};

Parsed parseLine(QByteArrayView text)
{
    Parsed p;
    const QByteArrayView t = trimmed(text);
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        if (close > 0) {
            p.kind = Kind::Header;
            p.name = trimmed(t.sliced(1, close - 1));
            return p;
        }
    }
    const qsizetype eq = text.indexOf('=');
    if (eq >= 0) {
        p.kind = Kind::Key;
        p.name = trimmed(text.first(eq));
        p.value = text.sliced(eq + 1);
    }
    return p;
}

// Splits at LF; a CR right before the LF (or closing the file) belongs to the line end.
class LineReader {
public:
    explicit LineReader(QByteArrayView data) : data_(data) {}

    bool next(Line* line)
    {
        if (pos_ >= data_.size())
            return false;
        line->start = pos_;
        const qsizetype lf = data_.indexOf('\n', pos_);
        if (lf < 0) {
            line->end = data_.size();
            line->textEnd = line->end;
        } else {
            line->end = lf + 1;
            line->textEnd = lf;
        }
        if (line->textEnd > line->start && data_[line->textEnd - 1] == '\r')
            --line->textEnd;
        pos_ = line->end;
        return true;
    }

    QByteArrayView text(const Line& line) const
    {
        return data_.sliced(line.start, line.textEnd - line.start);
    }

private:
    QByteArrayView data_;
    qsizetype pos_ = 0;
};

QByteArray cut(QByteArrayView s, int limit)
{
    if (limit <= 0)
        return {};
    return s.first(std::min<qsizetype>(s.size(), qsizetype(limit) - 1)).toByteArray();
}

QByteArrayView unquoted(QByteArrayView v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.sliced(1, v.size() - 2);
    return v;
}

// What it takes to end the file's last line before new lines go after it.
QByteArray lineEndFor(const QByteArray& file)
{
    if (file.isEmpty() || file.endsWith('\n'))
        return {};
    if (file.endsWith('\r'))
        return "\n";
    return "\r\n";
}

} // namespace

QByteArray profileRead(const QByteArray& file, const QByteArray& section, const QByteArray& key,
                       const QByteArray& def, int limit)
{
    const QByteArray wantSection = trimmed(oneLine(section)).toByteArray();
    const QByteArray wantKey = trimmed(oneLine(key)).toByteArray();
    if (wantSection.isEmpty() || wantKey.isEmpty())
        return cut(def, limit);

    LineReader reader(file);
    Line line;
    bool inSection = false;
    while (reader.next(&line)) {
        const Parsed p = parseLine(reader.text(line));
        if (p.kind == Kind::Header) {
            if (inSection)
                break; // only the first matching section counts
            inSection = sameName(p.name, wantSection);
        } else if (inSection && p.kind == Kind::Key && sameName(p.name, wantKey)) {
            return cut(unquoted(trimmed(p.value)), limit);
        }
    }
    return cut(def, limit);
}

QByteArray profileWrite(const QByteArray& file, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value)
{
    const QByteArray wantSection = trimmed(oneLine(section)).toByteArray();
    const QByteArray wantKey = trimmed(oneLine(key)).toByteArray();
    if (wantSection.isEmpty() || wantKey.isEmpty())
        return file;
    const QByteArray keyLine = wantKey + '=' + oneLine(value);

    LineReader reader(file);
    Line line;
    bool inSection = false;
    bool found = false;
    Line insertAfter; // the section's header, then its last key line
    while (reader.next(&line)) {
        const Parsed p = parseLine(reader.text(line));
        if (p.kind == Kind::Header) {
            if (inSection)
                break;
            inSection = sameName(p.name, wantSection);
            if (inSection) {
                found = true;
                insertAfter = line;
            }
        } else if (inSection && p.kind == Kind::Key) {
            if (sameName(p.name, wantKey)) {
                // Replace the text, keep whatever line end the line had.
                QByteArray out = file;
                out.replace(line.start, line.textEnd - line.start, keyLine);
                return out;
            }
            insertAfter = line;
        }
    }

    if (!found)
        return file + lineEndFor(file) + '[' + wantSection + "]\r\n" + keyLine + "\r\n";

    // A new key goes after the section's last key line, so comments and blank lines that lead
    // into the next section stay with it.
    QByteArray out = file;
    out.insert(insertAfter.end, lineEndFor(file.left(insertAfter.end)) + keyLine + "\r\n");
    return out;
}

QByteArray readProfileString(const QString& path, const QByteArray& section,
                             const QByteArray& key, const QByteArray& def, int limit)
{
    QByteArray bytes;
    if (!readSmallFile(path, kMaxProfileBytes, &bytes))
        bytes.clear();
    return profileRead(bytes, section, key, def, limit);
}

bool writeProfileString(const QString& path, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value)
{
    try {
        if (trimmed(oneLine(section)).isEmpty() || trimmed(oneLine(key)).isEmpty())
            return false;
        const QFileInfo info(path);
        QByteArray bytes;
        // A file we cannot read in full is left alone: rewriting it would lose its other lines.
        if (info.exists() && !readSmallFile(path, kMaxProfileBytes, &bytes))
            return false;
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        replaceFile(path, profileWrite(bytes, section, key, value));
        return true;
    } catch (...) {
        return false;
    }
}

QString profilePath(const QString& fileName)
{
    // Decided here rather than by QStandardPaths: older Qt takes a relative XDG_CONFIG_HOME as is.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QLatin1Char('/') + fileName;
}

} // namespace platform
