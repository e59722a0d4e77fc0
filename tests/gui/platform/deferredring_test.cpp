// The program's ring: Qt Multimedia stays out of the process until a ring is
// really due, and then the ring's own library brings it in.

#include "platform/ringplayer.h"
#include "support/mappedfiles.h"

#include <QFile>
#include <QTest>

using namespace tidelark;

namespace {

const QString kRing = QStringLiteral(TIDELARK_TEST_DATA_DIR "/ring.mp3");

bool multimediaLoaded() {
    return tidelark::testing::hasMapped("libQt6Multimedia.so");
}

} // namespace

class DeferredRingTest : public QObject {
    Q_OBJECT

private slots:
    void loadsTheAudioStackOnlyForARealRing() {
        QVERIFY(QFile::exists(kRing));
        const std::unique_ptr<RingPlayer> ring = makeDeferredRingPlayer();
        QVERIFY(!multimediaLoaded());

        // Nothing to play: the audio stack stays out.
        ring->stop();
        ring->play(QString());
        ring->play(QStringLiteral("/nonexistent/ring.mp3"));
        ring->play(QStringLiteral(TIDELARK_TEST_DATA_DIR));
        QVERIFY(!multimediaLoaded());

        // The first real ring loads it; the player goes on working as before.
        ring->play(kRing);
        QVERIFY(multimediaLoaded());
        ring->stop();
        ring->play(kRing);
        QTest::qWait(50);
        ring->stop();
    }
};

QTEST_MAIN(DeferredRingTest)
#include "deferredring_test.moc"
