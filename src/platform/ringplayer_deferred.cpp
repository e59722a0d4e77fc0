#include "platform/ringplayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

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
        // Beside the program in a build, in lib/tidelark under an installed copy's prefix.
        const QString programFolder = QCoreApplication::applicationDirPath();
        QStringList folders{programFolder, QDir(programFolder).filePath(QStringLiteral("../lib/tidelark"))};
#ifdef TIDELARK_RING_LIBRARY_DIR
        folders << QStringLiteral(TIDELARK_RING_LIBRARY_DIR); // a copy run from its build tree
#endif
        for (const QString& folder : folders) {
            QLibrary library(QDir(folder).filePath(QStringLiteral("tidelark_ring")));
            // The library stays loaded for the rest of the run: the audio stack keeps
            // threads of its own that must not lose their code.
            library.setLoadHints(QLibrary::PreventUnloadHint);
            using Make = RingPlayer* (*)();
            if (auto make = reinterpret_cast<Make>(library.resolve("tidelark_make_ring_player"))) {
                return std::unique_ptr<RingPlayer>(make());
            }
        }
        return nullptr;
    }

    std::unique_ptr<RingPlayer> player_;
    bool triedLoading_ = false;
};

} // namespace

std::unique_ptr<RingPlayer> makeDeferredRingPlayer() {
    return std::make_unique<DeferredRingPlayer>();
}

} // namespace tidelark
