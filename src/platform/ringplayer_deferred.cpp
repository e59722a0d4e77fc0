#include "platform/ringplayer.h"

#include "platform/programlibrary.h"

#include <QFileInfo>

namespace tidelark {

namespace {

// The ring's media player lives in its own small library, "libtidelark_ring.so",
// and with it the whole audio stack. Most starts of the
// program never ring, so the library is loaded only when the first ring is due.
class DeferredRingPlayer final : public RingPlayer {
public:
    void play(const QString& path) override {
        const QFileInfo file(path);
        if (path.isEmpty() || !file.isFile() || !file.isReadable()) {
            return; // nothing to play: no reason to load the audio stack
        }
        if (player_ == nullptr && !triedLoading_) {
            triedLoading_ = true;
            player_ = load();
        }
        if (player_ != nullptr) {
            player_->play(path);
        }
    }

    void stop() override {
        if (player_ != nullptr) {
            player_->stop();
        }
    }

private:
    static std::unique_ptr<RingPlayer> load() {
        // The audio stack keeps threads of its own: its library stays loaded to the end.
        using Make = RingPlayer* (*)();
        const auto make = reinterpret_cast<Make>(resolveProgramLibrary("tidelark_ring", "tidelark_make_ring_player"));
        return make != nullptr ? std::unique_ptr<RingPlayer>(make()) : nullptr;
    }

    std::unique_ptr<RingPlayer> player_;
    bool triedLoading_ = false;
};

} // namespace

std::unique_ptr<RingPlayer> makeDeferredRingPlayer() {
    return std::make_unique<DeferredRingPlayer>();
}

} // namespace tidelark
