/*
 * Tests the INI-style profile store at three levels: profileRead and profileWrite, which take a
 * file's bytes and give a value or the whole new file; readProfileString and writeProfileString,
 * which do the same on a path on disk; and the settings calls LlegirValor and EscriureValor with
 * their buffer ValorLlegit. init points XDG_CONFIG_HOME at the folder testsupport::tempDir gives
 * before every row, so the settings calls land in that folder's Vistrall.ini. cleanup puts the
 * environment back and clears any file sink factory a test installed. The disk tests check what is
 * left afterwards: special files untouched, links kept, failed writes losing nothing and leaving
 * no stray entry, and concurrent writers keeping every key.
 */
#include "platform/files/FileWrite.h"
#include "platform/files/ProfileFile.h"
#include "settings/Settings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::profileRead;
using platform::profileWrite;

namespace {

// Byte strings from literals, embedded NULs included.
template <std::size_t N>
QByteArray B(const char (&s)[N])
{
    // N - 1 drops only the literal's closing NUL, so embedded NULs stay in the bytes, where the
    // const char* constructor would stop at the first one.
    return QByteArray(s, qsizetype(N - 1));
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives this marker, which differs from every expected content
    // here, so the comparison fails and shows why.
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

enum class Op { Read, Write };

// Used through setFileSinkFactoryForTesting: opening succeeds only as the constructor says, every
// write reports half its bytes, and commit always fails, so a write through it fails at open or
// later.
class FailingSink : public platform::FileSink {
public:
    explicit FailingSink(bool opens) : opens_(opens) {}
    bool open() override { return opens_; }
    qint64 write(const char*, qint64 size) override { return size / 2; }
    bool commit() override { return false; }

private:
    bool opens_;
};

// The four ways failedWriteKeepsTheFile makes a write fail: two through FailingSink, two through
// the file system.
enum class Failing { SinkCannotOpen, SinkLosesData, OversizedFile, ParentIsAFile };

} // namespace

// Needed for Op and Failing to be QTest data columns.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(Failing)

class TestProfile : public QObject {
    Q_OBJECT

private:
    QString dir_;
    QString ini_;
    // The two variables the tests change, put back in cleanup.
    QByteArray savedXdg_;
    QByteArray savedHome_;

private slots:
    // Runs before every test row, so each row starts with XDG_CONFIG_HOME on dir_: the settings
    // calls then read and write dir_ + "/Vistrall.ini", the same file as ini_.
    void init()
    {
        dir_ = testsupport::tempDir();
        ini_ = dir_ + "/Vistrall.ini";
        savedXdg_ = qgetenv("XDG_CONFIG_HOME");
        savedHome_ = qgetenv("HOME");
        qputenv("XDG_CONFIG_HOME", dir_.toLocal8Bit());
    }

    void cleanup()
    {
        // A factory left set would send later tests' writes to FailingSink.
        platform::setFileSinkFactoryForTesting(nullptr);
        qputenv("XDG_CONFIG_HOME", savedXdg_);
        qputenv("HOME", savedHome_);
    }

    // The rules on bytes: a read gives the value, a write gives the whole new file.
    void rules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Op>("op");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        // For a write, limit is 0 and unused.
        QTest::addColumn<QByteArray>("arg"); // default for a read, value for a write
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray sixty(60, 'v');
        auto read = [](const char* name, const QByteArray& file, const QByteArray& section,
                       const QByteArray& key, const QByteArray& def, int limit,
                       const QByteArray& expected) {
            QTest::newRow(name) << file << Op::Read << section << key << def << limit << expected;
        };
        auto write = [](const char* name, const QByteArray& file, const QByteArray& section,
                        const QByteArray& key, const QByteArray& value,
                        const QByteArray& expected) {
            QTest::newRow(name) << file << Op::Write << section << key << value << 0 << expected;
        };

        // Missing things give the default; an empty value is a value.
        read("read: no file", "", "Vistrall", "Llengua", "Castellano", 256, "Castellano");
        // The key is there, but under another section.
        read("read: missing section", "[Altres]\r\nLlengua=Catal\xE0\r\n", "Vistrall", "Llengua",
             "Castellano", 256, "Castellano");
        read("read: missing key", "[Vistrall]\r\nAltra=1\r\n", "Vistrall", "Llengua", "Castellano",
             256, "Castellano");
        read("read: empty value", "[Vistrall]\r\nLlengua=\r\n", "Vistrall", "Llengua", "Castellano",
             256, "");

        // Names: ASCII case and blanks do not count.
        read("read: names ignore ASCII case", "[vISTRALL]\r\nllengua=Catal\xE0\r\n", "Vistrall",
             "LLENGUA", "-", 256, "Catal\xE0");
        // Section \xCD is in the file, yet its key \xC0 is not taken for the asked \xE0, nor is
        // the first section [\xED] taken for \xCD: these bytes above 0x7F match only themselves,
        // so the default comes back.
        read("read: case folding is ASCII only", "[\xED]\r\n\xE0=1\r\n[\xCD]\r\n\xC0=2\r\n", "\xCD",
             "\xE0", "-", 256, "-");
        // Spaces and tabs around the header's brackets, inside them, around the key, the '=' and
        // the value all go; the blank inside "Sempre Visible" stays.
        read("read: blanks around names, = and value",
             " \t[ Vistrall ]\t\r\n  Sempre Visible \t=\t  NO \t\r\n", "Vistrall", "Sempre Visible",
             "-", 256, "NO");
        // The caller's section and key are trimmed the same way.
        read("read: blanks around the caller's names", "[Vistrall]\r\nLlengua=Castellano\r\n",
             " Vistrall\t", "\tLlengua ", "-", 256, "Castellano");
        // The value runs from the first '=' to the line end, so a later '=' is part of it.
        read("read: inner blanks and '=' kept", "[A]\r\nk=a  b=c\r\n", "A", "k", "-", 256,
             "a  b=c");

        // One pair of matching quotes goes, after the blanks.
        read("read: double quotes", "[A]\r\nk=\"Catal\xE0\"\r\n", "A", "k", "-", 256, "Catal\xE0");
        read("read: single quotes", "[A]\r\nk= 'NO' \r\n", "A", "k", "-", 256, "NO");
        read("read: blanks inside quotes kept", "[A]\r\nk=\" a \"\r\n", "A", "k", "-", 256, " a ");
        // Quotes go only as a matching pair, one at each end: mixed quotes, a lone quote and an
        // inner pair stay as written.
        read("read: mixed quotes kept", "[A]\r\nk=\"NO'\r\n", "A", "k", "-", 256, "\"NO'");
        read("read: lone quote kept", "[A]\r\nk=\"\r\n", "A", "k", "-", 256, "\"");
        read("read: empty quotes", "[A]\r\nk=''\r\n", "A", "k", "-", 256, "");
        read("read: only one pair goes", "[A]\r\nk=\"\"x\"\"\r\n", "A", "k", "-", 256, "\"x\"");

        // At most limit - 1 bytes, default included.
        read("read: 60 bytes, limit 50", "[A]\r\nk=" + sixty + "\r\n", "A", "k", "-", 50,
             sixty.left(49));
        // The cut to limit - 1 bytes, 49 here, applies to the default too.
        read("read: default cut the same", "", "A", "k", sixty, 50, sixty.left(49));
        // A limit of 1 leaves room for no byte, and 0 or a negative limit give an empty result
        // even for the default.
        read("read: limit 1", "[A]\r\nk=1\r\n", "A", "k", "-", 1, "");
        read("read: limit 0", "[A]\r\nk=1\r\n", "A", "k", "-", 0, "");
        read("read: negative limit", "", "A", "k", "def", -3, "");

        // Which line answers.
        read("read: first matching section only", "[A]\r\nx=1\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\n", "A",
             "k", "-", 256, "-");
        // The first [A] answers with k=1; the later K and the key in [a] are never reached, just
        // as in the row above the search does not go on to [a] when the first [A] has no k.
        read("read: first matching key", "[A]\r\nk=1\r\nK=2\r\n[a]\r\nk=3\r\n", "A", "k", "-", 256,
             "1");
        // A key line before any header belongs to no section, so [A] has no k.
        read("read: keys before the first header are in no section", "k=1\r\n[A]\r\nx=2\r\n", "A",
             "k", "-", 256, "-");
        // Comment lines, lines without '=' and a header missing its ']' are skipped; the broken
        // header does not close [A], so k=1 still belongs to it.
        read("read: junk and broken headers skipped",
             "; c\r\njunk\r\n[A]\r\nno equals\r\n[broken\r\nk=1\r\n", "A", "k", "-", 256, "1");

        // Line ends and bytes.
        read("read: LF only", "[A]\nk=1\nz=2\n", "A", "z", "-", 256, "2");
        // A last line without a line end is read like any other.
        read("read: no final line end", "[A]\r\nk=1", "A", "k", "-", 256, "1");
        read("read: CP1252 bytes", "[Vistrall]\r\nSempre Visible=S\xCD\r\n", "Vistrall",
             "Sempre Visible", "NO", 256, "S\xCD");
        // profileRead keeps a NUL as an ordinary byte of the value; the settings call stops at it,
        // as settingsValueEndsAtNul shows.
        read("read: NUL in a value is a byte", B("[A]\r\nk=a\0b\r\n"), "A", "k", "-", 256,
             B("a\0b"));

        // Garbage never matches by accident, never stops a good line from matching.
        read("read: garbage", "\xff\xfe\x01\x02]]][[[==\x7f\r\n=\r\n[\r\n]", "A", "k", "-", 256,
             "-");
        // A NUL inside a header or key line keeps that line from matching: none of these lines
        // counts as [A] or k.
        read("read: binary with NULs", B("\0[A]\0\r\n\0k=1\r\n[A\0]\r\nk\0=2\r\n"), "A", "k", "-",
             256, "-");
        read("read: good lines amid binary", B("\x89PNG\r\n\x1a\n\0\0\r\n[A]\r\nk=1\r\n\xff\0"),
             "A", "k", "-", 256, "1");
        // Without a line end this is one line, neither the header [A] nor a key under it.
        read("read: no line ends at all", "[A] k=1", "A", "k", "-", 256, "-");
        read("read: 5 MB line", QByteArray(5 << 20, 'x'), "A", "k", "-", 256, "-");
        // A 3 MB line does not end the scan: the key after it still answers.
        read("read: huge line before the key", "[A]\r\n" + QByteArray(3 << 20, 'y') + "\r\nk=1\r\n",
             "A", "k", "-", 256, "1");

        // Writes: the one line changes or is added; every other byte stays.
        write("write: no file", "", "Vistrall", "Llengua", "Castellano",
              "[Vistrall]\r\nLlengua=Castellano\r\n");
        // The updated line takes the file's spelling of the key, drops the blanks around it and
        // becomes key=value with nothing between; every other line keeps its bytes.
        write("write: update in place keeps the file's spelling of the key",
              "[Vistrall]\r\n  llengua = Castellano \r\nSempre Visible=NO\r\n", "Vistrall",
              "Llengua", "Catal\xE0", "[Vistrall]\r\nllengua=Catal\xE0\r\nSempre Visible=NO\r\n");
        // The updated line keeps its LF, and the unterminated last line stays unterminated.
        write("write: update keeps the line's LF", "[A]\nk=1\nz=2", "A", "K", "3", "[A]\nk=3\nz=2");
        write("write: update of an unterminated last line ends it with CR LF", "[A]\r\nk=1", "A",
              "k", "3", "[A]\r\nk=3\r\n");
        // The new key goes after the last non-blank line of [A], the comment included, and before
        // the blank line that precedes [B].
        write("write: new key after the section's last line, comments included",
              "[A]\r\na=1\r\n; about B\r\n\r\n[B]\r\nb=2\r\n", "A", "c", "3",
              "[A]\r\na=1\r\n; about B\r\nc=3\r\n\r\n[B]\r\nb=2\r\n");
        // A line without '=' still counts as part of the section when placing the new key.
        write("write: new key after a line without '='", "[A]\r\na=1\r\nloose\r\n[B]\r\n", "A", "c",
              "3", "[A]\r\na=1\r\nloose\r\nc=3\r\n[B]\r\n");

        // A key line without '=' is that key, with no value: it answers first and is replaced.
        read("read: key without '=' gives the default", "[A]\r\nk\r\nk=1\r\n", "A", "k", "-", 256,
             "-");
        read("read: key without '=', blanks and case", "[A]\r\n  K \r\nk=1\r\n", "A", "k", "-", 256,
             "-");
        // The first line taken as the key, "  K ", becomes "K=2"; the later k=1 stays.
        write("write: key without '=' replaced in place", "[A]\r\n  K \r\nk=1\r\n", "A", "k", "2",
              "[A]\r\nK=2\r\nk=1\r\n");

        // A CR alone ends a line as CR LF does.
        read("read: CR only", "[A]\rk=1\rz=2\r", "A", "z", "-", 256, "2");
        // A CR ends a line here as in the row above, and the last line needs no line end.
        read("read: CR only, last section", "[B]\rz=9\r[A]\rz=2", "A", "z", "-", 256, "2");
        write("write: update in a CR file", "[A]\rk=1\rz=2\r", "A", "k", "3", "[A]\rk=3\rz=2\r");
        // Lines the write adds end with CR LF even in a file whose lines end with CR alone.
        write("write: new key in a CR file", "[A]\ra=1\r[B]\r", "A", "c", "3",
              "[A]\ra=1\rc=3\r\n[B]\r");
        // The file already ends with a line end, so the new header follows it directly.
        write("write: new section after a CR", "[A]\ra=1\r", "B", "b", "2",
              "[A]\ra=1\r[B]\r\nb=2\r\n");

        // Names the file could not give back are refused: the file stays as it was.
        for (const char* name : {"k=1", "[k]", "k]", "[k"}) {
            const QByteArray file = "[A]\r\nx=1\r\n";
            // A key or section holding '=', '[' or ']' would read back differently, so the write
            // returns the file unchanged.
            write(qPrintable(QStringLiteral("write: refuses key %1").arg(name)), file, "A", name,
                  "v", file);
            write(qPrintable(QStringLiteral("write: refuses section %1").arg(name)), file, name,
                  "k", "v", file);
        }
        // With no key in [A], the new key follows the header directly.
        write("write: new key in a section with no keys", "[A]\r\n[B]\r\nc=2\r\n", "A", "c", "3",
              "[A]\r\nc=3\r\n[B]\r\nc=2\r\n");
        write("write: new key, no final line end", "[A]\r\na=1", "A", "c", "3",
              "[A]\r\na=1\r\nc=3\r\n");
        // An unterminated header is ended with CR LF before the new key.
        write("write: new key after an unterminated header", "[A]", "A", "c", "3",
              "[A]\r\nc=3\r\n");
        write("write: new key in an LF file", "[A]\na=1\n[B]\n", "A", "c", "3",
              "[A]\na=1\nc=3\r\n[B]\n");
        write("write: new section at the end", "[A]\r\na=1\r\n", "B", "b", "2",
              "[A]\r\na=1\r\n[B]\r\nb=2\r\n");
        // The unterminated last line is ended with CR LF before the new section.
        write("write: new section, no final line end", "[A]\r\na=1", "B", "b", "2",
              "[A]\r\na=1\r\n[B]\r\nb=2\r\n");
        // The header keeps its own spelling, and no second [Vistrall] is added.
        write("write: section found whatever its case", "[vistrall]\r\nx=1\r\n", "Vistrall",
              "Llengua", "Castellano", "[vistrall]\r\nx=1\r\nLlengua=Castellano\r\n");
        write("write: keys before the first header untouched", "k=1\r\n[A]\r\n", "A", "k", "2",
              "k=1\r\n[A]\r\nk=2\r\n");
        // Only the first section matching in any case takes the key; k=9 in [a] stays as it is.
        write("write: first of two same sections", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=9\r\n", "A", "k",
              "2", "[A]\r\nx=1\r\nk=2\r\n[B]\r\n[a]\r\nk=9\r\n");
        write("write: comments, junk and blank lines kept",
              B("; c\r\n\r\n\xff\0junk\r\n[A]\r\n  no key here\r\nk=1\r\n\r\n"), "A", "k", "2",
              B("; c\r\n\r\n\xff\0junk\r\n[A]\r\n  no key here\r\nk=2\r\n\r\n"));
        write("write: CP1252 bytes kept", "[Vistrall]\r\nLlengua=Catal\xE0\r\n", "Vistrall",
              "Sempre Visible", "S\xCD",
              "[Vistrall]\r\nLlengua=Catal\xE0\r\nSempre Visible=S\xCD\r\n");
        // Bytes with no line end are ended with CR LF before the new section.
        write("write: after garbage with no line end", B("\0\x01\xff"), "A", "k", "v",
              B("\0\x01\xff\r\n[A]\r\nk=v\r\n"));
        // The value is cut at its first line break, so it cannot add lines of its own.
        write("write: a line break cannot add lines", "", "A", "k", "a\r\n[B]\r\nb=1",
              "[A]\r\nk=a\r\n");
        // A key of blanks only is empty once trimmed, and the file comes back unchanged.
        write("write: no key, no change", "[A]\r\n", "A", " ", "1", "[A]\r\n");
    }

    // Each row runs one byte-level call; neither touches the disk.
    void rules()
    {
        QFETCH(QByteArray, file);
        QFETCH(Op, op);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, arg);
        QFETCH(int, limit);
        QFETCH(QByteArray, expected);

        if (op == Op::Read)
            QCOMPARE(profileRead(file, section, key, arg, limit), expected);
        else
            QCOMPARE(profileWrite(file, section, key, arg), expected);
    }

    void writesThroughTheFile()
    {
        // The first write creates the file with its section; the second appends to it.
        QVERIFY(platform::writeProfileString(ini_, "Vistrall", "Llengua", "Castellano"));
        QVERIFY(platform::writeProfileString(ini_, "Vistrall", "Sempre Visible", "NO"));
        QCOMPARE(fileBytes(ini_), B("[Vistrall]\r\nLlengua=Castellano\r\nSempre Visible=NO\r\n"));
        QCOMPARE(platform::readProfileString(ini_, "Vistrall", "Sempre Visible", "-", 256), "NO");
    }

    // Rewriting a key changes its line where it stands instead of moving it after Llengua.
    void rewriteKeepsTheLinesPlace()
    {
        QVERIFY(platform::writeProfileString(ini_, "Vistrall", "Sempre Visible", "S\xCD"));
        QVERIFY(platform::writeProfileString(ini_, "Vistrall", "Llengua", "Catal\xE0"));
        QVERIFY(platform::writeProfileString(ini_, "Vistrall", "Sempre Visible", "NO"));
        QCOMPARE(fileBytes(ini_), B("[Vistrall]\r\nSempre Visible=NO\r\nLlengua=Catal\xE0\r\n"));
    }

    void missingFolderIsCreated()
    {
        const QString path = dir_ + "/a/b/Vistrall.ini";
        // Missing parent folders are created for the new file.
        QVERIFY(platform::writeProfileString(path, "A", "k", "1"));
        QCOMPARE(fileBytes(path), B("[A]\r\nk=1\r\n"));
    }

    void fileRead_data()
    {
        QTest::addColumn<int>("kind"); // 0 missing, 1 folder, 2 file
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray good = "[Vistrall]\r\nLlengua=Catal\xE0\r\n";
        QTest::newRow("plain file") << 2 << good << QByteArray("Catal\xE0");
        QTest::newRow("missing") << 0 << QByteArray() << QByteArray("Castellano");
        QTest::newRow("a folder") << 1 << QByteArray() << QByteArray("Castellano");
        QTest::newRow("5 MB, no line end")
            << 2 << QByteArray(5 << 20, 'x') << QByteArray("Castellano");
        // The key is in the first bytes, yet a file this large reads as missing as a whole.
        QTest::newRow("too large, good start")
            << 2 << good + QByteArray(2 << 20, 'x') << QByteArray("Castellano");
    }

    void fileRead()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);

        // kind 1 puts a folder where the file should be.
        if (kind == 1)
            QVERIFY(QDir().mkdir(ini_));
        if (kind == 2)
            putFile(ini_, content);
        QCOMPARE(platform::readProfileString(ini_, "Vistrall", "Llengua", "Castellano", 256),
                 expected);
    }

    // Only a regular file is read or replaced: anything else reads as missing at once, is
    // never opened for writing and stays what it is.
    void specialFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to a FIFO") << "link to fifo";
        QTest::newRow("socket") << "socket";
        QTest::newRow("link to a character device") << "link to /dev/zero";
    }

    void specialFiles()
    {
        QFETCH(QString, kind);
        // encodeName gives the path in the form the POSIX calls below take.
        const QByteArray name = QFile::encodeName(ini_);
        const QByteArray fifo = QFile::encodeName(dir_ + "/fifo");
        int sock = -1;
        // Closes the socket on every way out, failed checks included, since a failing QCOMPARE
        // returns from the function.
        const auto closeSocket = qScopeGuard([&] {
            if (sock >= 0)
                ::close(sock);
        });
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (kind == "link to fifo") {
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            QCOMPARE(::symlink(fifo.constData(), name.constData()), 0);
        } else if (kind == "socket") {
            sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // addr is zeroed, so a name shorter than sun_path leaves a NUL after it.
            QVERIFY(size_t(name.size()) < sizeof addr.sun_path);
            std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        } else {
            // A link to a character device, whose reads never reach an end.
            QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
        }
        struct stat before {};
        // lstat looks at the link itself, so the checks below see whether the entry at ini_ was
        // replaced, not its target.
        QCOMPARE(::lstat(name.constData(), &before), 0);

        QCOMPARE(platform::readProfileString(ini_, "Vistrall", "Llengua", "NO", 50), "NO");
        QVERIFY(!platform::writeProfileString(ini_, "Vistrall", "Llengua", "Castellano"));
        // The same through the program's own operations.
        QCOMPARE(LlegirValor("Llengua", "NO", 50), "NO");
        EscriureValor("Llengua", "Castellano");

        struct stat after {};
        QCOMPARE(::lstat(name.constData(), &after), 0);
        // Same inode and type: nothing was put in place of the special file.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        // No other entry, so no temporary file was left behind.
        QStringList expected{"Vistrall.ini"};
        if (kind == "link to fifo")
            expected.append("fifo");
        QCOMPARE(QDir(dir_).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                          | QDir::NoDotAndDotDot,
                                      QDir::Name),
                 expected);
    }

    void symlinkStaysALink()
    {
        QVERIFY(QDir().mkpath(dir_ + "/store"));
        const QString target = dir_ + "/store/real.ini";
        putFile(target, "[Vistrall]\r\nLlengua=Castellano\r\n");
        // A relative link, resolved from the link's own folder.
        QVERIFY(QFile::link("store/real.ini", ini_));

        QVERIFY(platform::writeProfileString(ini_, "Vistrall", "Llengua", "Catal\xE0"));
        // The write goes through the link to its target, and the link stays a link.
        QVERIFY(QFileInfo(ini_).isSymLink());
        QCOMPARE(fileBytes(target), B("[Vistrall]\r\nLlengua=Catal\xE0\r\n"));
    }

    // A write that cannot finish returns false and loses nothing.
    void failedWriteKeepsTheFile_data()
    {
        QTest::addColumn<Failing>("how");
        QTest::newRow("cannot create") << Failing::SinkCannotOpen;
        QTest::newRow("data lost") << Failing::SinkLosesData;
        QTest::newRow("existing file too large") << Failing::OversizedFile;
        QTest::newRow("parent is a file") << Failing::ParentIsAFile;
    }

    void failedWriteKeepsTheFile()
    {
        QFETCH(Failing, how);

        // path is what the write is given; watched is the file whose bytes must survive.
        QString path = ini_;
        QString watched = ini_;
        QByteArray before = "; mine\r\n[Vistrall]\r\nLlengua=Castellano\r\n";
        switch (how) {
        case Failing::SinkCannotOpen:
        case Failing::SinkLosesData: {
            const bool opens = how == Failing::SinkLosesData;
            // Every file sink the write asks for from here on is a FailingSink.
            platform::setFileSinkFactoryForTesting(
                [opens](const QString&) { return std::make_unique<FailingSink>(opens); });
            break;
        }
        case Failing::OversizedFile:
            // 2 MB more makes the existing file too large, as in fileRead's "too large" row.
            before += QByteArray(2 << 20, 'x');
            break;
        case Failing::ParentIsAFile:
            // A regular file named blocker stands where the write needs a folder.
            watched = dir_ + "/blocker";
            path = watched + "/Vistrall.ini";
            break;
        }
        // putFile writes through QFile, so the sink factory does not affect it.
        putFile(watched, before);

        QVERIFY(!platform::writeProfileString(path, "Vistrall", "Llengua", "Catal\xE0"));
        QCOMPARE(fileBytes(watched), before);
        // The folder holds only the watched file: the failed write left no temporary file.
        QCOMPARE(QDir(dir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(watched).fileName()});
    }

    // Tried as an ordinary user (root may write anything). A read-only file is left as it is;
    // the user's own writable file in a folder that takes no new file is written in place.
    void readOnlyPlaces_data()
    {
        QTest::addColumn<bool>("lockFolder"); // else lock the file
        QTest::newRow("read-only folder, writable file") << true;
        QTest::newRow("read-only file") << false;
    }

    void readOnlyPlaces()
    {
        QFETCH(bool, lockFolder);
        // Permissions are tried by running the write as the user nobody, which needs root.
        if (::geteuid() != 0 || testsupport::nobodyUid() == uid_t(-1))
            QSKIP("needs root and the user nobody");

        const QByteArray before = "[Vistrall]\r\nLlengua=Castellano\r\n";
        putFile(ini_, before);
        const QByteArray folder = QFile::encodeName(dir_);
        const QByteArray file = QFile::encodeName(ini_);
        // The folder stays root's with mode 0755, so nobody cannot create a file in it in the
        // folder row.
        QCOMPARE(::chmod(folder, 0755), 0);
        // The file is writable by its owner in the folder row and read-only in the other.
        QCOMPARE(::chmod(file, lockFolder ? 0644 : 0444), 0);
        // The user owns the file, and the folder too when only the file is read-only.
        QCOMPARE(::chown(file, testsupport::nobodyUid(), testsupport::nobodyGid()), 0);
        // Giving nobody the folder too leaves the read-only file as the only obstacle.
        if (!lockFolder)
            QCOMPARE(::chown(folder, testsupport::nobodyUid(), testsupport::nobodyGid()), 0);

        // asNobody runs the write as nobody and gives a null string when it cannot.
        const QString written = testsupport::asNobody([&] {
            return platform::writeProfileString(ini_, "Vistrall", "Llengua", "Catal\xE0")
                ? QStringLiteral("written")
                : QStringLiteral("refused");
        });
        if (written.isNull())
            QSKIP("needs root and a user 'nobody' to try permissions");
        // With the folder locked the file is still rewritten in place; a read-only file is refused
        // even though its folder takes new files.
        QCOMPARE(written, lockFolder ? "written" : "refused");
        QCOMPARE(fileBytes(ini_), lockFolder ? B("[Vistrall]\r\nLlengua=Catal\xE0\r\n") : before);
        QCOMPARE(QDir(dir_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"Vistrall.ini"});
    }

    // Running copies of the program write the one file at the same time: every key that any of
    // them wrote is there at the end.
    void concurrentWritersKeepEveryKey()
    {
        constexpr int Writers = 3, Keys = 40;
        int start[2];
        // A pipe used as the children's start signal.
        QCOMPARE(::pipe(start), 0);
        QList<pid_t> children;
        for (int w = 0; w < Writers; ++w) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            // In the child: it closes its copy of the write end, so its read can see end of file
            // once the parent closes its own.
            if (child == 0) {
                ::close(start[1]);
                char c;
                // The read blocks until every write end is closed, which the parent does only
                // after forking all children, so the writes start together.
                const bool go = ::read(start[0], &c, 1) == 0; // all start when the pipe closes
                bool ok = go;
                // Writing stops at the first failure, and the exit status reports it.
                for (int k = 0; k < Keys && ok; ++k)
                    ok = platform::writeProfileString(
                        ini_, "Vistrall", "W" + QByteArray::number(w) + "K" + QByteArray::number(k),
                        QByteArray::number(k));
                ::_exit(ok ? 0 : 1);
            }
            children.append(child);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (const pid_t child : children) {
            int status = -1;
            QCOMPARE(::waitpid(child, &status, 0), child);
            // Every child ended by itself with status 0, so each of its 40 writes returned true.
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        QByteArray missing;
        // The file is read once and every key looked up in those bytes.
        const QByteArray bytes = fileBytes(ini_);
        for (int w = 0; w < Writers; ++w) {
            for (int k = 0; k < Keys; ++k) {
                const QByteArray key = "W" + QByteArray::number(w) + "K" + QByteArray::number(k);
                // A key counts as kept only with its own number as value.
                if (platform::profileRead(bytes, "Vistrall", key, "-", 50) != QByteArray::number(k))
                    missing += ' ' + key;
            }
        }
        QVERIFY2(missing.isEmpty(), "lost:" + missing);
    }

    void profilePathFollowsXdg_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QString>("expected"); // <home> and <xdg> stand for the test folders

        // Only an absolute XDG_CONFIG_HOME is used; unset, empty or relative, the file goes to the
        // .config folder under HOME.
        QTest::newRow("absolute") << true << QByteArray("<xdg>") << QString("<xdg>/Vistrall.ini");
        QTest::newRow("unset") << false << QByteArray() << QString("<home>/.config/Vistrall.ini");
        QTest::newRow("empty") << true << QByteArray() << QString("<home>/.config/Vistrall.ini");
        QTest::newRow("relative") << true << QByteArray("rel/conf")
                                  << QString("<home>/.config/Vistrall.ini");
    }

    void profilePathFollowsXdg()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, xdg);
        QFETCH(QString, expected);

        const QString home = dir_ + "/home";
        const QString xdgDir = dir_ + "/xdg";
        // HOME is set here for the fallback rows; cleanup restores it.
        qputenv("HOME", QFile::encodeName(home));
        if (!set)
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg == "<xdg>" ? QFile::encodeName(xdgDir) : xdg);

        expected.replace("<home>", home).replace("<xdg>", xdgDir);
        QCOMPARE(platform::profilePath("Vistrall.ini"), expected);
    }

    // The program's own calls, through XDG_CONFIG_HOME.
    void settingsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("SI") << QByteArray("Sempre Visible") << QByteArray("S\xCD");
        QTest::newRow("Catala") << QByteArray("Llengua") << QByteArray("Catal\xE0");
    }

    void settingsRoundTrip()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);

        // The folder starts with no profile file, so the first read gives the default.
        QCOMPARE(LlegirValor(key, "def", 256), "def");
        EscriureValor(key, value);
        // The first write creates the file with the [Vistrall] section.
        QCOMPARE(fileBytes(dir_ + "/Vistrall.ini"), "[Vistrall]\r\n" + key + '=' + value + "\r\n");
        QCOMPARE(LlegirValor(key, "def", 256), value);
        // The read also leaves the value in ValorLlegit.
        QCOMPARE(QByteArray(ValorLlegit), value);
    }

    void settingsLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("limit 50") << 50 << 60 << 49;
        // As these rows show, LlegirValor returns at most 255 bytes whatever the limit, 256 and
        // 1000 alike.
        QTest::newRow("limit over the buffer") << 1000 << 300 << 255;
        QTest::newRow("limit at the buffer") << 256 << 300 << 255;
        // A limit of 1, 0 or below gives an empty value.
        QTest::newRow("limit 1") << 1 << 10 << 0;
        QTest::newRow("limit 0") << 0 << 10 << 0;
        QTest::newRow("negative limit") << -5 << 10 << 0;
    }

    void settingsLimit()
    {
        QFETCH(int, limit);
        QFETCH(int, stored);
        QFETCH(int, expected);

        const QByteArray value(stored, 'v');
        EscriureValor("Llengua", value);
        // Filling the buffer with 'z' makes a missing NUL after the value show in the comparison
        // below.
        std::memset(ValorLlegit, 'z', sizeof ValorLlegit);
        QCOMPARE(LlegirValor("Llengua", "-", limit), value.left(expected));
        QCOMPARE(QByteArray(ValorLlegit), value.left(expected)); // NUL right after the value
    }

    void settingsValueEndsAtNul()
    {
        // A NUL in the value ends what the settings call returns, though profileRead keeps it.
        putFile(dir_ + "/Vistrall.ini", B("[Vistrall]\r\nLlengua=ab\0cd\r\n"));
        QCOMPARE(LlegirValor("Llengua", "-", 256), "ab");
        QCOMPARE(QByteArray(ValorLlegit), "ab");
    }
};

// The test runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
