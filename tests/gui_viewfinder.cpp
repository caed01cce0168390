// The viewfinder on a real X server with openbox: placement, menu, the see-through and
// click-through interior, stay-on-top, and what the options write to the settings file.
#include "capture/UniVistrall.h"
#include "platform/x11/Xcb.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <QtTest>

using namespace testsupport;

// Both windows are created once in initTestCase and shared. The slots run in declaration order, so
// each one starts from the state the previous one left, and the close test must stay last.
class GuiViewfinder : public QObject {
    Q_OBJECT

    std::unique_ptr<PatternWindow> pattern;
    std::unique_ptr<TFormPrincipal> form;

    // The native X window id, used with xprop and in the stacking list.
    unsigned long wid() const { return form->windowHandle()->winId(); }

    // Every pixel of the interior on the screen is the pattern's pixel beneath it.
    void verifySeeThrough()
    {
        // The interior rectangle is in screen coordinates because it indexes the root screenshot
        // directly.
        const QRect r = form->captureRect();
        QVERIFY(r.width() > 20 && r.height() > 20);
        const QImage shot = rootScreenshot();
        const QPoint o = pattern->origin();
        int wrong = 0;
        // QRect's right() and bottom() are inclusive, so the loops use <=.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixel(x, y) != (patternPixel(x - o.x(), y - o.y()) | 0xFF000000u))
                    ++wrong;
        QCOMPARE(wrong, 0);
        // Just outside the interior the viewfinder's own rim is painted.
        QVERIFY(shot.pixel(r.left() - 1, r.top() + 5)
                != (patternPixel(r.left() - 1 - o.x(), r.top() + 5 - o.y()) | 0xFF000000u));
    }

    // A click in the interior reaches the window beneath.
    void verifyClickThrough()
    {
        const QRect r = form->captureRect();
        const QPoint p = r.center();
        const int before = int(pattern->presses().size());
        // xdotool moves the real pointer and presses button 1 at the interior's centre, and the
        // pattern window must log that press at those same screen coordinates.
        run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        QTRY_COMPARE(pattern->presses().size(), before + 1);
        QCOMPARE(pattern->presses().last(), QStringLiteral("%1 %2").arg(p.x()).arg(p.y()));
    }

    // 1 when the viewfinder is stacked above the pattern window, else 2.
    int topmostOfPair()
    {
        // _NET_CLIENT_LIST_STACKING lists windows bottom to top, so a later position means stacked
        // higher. Ids are formatted as lowercase 0x-prefixed hex to match xprop's output.
        const QByteArray stack = run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        const QByteArray ours = "0x" + QByteArray::number(qulonglong(wid()), 16);
        const QByteArray theirs = "0x" + QByteArray::number(qulonglong(pattern->id()), 16);
        return stack.indexOf(ours) > stack.indexOf(theirs) ? 1 : 2;
    }
    // Activates the pattern window and waits until the window manager has done with it.
    bool activatePattern()
    {
        // xdotool takes and prints window ids in decimal.
        const QString id = QString::number(pattern->id());
        run("xdotool", {"windowactivate", "--sync", id});
        // The window is ready once it is active and the stacking list has stayed unchanged for 300
        // ms.
        return waitUntil(
                   [&] { return run("xdotool", {"getactivewindow"}).trimmed() == id.toLatin1(); },
                   "the pattern window to be active")
            && waitSteady(
                   [&] {
                       return QVariant(run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}));
                   },
                   300, "the stacking order to stay as it is");
    }
    bool isAbove() { return xprop(wid(), "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"); }

private slots:
    void initTestCase() { QVERIFY(showOverPattern(pattern, form)); }

    // The exact frame geometry, decoration included, at first show.
    void centredAtFirstShow() { QCOMPARE(form->frameGeometry(), QRect(411, 316, 201, 136)); }

    void menuTree()
    {
        const QList<QAction*> bar = form->menuBar()->actions();
        QStringList captions;
        for (QAction* a : bar)
            captions << a->text();
        // The fourth top-level entry must be the options menu, which is checked next.
        QCOMPARE(captions, QStringList({"S", "Cop", "Des", "O", "P"}));
        QCOMPARE(bar.at(3)->menu(), form->MenuOpcions);
        const QList<QAction*> options = form->MenuOpcions->actions();
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.at(0)->menu(), form->MenuLlenguatge);
        QCOMPARE(options.at(0)->text(), QStringLiteral("Llenguatge"));
        QCOMPARE(options.at(1), form->MenuSempreVisible);
        QCOMPARE(options.at(1)->text(), QStringLiteral("Sempre visible"));
        QCOMPARE(options.at(2), form->MenuCopiarTotaLaPantalla);
        QCOMPARE(options.at(2)->text(), QStringLiteral("Copiar o desar tota la pantalla"));
        const QList<QAction*> langs = form->MenuLlenguatge->actions();
        QCOMPARE(langs, QList<QAction*>({form->MenuCatala, form->MenuCastellano}));
        QCOMPARE(form->MenuCatala->text(), QStringLiteral("Català"));
        QCOMPARE(form->MenuCastellano->text(), QStringLiteral("Castellano"));
        // Check marks at creation; no item carries a shortcut.
        QVERIFY(form->MenuCatala->isChecked());
        QVERIFY(!form->MenuCastellano->isChecked());
        QVERIFY(form->MenuSempreVisible->isChecked());
        QVERIFY(!form->MenuCopiarTotaLaPantalla->isChecked());
        // Every action in the form, submenus included, has no shortcut and no '&' mnemonic in its
        // text.
        for (QAction* a : form->findChildren<QAction*>())
            QVERIFY(a->shortcut().isEmpty() && !a->text().contains('&'));
        QVERIFY(form->windowTitle().startsWith("Vistrall - "));
        // With no settings file the viewfinder starts above other windows.
        QVERIFY(isAbove());
    }

    void seeThroughAndClickThrough()
    {
        verifySeeThrough();
        verifyClickThrough();
    }

    void afterResize()
    {
        // It grows by 97×61 and then shrinks by 140×30, ending 43 narrower and 31 taller than at
        // first. The interior must follow each size.
        form->resize(form->width() + 97, form->height() + 61);
        QVERIFY(waitApplied(form.get()));
        verifySeeThrough();
        verifyClickThrough();
        form->resize(form->width() - 140, form->height() - 30);
        QVERIFY(waitApplied(form.get()));
        verifySeeThrough();
        verifyClickThrough();
    }

    void stayOnTopToggles()
    {
        const QByteArray fileBefore = settingsFile();
        // No option has been changed yet, so nothing has been written.
        QVERIFY(fileBefore.isEmpty());
        // trigger flips the check mark and runs the handler, which writes the section with only
        // this key.
        form->MenuSempreVisible->trigger(); // off
        QTRY_VERIFY(!isAbove());
        QVERIFY(!form->MenuSempreVisible->isChecked());
        // The clicks through it have raised the pattern window above it: bring it back.
        form->raise();
        form->activateWindow();
        QTRY_COMPARE(topmostOfPair(), 1);
        QVERIFY(waitFramed(form.get()));
        // Turning the option off writes NO.
        QCOMPARE(settingsFile(), QByteArray("[Vistrall]\r\nSempre Visible=NO\r\n"));
        verifySeeThrough();
        verifyClickThrough();

        form->MenuSempreVisible->trigger(); // on again
        QTRY_VERIFY(isAbove());
        QVERIFY(form->MenuSempreVisible->isChecked());
        // Turning it back on rewrites the same line with the accented value.
        QCOMPARE(settingsFile(), QByteArray("[Vistrall]\r\nSempre Visible=S\xCD\r\n"));
        QVERIFY(waitFramed(form.get()));
        verifySeeThrough();
        verifyClickThrough();
    }

    void staysAboveAnActivatedWindow()
    {
        QVERIFY(activatePattern());
        QCOMPARE(topmostOfPair(), 1);

        // The handler is called directly, not through trigger. The second call restores the
        // earlier state.
        form->MenuSempreVisibleClick(); // off: the activated window may now cover it
        QVERIFY(waitFramed(form.get()));
        QVERIFY(activatePattern());
        // With the option off, the activated pattern window ends up above the viewfinder.
        QTRY_COMPARE(topmostOfPair(), 2);
        form->MenuSempreVisibleClick();
        // With the option back on, the viewfinder returns above without being activated.
        QTRY_COMPARE(topmostOfPair(), 1);
    }

    void wholeScreenToggleWritesNothing()
    {
        const QByteArray before = settingsFile();
        // Toggling this option twice must change neither its final state nor the settings file.
        form->MenuCopiarTotaLaPantalla->trigger();
        QVERIFY(form->MenuCopiarTotaLaPantalla->isChecked());
        form->MenuCopiarTotaLaPantalla->trigger();
        QVERIFY(!form->MenuCopiarTotaLaPantalla->isChecked());
        QCOMPARE(settingsFile(), before);
    }

    void closeRunsFormCloseOnce()
    {
        // Counts the Close events that reach the form. Returning false lets the form still handle
        // each one.
        struct CloseCounter : QObject {
            int closes = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Close)
                    ++closes;
                return false;
            }
        } counter;
        form->installEventFilter(&counter);
        // The close box, as the window manager delivers it: asked of the window manager the way
        // a taskbar asks it, which needs neither the keyboard focus nor a key binding.
        xcb_connection_t* c
            = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        // An EWMH _NET_CLOSE_WINDOW client message, sent to the root window with the substructure
        // masks so that the window manager receives it.
        xcb_client_message_event_t ask {};
        ask.response_type = XCB_CLIENT_MESSAGE;
        ask.format = 32;
        ask.window = xcb_window_t(wid());
        ask.type = platform::internAtom(c, "_NET_CLOSE_WINDOW");
        QVERIFY(ask.type != XCB_ATOM_NONE);
        // The first data word is the timestamp.
        ask.data.data32[0] = XCB_CURRENT_TIME;
        ask.data.data32[1] = 2; // from a pager or taskbar
        xcb_send_event(c, 0, platform::rootScreen(c)->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&ask));
        // Flushing sends the request now, since nothing else on this connection would flush it
        // before the wait.
        xcb_flush(c);
        QVERIFY(waitUntil([&] { return !form->isVisible(); }, "the window to close"));
        // Exactly one Close event must arrive.
        QCOMPARE(counter.closes, 1);
        // After closing, both image pointers are null.
        QVERIFY(!form->ImatgeJpg && !form->ImatgeBmp);
    }
};

QTEST_MAIN(GuiViewfinder)
#include "gui_viewfinder.moc"
