#include "platform/displayplatform.h"

#include <xcb/xcb.h>

namespace tidelark {

bool xServerReachable(const char* display) {
    // One connection with the address and the authority file the session gave: the
    // one Qt would try next. Refused, it still hands back a connection, in error.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

} // namespace tidelark
