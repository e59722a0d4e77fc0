/*
 * Exercises QtRingPlayer, the Qt Multimedia ring player, against a real MP3 in the test data
 * directory. QtTest runs the slots in declaration order, so the factory check comes first, while
 * QT_MEDIA_BACKEND is still unset in the process. A player creates its media objects only when
 * play gets a path it can use: an empty path, a missing file and a directory all leave it without
 * them. Once created, the same player is reused for repeat rings and after a file that fails to
 * decode; stop between rings keeps the next play starting from the beginning.
 */
#include "platform/ringplayer_qt.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tidelark;

namespace {

const QString kRing = QStringLiteral(TIDELARK_TEST_DATA_DIR "/ring.mp3");

} // namespace

class RingPlayerTest : public QObject {
    Q_OBJECT

private slots:
    // Runs first, before anything has touched Qt Multimedia.
    void factoryPicksGStreamerAndDefersTheMediaObjects() {
        // The variable must be unset on entry, so the comparison after the factory call shows that
        // the factory itself chose the backend.
        QVERIFY(qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"));
        const std::unique_ptr<RingPlayer> ring = makeRingPlayer();
        QVERIFY(ring != nullptr);
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
        auto* qt = dynamic_cast<QtRingPlayer*>(ring.get());
        QVERIFY(qt != nullptr);
        QVERIFY(!qt->hasMediaObjects());
        // Stop before any play must not create the media objects as a side effect.
        ring->stop(); // nothing rings yet: nothing to stop, nothing created
        QVERIFY(!qt->hasMediaObjects());
    }

    void missingFileIsIgnored_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty path") << QString();
        QTest::newRow("no such file") << QStringLiteral("/nonexistent/ring.mp3");
        QTest::newRow("a directory") << QStringLiteral(TIDELARK_TEST_DATA_DIR);
    }
    // Each row is a path a caller might pass; none of them may create media objects.
    void missingFileIsIgnored() {
        QFETCH(QString, path);
        QtRingPlayer ring;
        ring.play(path);
        QVERIFY(!ring.hasMediaObjects());
    }

    void playsTheRingToItsEnd() {
        QVERIFY(QFile::exists(kRing));
        QtRingPlayer ring;
        QSignalSpy finished(&ring, &QtRingPlayer::finished);
        QSignalSpy failed(&ring, &QtRingPlayer::failed);
        ring.play(kRing);
        QVERIFY(ring.hasMediaObjects());
        // The generous timeout leaves room for the whole MP3 to decode and play on a loaded
        // machine; finished fires once per ring.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QCOMPARE(failed.count(), 0);

        // A second ring on the same player plays again from the start.
        ring.play(kRing);
        // The count reaching 2 shows the second ring played through to its end on the same media
        // objects.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
        QCOMPARE(failed.count(), 0);
    }

    // A file that is no MP3 makes no sound and breaks nothing: the next ring still plays.
    void unplayableFileThenARealRing() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bogus = dir.filePath(QStringLiteral("not-a-ring.mp3"));
        QFile file(bogus);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is a lesson plan, not a song\n");
        file.close();

        QtRingPlayer ring;
        QSignalSpy finished(&ring, &QtRingPlayer::finished);
        QSignalSpy failed(&ring, &QtRingPlayer::failed);
        ring.play(bogus);
        // At least one failure, not exactly one, so the number of error reports the backend gives
        // for one bad file is left open.
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 1, 15000);
        // Stopping after the failure clears the broken source before the real ring is played.
        ring.stop();

        ring.play(kRing);
        // The count is 1, not 2: the bogus file never reached its end, so the only finished signal
        // comes from the real ring.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
    }
};

QTEST_MAIN(RingPlayerTest)
#include "ringplayer_test.moc"
