#pragma once
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include "platform/x11/Xcb.h"

namespace platform {

// The second connection, for events the toolkit's own reader would otherwise take.
class EventConnection {
public:
    ~EventConnection() { release(); }

    // Open connection with DAMAGE set up, or nullptr.
    xcb_connection_t* get()
    {
        if (c_)
            return c_;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return nullptr;
        }
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
        if (ext && ext->present)
            reply(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        damage_ = ext && ext->present;
        damageEvent_ = damage_ ? ext->first_event : 0;
        c_ = c;
        return c_;
    }
    bool damage() const { return damage_; }
    uint8_t damageEvent() const { return damageEvent_; }

    void release()
    {
        if (c_)
            xcb_disconnect(c_);
        c_ = nullptr;
    }

private:
    xcb_connection_t* c_ = nullptr;
    bool damage_ = false;
    uint8_t damageEvent_ = 0;
};

// The one the program keeps between captures; released, with the rest the X server holds for
// captures, while the toolkit's connection is still open (platform/x11/ScreenGrab.cpp).
EventConnection& keptEvents();

} // namespace platform
