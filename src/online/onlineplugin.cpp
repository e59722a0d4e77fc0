// The entry of the online library, loaded by the program at its first fetch.

#include "online/onlinestack.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT tidelark::OnlineStack* tidelark_make_online_stack() {
    return tidelark::makeCurlOnlineStack().release();
}
