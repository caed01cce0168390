// The program started where no display can be reached: one line, status 1, no abort.
#include <QDir>
#include <QProcess>
#include <QtTest>

class TestNoDisplay : public QObject {
    Q_OBJECT

private slots:
    void saysSoAndEnds_data()
    {
        QTest::addColumn<QString>("display"); // empty: not set at all
        // The first X display number from 4000 up with no socket in /tmp/.X11-unix, so ":N" names
        // a display that no server answers.
        int unused = 4000;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
            ++unused;
        QTest::newRow("DISPLAY not set") << QString();
        QTest::newRow("no server there") << QStringLiteral(":%1").arg(unused);
        QTest::newRow("not a display name") << QStringLiteral("nowhere:::x");
    }

    void saysSoAndEnds()
    {
        QFETCH(QString, display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With these gone the program cannot reach the tester's own display or be sent to another
        // platform plugin; the empty row then leaves DISPLAY unset.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        // HOME goes to a folder under the temporary path, away from the tester's own home.
        env.insert(QStringLiteral("HOME"), QDir::tempPath() + QStringLiteral("/vistrall-nohome"));

        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(VISTRALL_EXE), {});
        QVERIFY2(app.waitForFinished(60000), "the program did not end within 60 s");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        const QByteArray err = app.readAllStandardError();
        // Exactly one line, ending in a line feed, and below, nothing at all on standard output.
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.endsWith('\n') && err.contains("no display could be opened"), err.constData());
        QCOMPARE(app.readAllStandardOutput(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_nodisplay.moc"
