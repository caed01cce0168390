// The splash's wait, on an injected clock: its length survives a wrap of the 32-bit counter.
#include "app/Esperar.h"

#include <QtTest>

class TstEsperar : public QObject {
    Q_OBJECT

private slots:
    void waits_data()
    {
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("ms");
        QTest::addColumn<int>("passes");
        // The clock advances 1 ms per pass (read once at the start, once after each sleep).
        QTest::newRow("zero runs once") << 1000u << 0u << 1;
        QTest::newRow("one") << 1000u << 1u << 1;
        QTest::newRow("second") << 5u << 1000u << 1000;
        QTest::newRow("across the wrap") << 0xFFFFFF00u << 1000u << 1000;
        QTest::newRow("ending on the wrap") << 0xFFFFFC18u << 1000u << 1000;
    }
    void waits()
    {
        QFETCH(uint, start);
        QFETCH(uint, ms);
        QFETCH(int, passes);
        uint32_t now = start;
        int events = 0, sleeps = 0;
        Esperar(
            ms, [&] { return now; }, [&] { ++events; },
            [&] {
                ++sleeps;
                ++now;
            });
        QCOMPARE(events, passes);
        QCOMPARE(sleeps, passes);
    }

    void coarseClock()
    {
        // A clock that moves in 16 ms steps ends the wait at the first check past the time.
        uint32_t now = 0xFFFFFFF0u, sleeps = 0;
        Esperar(
            100, [&] { return now; }, [] {},
            [&] {
                if (++sleeps % 16 == 0)
                    now += 16;
            });
        QCOMPARE(sleeps, 112u); // 7 steps of 16 ms: 112 >= 100
    }

    void realClock()
    {
        QElapsedTimer t;
        t.start();
        Esperar(30);
        // The tick count is whole milliseconds: its first tick may come just after the start.
        QVERIFY(t.elapsed() >= 29);
    }
};

QTEST_GUILESS_MAIN(TstEsperar)
#include "tst_esperar.moc"
