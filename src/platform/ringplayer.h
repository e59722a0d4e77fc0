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

// The machine's player on Qt Multimedia. It creates no media object until the
// first ring is due, so a day without classes never pays for the audio stack.
std::unique_ptr<RingPlayer> makeRingPlayer();

// The program's player: the same, kept in its own library that is loaded only
// when the first ring is due, so that a start does not load Qt Multimedia and
// the libraries behind it. Without that library nothing rings.
std::unique_ptr<RingPlayer> makeDeferredRingPlayer();

} // namespace tidelark
