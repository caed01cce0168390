// A minimal clipboard manager, the side that desktops run: it owns CLIPBOARD_MANAGER, answers a
// SAVE_TARGETS request by fetching every image target from the clipboard's owner, and serves
// the saved content itself once that owner has gone. Prints "ready" when it owns the manager
// selection and "saved N" after each save (N: the number of targets fetched).
#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_connection_t* c;

xcb_atom_t atom(const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr),
        &free);
    return r->atom;
}

xcb_window_t owner(xcb_atom_t selection)
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &free);
    return r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
}

class Manager : public QObject, public QAbstractNativeEventFilter {
public:
    Manager()
    {
        window_ = xcb_generate_id(c);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        manager_ = atom("CLIPBOARD_MANAGER");
        saveTargets_ = atom("SAVE_TARGETS");
        clipboard_ = atom("CLIPBOARD");
        xcb_set_selection_owner(c, window_, manager_, XCB_CURRENT_TIME);
        if (owner(manager_) != window_) {
            fprintf(stderr, "could not own CLIPBOARD_MANAGER\n");
            exit(1);
        }
        // Take the clipboard over as soon as the owner that asked us to save it has gone.
        connect(&watch_, &QTimer::timeout, this, [this] {
            if (saved_ && owner(clipboard_) == XCB_WINDOW_NONE) {
                QGuiApplication::clipboard()->setMimeData(saved_.release());
                printf("serving\n");
                fflush(stdout);
            }
        });
        watch_.start(20);
        printf("ready\n");
        fflush(stdout);
    }

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        auto* e = static_cast<xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
        if (r->selection != manager_)
            return false;
        // Fetching runs outside the filter: it waits for the owner's answers.
        const xcb_selection_request_event_t request = *r;
        QTimer::singleShot(0, this, [this, request] { save(request); });
        return true;
    }

private:
    void save(const xcb_selection_request_event_t& request)
    {
        xcb_selection_notify_event_t reply{};
        reply.response_type = XCB_SELECTION_NOTIFY;
        reply.time = request.time;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.property = XCB_ATOM_NONE;
        if (request.target == saveTargets_) {
            const QMimeData* from = QGuiApplication::clipboard()->mimeData();
            auto copy = std::make_unique<QMimeData>();
            int fetched = 0;
            for (const QString& format : from ? from->formats() : QStringList()) {
                if (!format.startsWith(QLatin1String("image/")))
                    continue;
                const QByteArray data = from->data(format);
                if (!data.isEmpty()) {
                    copy->setData(format, data);
                    ++fetched;
                }
            }
            saved_ = std::move(copy);
            printf("saved %d\n", fetched);
            fflush(stdout);
            reply.property = request.property;
        }
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&reply));
        xcb_flush(c);
    }

    xcb_window_t window_;
    xcb_atom_t manager_, saveTargets_, clipboard_;
    std::unique_ptr<QMimeData> saved_;
    QTimer watch_;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    c = app.nativeInterface<QNativeInterface::QX11Application>()->connection();
    Manager manager;
    app.installNativeEventFilter(&manager);
    return app.exec();
}
