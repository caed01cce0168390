/*
 * Tracks whether KWin composites through its org.kde.kwin.Compositing D-Bus interface. One
 * KWinState, made on first use and never deleted, reads the "active" property once and subscribes
 * to compositingToggled at that same first call. Each later toggle updates the cached value and
 * emits changed, which every caller of onKWinCompositingToggled receives.
 */
#include "platform/portal/KWinCompositing.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace platform {
namespace {

const QString Service = QStringLiteral("org.kde.KWin");
const QString Path = QStringLiteral("/Compositor");
const QString Interface = QStringLiteral("org.kde.kwin.Compositing");

// The last state KWin reported, read once and then followed through its signal.
class KWinState : public QObject {
    Q_OBJECT
public:
    static KWinState& instance()
    {
        static KWinState* state = new KWinState;
        return *state;
    }

    std::optional<bool> active()
    {
        // asked_ is set before the bus check, so a missing bus is never asked again.
        if (!asked_) {
            asked_ = true;
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (!bus.isConnected())
                return std::nullopt;
            bus.connect(Service, Path, Interface, QStringLiteral("compositingToggled"), this,
                        SLOT(toggled(bool)));
            QDBusMessage get = QDBusMessage::createMethodCall(
                Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"));
            get << Interface << QStringLiteral("active");
            // KWin answers at once; a bus without KWin answers at once that it is not there.
            const QDBusMessage answer = bus.call(get, QDBus::Block, 2000);
            // On an error reply, such as no KWin on the bus, active_ stays empty until a
            // compositingToggled signal sets it.
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
                active_ = answer.arguments().first().value<QDBusVariant>().variant().toBool();
        }
        return active_;
    }

signals:
    void changed();

private slots:
    void toggled(bool on)
    {
        active_ = on;
        emit changed();
    }

private:
    bool asked_ = false;
    std::optional<bool> active_;
};

} // namespace

std::optional<bool> kwinCompositingActive() { return KWinState::instance().active(); }

void onKWinCompositingToggled(QObject* context, std::function<void()> changed)
{
    KWinState& state = KWinState::instance();
    state.active(); // subscribes
    // Queued, so the callback runs from the event loop after toggled returns, and the connection
    // ends when context is destroyed.
    QObject::connect(&state, &KWinState::changed, context, std::move(changed),
                     Qt::QueuedConnection);
}

} // namespace platform

#include "KWinCompositing.moc"
