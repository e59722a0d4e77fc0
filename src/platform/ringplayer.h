#pragma once

#include <QString>

#include <memory>

namespace tidelark {

// The class ring: an MP3 file played once, in the background.
class RingPlayer {
public:
    virtual ~RingPlayer() = default;
    // Starts playing the file once and returns at once. A missing or unplayable
    // file is ignored: the teacher simply hears no ring.
    virtual void play(const QString& path) = 0;
    // Ends the ring, if one is playing.
    virtual void stop() = 0;
};

// The machine's player. It creates no media object until the first ring is due,
// so a day without classes never pays for the audio stack.
std::unique_ptr<RingPlayer> makeRingPlayer();

} // namespace tidelark
