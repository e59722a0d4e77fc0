#pragma once

#include "platform/ringplayer.h"

#include <QObject>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace tidelark {

// The ring on Qt Multimedia. The player and its audio output are made at the
// first play(), not before.
class QtRingPlayer final : public QObject, public RingPlayer {
    Q_OBJECT
public:
    explicit QtRingPlayer(QObject* parent = nullptr);
    ~QtRingPlayer() override;

    void play(const QString& path) override;
    void stop() override;

    // True once the first ring has created the media objects.
    bool hasMediaObjects() const { return player_ != nullptr; }

signals:
    // The ring played to its end.
    void finished();
    // The file could not be played; nothing is heard.
    void failed();

private:
    void createMediaObjects();

    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
};

} // namespace tidelark
