#pragma once
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// What every xcb caller here needs: replies that free themselves, the root screen.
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

} // namespace platform
