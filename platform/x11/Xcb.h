#pragma once
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

// What every xcb caller here needs: replies that free themselves, the root screen, atoms.
namespace platform {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};

// A reply (or event, or error) that libxcb allocated, freed when it goes.
template <class T>
using Reply = std::unique_ptr<T, XcbFree>;

template <class T>
Reply<T> reply(T* r)
{
    return Reply<T>(r);
}

// The screen the program runs on (the X display's first and only one).
inline xcb_screen_t* rootScreen(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

// Waits until the server has handled every request sent before.
inline void roundTrip(xcb_connection_t* c)
{
    reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The atom called name, made if the server has none yet; XCB_ATOM_NONE when the server does not
// answer. A round trip: callers that need it often keep it.
inline xcb_atom_t internAtom(xcb_connection_t* c, std::string_view name)
{
    const auto r = reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace platform
