// The program as a whole: the failure report box, and ending from the menu or the close box.
#include "capture/UniVistrall.h"
#include "platform/ui/FailureReport.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>
#include <QtTest>

using namespace testsupport;

class GuiApp : public QObject {
    Q_OBJECT

    struct Box {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget* parent = nullptr;
        bool modal = false;
    };

    // Answers every failure box that opens during f, recording what it showed.
    QList<Box> boxesDuring(const std::function<void()>& f)
    {
        QList<Box> boxes;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (!box->isVisible())
                    return;
                boxes << Box{box->windowTitle(), box->text(), box->icon(), box->parentWidget(),
                             box->isModal()};
                box->button(QMessageBox::Ok)->click();
            }
        });
        watcher.start(50);
        f();
        // A box opened by f is answered inside f (its own event loop); a queued one would show
        // up with the events f left behind.
        QCoreApplication::processEvents();
        return boxes;
    }

private slots:
    void failureReport_data()
    {
        // clang-format off
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter gets a stop") << "Cannot create file /x/y.bmp"
                                            << "Cannot create file /x/y.bmp.";
        QTest::newRow("stop kept single") << "Stream write error." << "Stream write error.";
        // clang-format on
    }
    void failureReport()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        TFormPrincipal form;
        FormPrincipal = &form;
        form.show();
        QVERIFY(waitFramed(&form));
        // A menu item whose handler fails, wired like every other item.
        auto* failing = form.MenuOpcions->addAction("fails");
        connect(failing, &QAction::triggered, &form, [&] {
            platform::guarded([&] { throw std::runtime_error(message.toStdString()); });
        });

        const QList<Box> boxes = boxesDuring([&] { failing->trigger(); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, platform::applicationTitle());
        QCOMPARE(boxes[0].text, shown);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QVERIFY(boxes[0].modal);
        QCOMPARE(boxes[0].parent, &form); // stacks above a stay-on-top main window

        // The program goes on: the next command works and shows nothing.
        const QList<Box> after = boxesDuring([&] { form.MenuCopiarTotaLaPantalla->trigger(); });
        QVERIFY(after.isEmpty());
        QVERIFY(form.MenuCopiarTotaLaPantalla->isChecked());
        FormPrincipal = nullptr;
    }

    void exitStatus_data()
    {
        // clang-format off
        QTest::addColumn<QString>("how");
        QTest::newRow("menu S") << "menu";
        QTest::newRow("close box") << "close";
        // clang-format on
    }
    void exitStatus()
    {
        QFETCH(QString, how);
        QProcess app;
        app.start(VISTRALL_EXE);
        QVERIFY(app.waitForStarted());
        // The main window, past the splash: shown with the program's title and framed.
        const unsigned long id = searchWindow({"--onlyvisible", "--name", "^Vistrall - "});
        QVERIFY(id != 0);
        const QString wid = QString::number(id);
        QVERIFY(waitUntil([&] { return xprop(id, "_NET_FRAME_EXTENTS").contains('='); },
                          "the window manager to frame the main window"));
        // A click or key that comes before the window can take it is lost: repeat it until the
        // program ends.
        const auto ended = [&] { return app.state() == QProcess::NotRunning; };
        for (int attempt = 0; attempt < 6 && !ended(); ++attempt) {
            run("xdotool", {"windowactivate", "--sync", wid});
            if (how == "menu") {
                // "S" is the first item of the menu bar, at the window's top-left.
                run("xdotool", {"mousemove", "--window", wid, "10", "8", "click", "1"});
            } else {
                run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
            }
            waitUntil(ended, "the program to end after " + how, 10000);
        }
        QVERIFY2(ended(), "the program did not end");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_MAIN(GuiApp)
#include "gui_app.moc"
