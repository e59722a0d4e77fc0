#include "platform/ringplayer_qt.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace tidelark {

namespace {

// Qt 6.4's ffmpeg media backend crashes on these machines; GStreamer plays MP3
// reliably and, without a sound card, still runs the file to its end. The
// choice must be made before the first media object exists.
void preferGStreamerBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    }
}

} // namespace

QtRingPlayer::QtRingPlayer(QObject* parent) : QObject(parent) {}

// The player goes before the output it plays into.
QtRingPlayer::~QtRingPlayer() {
    player_.reset();
}

void QtRingPlayer::createMediaObjects() {
    preferGStreamerBackend();
    output_ = std::make_unique<QAudioOutput>();
    player_ = std::make_unique<QMediaPlayer>();
    player_->setAudioOutput(output_.get());
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            emit finished();
        }
    });
    // The player stops by itself on an error. Stopping it here as well could hit
    // the next ring, since the old file's last errors may arrive after it started.
    connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
        if (error != QMediaPlayer::NoError) {
            emit failed();
        }
    });
}

void QtRingPlayer::play(const QString& path) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || !file.isReadable()) {
        return;
    }
    if (!player_) {
        createMediaObjects();
    }
    player_->stop();
    player_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    player_->play();
}

void QtRingPlayer::stop() {
    if (player_) {
        player_->stop();
    }
}

std::unique_ptr<RingPlayer> makeRingPlayer() {
    preferGStreamerBackend();
    return std::make_unique<QtRingPlayer>();
}

} // namespace tidelark
