// Keeps a capture on the X clipboard after the program that copied it has ended.
//
// The program starts this helper when it ends while it owns the clipboard. The image arrives
// as an in-memory file on standard input (see platform/x11/ClipboardHandover.h); standard output
// carries one byte back once the clipboard is ours, so the program can end knowing the content
// was not lost. From then on the helper serves the image under the same targets the program
// offered (the same toolkit does the serving, incremental transfers included), and ends as
// soon as:
//   - another program takes the clipboard;
//   - a clipboard manager has saved the content (it is asked to at once, when one runs);
//   - the X server goes away.
// It has no windows on the screen, stays off the D-Bus session and accessibility buses, and
// keeps no file, folder or terminal of its parent busy.
#include "platform/x11/ClipboardHandover.h"
#include "platform/x11/Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace {

// The image is used where it lies, in the in-memory file the program wrote: no copy to make,
// however large the capture.
QImage mapImage(int fd, quint32* owner)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < off_t(sizeof(platform::HandoverHeader)))
        return {};
    const size_t size = size_t(st.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return {};
    const auto* base = static_cast<const uchar*>(map);
    platform::HandoverHeader h;
    memcpy(&h, base, sizeof h);
    const size_t colours = size_t(h.colourCount) * sizeof(QRgb);
    const size_t pixels = size_t(h.bytesPerLine) * size_t(h.height);
    if (memcmp(h.magic, platform::handoverMagic, 8) != 0 || h.width <= 0 || h.height <= 0
        || h.format <= QImage::Format_Invalid || h.format >= QImage::NImageFormats
        || h.colourCount < 0 || h.colourCount > 256 || h.bytesPerLine <= 0
        || h.bytesPerLine % 4 != 0 || sizeof h + colours + pixels > size) {
        munmap(map, size);
        return {};
    }
    struct Mapping {
        void* at;
        size_t size;
    };
    QImage image(
        base + sizeof h + colours, h.width, h.height, h.bytesPerLine, QImage::Format(h.format),
        [](void* m) {
            auto* mapping = static_cast<Mapping*>(m);
            munmap(mapping->at, mapping->size);
            delete mapping;
        },
        new Mapping{map, size});
    if (image.isNull())
        return {};
    if (h.colourCount > 0) {
        QList<QRgb> table(h.colourCount);
        memcpy(table.data(), base + sizeof h, colours);
        image.setColorTable(table);
    }
    image.setDotsPerMeterX(h.dotsPerMeterX);
    image.setDotsPerMeterY(h.dotsPerMeterY);
    *owner = h.owner;
    return image;
}

// Nothing of the parent stays busy: no folder, no terminal, no session.
void detach()
{
    setsid();
    if (chdir("/") != 0) {}
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO)
            close(null);
    }
}

using platform::internAtom;

xcb_window_t selectionOwner(xcb_connection_t* c, xcb_atom_t selection)
{
    const auto r = platform::reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return r ? r->owner : xcb_window_t(XCB_WINDOW_NONE);
}

// Ends the helper once the clipboard manager reports that it has saved the content. The
// toolkit's own hand-over at exit is skipped: it would ask the manager a second time.
class ManagerReply : public QAbstractNativeEventFilter {
public:
    ManagerReply(xcb_connection_t* c, xcb_atom_t manager) : c_(c), manager_(manager) {}
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        auto* e = static_cast<xcb_generic_event_t*>(message);
        if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
        if (n->selection != manager_)
            return false;
        // A refusal (no property) leaves us serving, as with no manager at all.
        if (n->property != XCB_ATOM_NONE) {
            xcb_flush(c_);
            _exit(0);
        }
        return true;
    }

private:
    xcb_connection_t* c_;
    xcb_atom_t manager_;
};

} // namespace

int main(int argc, char** argv)
{
    quint32 expectedOwner = 0;
    const QImage image = mapImage(STDIN_FILENO, &expectedOwner);
    detach();
    if (image.isNull())
        return 1;

    // An X client even on a Wayland desktop (the program's clipboard was Xwayland's), and no
    // member of the desktop session: nothing should try to save or restore this helper.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("SESSION_MANAGER");
    // Nothing to say on the accessibility or the session bus: a screen reader would list an
    // empty application for as long as the copy is kept. The toolkit finds the accessibility
    // bus through the session bus, so an address that leads nowhere keeps it off both (unset,
    // the bus library would launch a bus of its own).
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    qunsetenv("AT_SPI_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return 1;
    const xcb_atom_t clipboardAtom = internAtom(c, "CLIPBOARD");

    // Take over only from the program itself: if someone else copied meanwhile, theirs stays.
    if (selectionOwner(c, clipboardAtom) != expectedOwner)
        return 0;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setImage(image);
    const xcb_window_t ours = selectionOwner(c, clipboardAtom);
    if (!clipboard->ownsClipboard())
        return 0;

    const char ready = '1';
    if (write(STDOUT_FILENO, &ready, 1) != 1) {}
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }

    QObject::connect(clipboard, &QClipboard::changed, &app, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && selectionOwner(c, clipboardAtom) != ours)
            QCoreApplication::quit();
    });

    // With a clipboard manager running, hand the content over the freedesktop way and end when
    // it has taken it; the toolkit's transfer stays incremental meanwhile, so large images fit.
    const xcb_atom_t managerAtom = internAtom(c, "CLIPBOARD_MANAGER");
    ManagerReply managerReply(c, managerAtom);
    if (selectionOwner(c, managerAtom) != XCB_WINDOW_NONE) {
        app.installNativeEventFilter(&managerReply);
        const xcb_atom_t property = internAtom(c, "VISTRALL_SAVE_TARGETS");
        xcb_convert_selection(c, ours, managerAtom, internAtom(c, "SAVE_TARGETS"), property,
                              XCB_CURRENT_TIME);
        xcb_flush(c);
    }
    return app.exec();
}
