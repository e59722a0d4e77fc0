// The entry of the ring's own library, loaded by the program at the first ring.

#include "platform/ringplayer.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT tidelark::RingPlayer* tidelark_make_ring_player() {
    return tidelark::makeRingPlayer().release();
}
