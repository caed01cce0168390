// Rules that need no window: proposed file names, the extension key, the application title and
// the failure text's full stop.
#include "capture/SaveNames.h"
#include "platform/ui/FailureReport.h"

#include <QtTest>

class TstNames : public QObject {
    Q_OBJECT

private slots:
    // Only the ASCII letters a to z are upper-cased: accented letters stay as they are, and "edges
    // of range" puts the characters just before and after a-z and A-Z in the input to show none of
    // them moves.
    void majuscules_data()
    {
        // clang-format off
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("ascii") << "abc.Bmp" << "ABC.BMP";
        QTest::newRow("accents kept") << "troç àí" << "TROç àí";
        QTest::newRow("edges of range") << "`az{@AZ[" << "`AZ{@AZ[";
        // clang-format on
    }
    void majuscules()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        const QString before = in;
        QCOMPARE(Majuscules(in), out);
        // The caller's string must come back unchanged, so the result is a new string.
        QCOMPARE(in, before);
    }

    // The number is padded with zeros to five digits; six or more digits are written whole, up to
    // the largest int.
    void proposedNames_data()
    {
        // clang-format off
        QTest::addColumn<bool>("wholeScreen");
        QTest::addColumn<bool>("castilian");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("framed, Catalan") << false << false << 1 << "Troç de pantalla 00001";
        QTest::newRow("framed, Castilian") << false << true << 2 << "Trozo de pantalla 00002";
        QTest::newRow("screen, Catalan") << true << false << 42 << "Pantalla sencera 00042";
        QTest::newRow("screen, Castilian") << true << true << 99999 << "Pantalla entera 99999";
        QTest::newRow("six digits") << false << true << 100000 << "Trozo de pantalla 100000";
        QTest::newRow("largest") << false << false << 2147483647 << "Troç de pantalla 2147483647";
        // clang-format on
    }
    void proposedNames()
    {
        QFETCH(bool, wholeScreen);
        QFETCH(bool, castilian);
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(defaultName(namePrefix(wholeScreen, castilian), number), name);
    }

    // toLatin1 gives one byte per character, so these sizes count the characters of three
    // prefixes, the trailing blank included.
    void prefixLengths()
    {
        // The prefixes as the settings-era program had them, in single-byte characters.
        QCOMPARE(namePrefix(true, true).toLatin1().size(), 16);
        QCOMPARE(namePrefix(true, false).toLatin1().size(), 17);
        QCOMPARE(namePrefix(false, true).toLatin1().size(), 18);
        // The framed Catalan prefix's bytes in full: its accented letter is a single Latin-1 byte,
        // and a blank ends it.
        QCOMPARE(namePrefix(false, false).toLatin1(), QByteArray("Tro\xE7 de pantalla "));
    }

    // The rows show the choice resting on the last three characters in any case: no dot is needed
    // ("no dot", ".xbmp"), ".jpeg" and an accented last character match neither format, and a path
    // shorter than three characters gives FileFormat::None.
    void formatPerLaRuta_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format");
        const int bmp = int(FileFormat::Bmp), jpg = int(FileFormat::Jpg),
                  cap = int(FileFormat::None);
        QTest::newRow(".bmp") << "/tmp/a.bmp" << bmp;
        QTest::newRow(".BMP") << "/tmp/a.BMP" << bmp;
        QTest::newRow(".Bmp") << "/tmp/a.Bmp" << bmp;
        QTest::newRow(".xbmp") << "/tmp/a.xbmp" << bmp;
        QTest::newRow("no dot") << "/tmp/abmp" << bmp;
        QTest::newRow(".jpg") << "/tmp/a.jpg" << jpg;
        QTest::newRow(".JPG") << "/tmp/a.JPG" << jpg;
        QTest::newRow(".Jpg") << "/tmp/ç.Jpg" << jpg;
        QTest::newRow(".jpeg") << "/tmp/a.jpeg" << cap;
        QTest::newRow(".png") << "/tmp/a.png" << cap;
        QTest::newRow(".gif") << "/tmp/a.gif" << cap;
        QTest::newRow("short") << "mp" << cap;
        QTest::newRow("three") << "bMp" << bmp;
        QTest::newRow("accented ending") << "/tmp/a.bmç" << cap;
        // clang-format on
    }
    void formatPerLaRuta()
    {
        QFETCH(QString, path);
        QFETCH(int, format);
        QCOMPARE(int(formatForPath(path)), format);
    }

    // The title is the file name up to its first dot, every character after the first in lower
    // case and the first left as it is: "xYZ" gives "xyz", "VISTRALL.EXE" gives "Vistrall".
    void titolAplicacio_data()
    {
        // clang-format off
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/local/bin/Vistrall" << "Vistrall";
        QTest::newRow("with extension") << "C:/x/VISTRALL.EXE" << "Vistrall";
        QTest::newRow("several dots") << "/opt/vistrall.bin.old" << "vistrall";
        QTest::newRow("first kept as is") << "/x/xYZ" << "xyz";
        // clang-format on
    }
    void titolAplicacio()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(platform::applicationTitle(path), title);
    }

    // In these rows a full stop follows a last character of '/' or above in character code, and
    // not '!', ')', '-', '.' or a blank, all below '/'; an empty message stays empty instead of
    // becoming a lone full stop.
    void puntFinal_data()
    {
        // clang-format off
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Cannot create file /a/b.bmp" << "Cannot create file /a/b.bmp.";
        QTest::newRow("digit") << "JPEG error #33" << "JPEG error #33.";
        QTest::newRow("colon") << "Error:" << "Error:.";
        QTest::newRow("full stop") << "Stream write error." << "Stream write error.";
        QTest::newRow("bang") << "Oops!" << "Oops!";
        QTest::newRow("paren") << "(none)" << "(none)";
        QTest::newRow("blank") << "trailing " << "trailing ";
        QTest::newRow("hyphen") << "a-" << "a-";
        QTest::newRow("slash sorts after") << "a/" << "a/.";
        QTest::newRow("empty") << "" << "";
        // clang-format on
    }
    void puntFinal()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(platform::failureText(message), shown);
    }
};

// No QApplication is created: every function tried here works on strings alone.
QTEST_APPLESS_MAIN(TstNames)
#include "tst_names.moc"
