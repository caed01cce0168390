#include "platform/files/ProfileFile.h"

#include "platform/files/FileWrite.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {
namespace {

// A settings file is a few lines; anything bigger is not ours to rewrite.
constexpr qint64 kMaxProfileBytes = 1024 * 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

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
    qsizetype start = 0; // first byte
    qsizetype textEnd = 0; // one past the text, before its line end
    qsizetype end = 0; // one past the line end (== textEnd on an unterminated last line)
};

enum class Kind { Blank, Header, Key };

struct Parsed {
    Kind kind = Kind::Blank;
    QByteArrayView name; // section name or key, blanks dropped
    QByteArrayView value; // raw value, key lines only
    bool hasValue = false; // the key line has an "="
};

// As the Windows profile service reads a line: a header is "[" name "]" (anything after the
// "]" ignored); every other line with text is a key line, and a line without "=" is a key
// whose whole text is the name and which has no value. Comment lines are key lines too, so
// they belong to their section.
Parsed parseLine(QByteArrayView text)
{
    Parsed p;
    const QByteArrayView t = trimmed(text);
    if (t.isEmpty())
        return p;
    if (t.startsWith('[')) {
        const qsizetype close = t.indexOf(']');
        if (close > 0) {
            p.kind = Kind::Header;
            p.name = trimmed(t.sliced(1, close - 1));
            return p;
        }
    }
    p.kind = Kind::Key;
    const qsizetype eq = text.indexOf('=');
    if (eq >= 0) {
        p.name = trimmed(text.first(eq));
        p.value = text.sliced(eq + 1);
        p.hasValue = true;
    } else {
        p.name = t;
    }
    return p;
}

// Lines end in CR LF, LF or a CR alone.
class LineReader {
public:
    explicit LineReader(QByteArrayView data) : data_(data) {}

    bool next(Line* line)
    {
        if (pos_ >= data_.size())
            return false;
        line->start = pos_;
        qsizetype i = pos_;
        while (i < data_.size() && data_[i] != '\n' && data_[i] != '\r')
            ++i;
        line->textEnd = i;
        if (i < data_.size() && data_[i] == '\r')
            ++i;
        if (i < data_.size() && data_[i] == '\n' && (i == line->textEnd || data_[i - 1] == '\r'))
            ++i;
        line->end = i;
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

// What it takes to end the text's last line before new lines go after it.
QByteArray lineEndFor(QByteArrayView text)
{
    if (text.isEmpty() || text.endsWith('\n') || text.endsWith('\r'))
        return {};
    return "\r\n";
}

// A name the file could not give back: "[" and "]" would make or break a header, "=" would
// end a key early. Written anyway, such a name would add a new line at every write.
bool writableName(QByteArrayView name)
{
    return !name.isEmpty() && !name.contains('[') && !name.contains(']') && !name.contains('=');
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
            // The first line of the key answers, also when it has no value.
            return cut(p.hasValue ? unquoted(trimmed(p.value)) : QByteArrayView(def), limit);
        }
    }
    return cut(def, limit);
}

QByteArray profileWrite(const QByteArray& file, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value)
{
    const QByteArray wantSection = trimmed(oneLine(section)).toByteArray();
    const QByteArray wantKey = trimmed(oneLine(key)).toByteArray();
    if (!writableName(wantSection) || !writableName(wantKey))
        return file;
    const QByteArray newValue = oneLine(value);

    LineReader reader(file);
    Line line;
    bool inSection = false;
    bool found = false;
    Line insertAfter; // the section's last line with text, its header at least
    while (reader.next(&line)) {
        const QByteArrayView text = reader.text(line);
        const Parsed p = parseLine(text);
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
                // The line is replaced in place; the key keeps the file's spelling and the
                // line its line end, a last line without one gets CR LF.
                QByteArray out = file;
                QByteArray replacement = p.name.toByteArray() + '=' + newValue;
                if (line.end == line.textEnd)
                    replacement += "\r\n";
                out.replace(line.start, line.end - line.start,
                            replacement + file.sliced(line.textEnd, line.end - line.textEnd));
                return out;
            }
            insertAfter = line;
        }
    }

    const QByteArray keyLine = wantKey + '=' + newValue + "\r\n";
    if (!found)
        return file + lineEndFor(file) + '[' + wantSection + "]\r\n" + keyLine;

    // A new key goes after the section's last line with text, comments included; blank lines
    // that lead into the next section stay with it.
    QByteArray out = file;
    out.insert(insertAfter.end, lineEndFor(QByteArrayView(file).first(insertAfter.end)) + keyLine);
    return out;
}

QByteArray readProfileString(const QString& path, const QByteArray& section, const QByteArray& key,
                             const QByteArray& def, int limit)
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
        if (!writableName(trimmed(oneLine(section))) || !writableName(trimmed(oneLine(key))))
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
