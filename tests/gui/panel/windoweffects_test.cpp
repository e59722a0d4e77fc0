#include "panel/windoweffects.h"
#include "store/settingsstore.h"
#include "support/fakeclock.h"
#include "support/tempdir.h"
#include "text/gbk.h"

#include <QList>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

using namespace tidelark;

Q_DECLARE_METATYPE(tidelark::FadeDirection)

namespace {

// A tick that moves on by 1 ms at every reading, so a fade's pacing can be
// followed pass by pass. It notes the tick at which the window's opacity changed.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(const QWidget* window) : window_(window) {}
    LocalDateTime now() const override { return {}; }
    std::int64_t tickMs() const override {
        ++tick_;
        if (firstTick_ < 0) {
            firstTick_ = tick_;
        }
        const int opacity = windowOpacityByte(window_);
        if (opacity != lastOpacity_) {
            // Seen at the reading after the pass that set it.
            changeTicks_.push_back(tick_ - 1);
            lastOpacity_ = opacity;
        }
        return tick_;
    }
    std::int64_t firstTick() const { return firstTick_; }
    std::int64_t lastTick() const { return tick_; }
    const std::vector<std::int64_t>& changeTicks() const { return changeTicks_; }
    void noteStartOpacity() { lastOpacity_ = windowOpacityByte(window_); }

private:
    const QWidget* window_;
    mutable std::int64_t tick_ = 1000;
    mutable std::int64_t firstTick_ = -1;
    mutable int lastOpacity_ = -1;
    mutable std::vector<std::int64_t> changeTicks_;
};

QList<int> toList(const std::vector<int>& v) {
    return QList<int>(v.begin(), v.end());
}

QList<int> spanList(const std::vector<PanelSpan>& spans) {
    QList<int> out;
    for (const PanelSpan& s : spans) {
        out << s.top << s.height;
    }
    return out;
}

// The offscreen platform keeps the opacity but cannot show it, and says so at
// every step of a fade; that says nothing about the effect.
QtMessageHandler defaultHandler = nullptr;
void quietAboutOpacity(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(QLatin1String("does not support setting window opacity"))) {
        defaultHandler(type, context, message);
    }
}

} // namespace

class WindowEffectsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { defaultHandler = qInstallMessageHandler(quietAboutOpacity); }

    void init() {
        dir_.emplace();
        settings_.emplace(dir_->path());
        captions_.clear();
        panel_.emplace();
        panel_->setGeometry(100, 300, 590, 433);
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*panel_));
    }
    void cleanup() {
        panel_.reset();
        settings_.reset();
        dir_.reset();
    }

    void fadeSequence_data() {
        QTest::addColumn<FadeDirection>("direction");
        QTest::addColumn<QList<int>>("expected");
        QList<int> in;
        for (int v = 55; v <= 250; v += 5) {
            in << v;
        }
        QList<int> out;
        for (int v = 255; v >= 60; v -= 5) {
            out << v;
        }
        out << 0;
        QTest::newRow("in: 40 steps 55..250") << FadeDirection::In << in;
        QTest::newRow("out: 40 steps 255..60, then 0") << FadeDirection::Out << out;
    }
    void fadeSequence() {
        QFETCH(FadeDirection, direction);
        QFETCH(QList<int>, expected);
        QCOMPARE(toList(fadeOpacitySequence(direction)), expected);
    }

    void stretchHideSequence_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("expected"); // top, height of each step

        QList<int> full;
        for (int i = 1; i <= 10; ++i) {
            full << 300 + 20 * i << 433 - 40 * i;
        }
        full << 300 + 220 << 2;
        QTest::newRow("full panel: 11 steps down to 2 px, 220 px lower") << 300 << 433 << full;
        QTest::newRow("41 px: one step to 1, clamped at 2") << 0 << 41 << QList<int>{20, 2};
        QTest::newRow("already collapsed") << 50 << 2 << QList<int>{};
        QTest::newRow("lower than collapsed is left alone") << 50 << 1 << QList<int>{};
    }
    void stretchHideSequence() {
        QFETCH(int, top);
        QFETCH(int, height);
        QFETCH(QList<int>, expected);
        QCOMPARE(spanList(tidelark::stretchHideSequence({top, height})), expected);
    }

    void stretchShowSequence_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("expected");

        QList<int> fromCollapsed;
        for (int i = 1; i <= 11; ++i) {
            fromCollapsed << 520 - 20 * i << 2 + 40 * i;
        }
        fromCollapsed << 300 << 433;
        QTest::newRow("collapsed: 11 steps to 442, then 433, undoing the hide") << 520 << 2 << fromCollapsed;
        QTest::newRow("full height: one step up, ends 20 px higher") << 300 << 433 << QList<int>{280, 473, 280, 433};
        QTest::newRow("taller than full: only set to full height") << 300 << 500 << QList<int>{300, 433};
    }
    void stretchShowSequence() {
        QFETCH(int, top);
        QFETCH(int, height);
        QFETCH(QList<int>, expected);
        QCOMPARE(spanList(tidelark::stretchShowSequence({top, height})), expected);
    }

    void opacityByteRoundTrip() {
        for (int byte : {0, 55, 60, 200, 225, 250, 255}) {
            setWindowOpacity(&*panel_, byte);
            QCOMPARE(windowOpacityByte(&*panel_), byte);
        }
    }

    // The step mark moves on by exactly one interval, and a step waits until
    // strictly more than one interval has passed.
    void fadePacing_data() {
        QTest::addColumn<FadeDirection>("direction");
        QTest::addColumn<int>("durationMs");
        QTest::addColumn<int>("spacing");
        QTest::newRow("in, 550 ms: a step every 13 ticks") << FadeDirection::In << 550 << 13;
        QTest::newRow("out, 550 ms") << FadeDirection::Out << 550 << 13;
        QTest::newRow("in, 100 ms: every 2 ticks") << FadeDirection::In << 100 << 2;
        QTest::newRow("under 40 ms: a step on every pass") << FadeDirection::Out << 39 << 1;
    }
    void fadePacing() {
        QFETCH(FadeDirection, direction);
        QFETCH(int, durationMs);
        QFETCH(int, spacing);
        setWindowOpacity(&*panel_, 100); // neither fade starts here, so its first step shows
        SteppingClock clock(&*panel_);
        clock.noteStartOpacity();

        fadeWindow(&*panel_, direction, durationMs, clock);

        // The 40th step ends the loop before the clock is read again, so the
        // clock sees 39 of them; the last reading is the pass of the 40th.
        const auto& changes = clock.changeTicks();
        QCOMPARE(changes.size(), std::size_t{39});
        const int interval = durationMs / 40;
        QCOMPARE(changes.front(), clock.firstTick() + interval + 1);
        for (std::size_t i = 1; i < changes.size(); ++i) {
            QCOMPARE(changes[i] - changes[i - 1], std::int64_t{spacing});
        }
        QCOMPARE(clock.lastTick(), changes.back() + spacing);
        QCOMPARE(windowOpacityByte(&*panel_), direction == FadeDirection::In ? 250 : 0);
    }

    void withoutEffectOnlyVisibilityChanges_data() {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("no file") << false << QByteArray();
        QTest::newRow("empty") << true << QByteArray();
        QTest::newRow("another text") << true << QByteArray::fromStdString(gbk("无"));
        // The file holds GBK; the same words in UTF-8 are some other text.
        QTest::newRow("stretch written in UTF-8") << true << QByteArray("上下伸缩");
        QTest::newRow("fade with a trailing space") << true << QByteArray::fromStdString(gbk("渐隐渐现 "));
    }
    void withoutEffectOnlyVisibilityChanges() {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, stored);
        if (fileExists) {
            QVERIFY(settings_->writeSettingText(SettingsStore::kEffectFile, stored.toStdString()));
        }
        setWindowOpacity(&*panel_, 200);
        const QRect before = panel_->geometry();

        hideMainPanelAnimated(&*panel_, *settings_, clock_, recordCaptions());
        QVERIFY(panel_->isHidden());
        QCOMPARE(panel_->geometry(), before);
        QCOMPARE(windowOpacityByte(&*panel_), 200);

        showMainPanelAnimated(&*panel_, *settings_, clock_, recordCaptions());
        QVERIFY(panel_->isVisible());
        QCOMPARE(panel_->geometry(), before);
        QCOMPARE(windowOpacityByte(&*panel_), 200);
        QCOMPARE(captions_, (QList<bool>{false, true}));
    }

    void stretchHideAndShow() {
        QVERIFY(settings_->writeSettingText(SettingsStore::kEffectFile, gbk("上下伸缩")));
        setWindowOpacity(&*panel_, 200);

        hideMainPanelAnimated(&*panel_, *settings_, clock_, recordCaptions());
        QVERIFY(panel_->isHidden());
        QCOMPARE(panel_->geometry(), QRect(100, 520, 590, 2));
        QCOMPARE(captions_, QList<bool>{false});

        showMainPanelAnimated(&*panel_, *settings_, clock_, recordCaptions());
        QVERIFY(panel_->isVisible());
        QCOMPARE(panel_->geometry(), QRect(100, 300, 590, 433));
        QCOMPARE(captions_, (QList<bool>{false, true}));
        QCOMPARE(windowOpacityByte(&*panel_), 200); // the stretch leaves the opacity alone

        // Shown again while at full height: one step, then back to 433, 20 px higher.
        showMainPanelAnimated(&*panel_, *settings_, clock_, recordCaptions());
        QCOMPARE(panel_->geometry(), QRect(100, 280, 590, 433));
    }

    void fadeHideAndShow() {
        QVERIFY(settings_->writeSettingText(SettingsStore::kEffectFile, gbk("渐隐渐现")));
        const QRect before = panel_->geometry();

        hideMainPanelAnimated(&*panel_, *settings_, clock_, recordCaptions());
        QVERIFY(panel_->isHidden());
        QCOMPARE(windowOpacityByte(&*panel_), 0);
        QCOMPARE(panel_->geometry(), before);

        showMainPanelAnimated(&*panel_, *settings_, clock_, recordCaptions());
        QVERIFY(panel_->isVisible());
        QCOMPARE(windowOpacityByte(&*panel_), 250);
        QCOMPARE(panel_->geometry(), before);
        QCOMPARE(captions_, (QList<bool>{false, true}));
    }

    // The setting is read at every hide and show: a change applies at the next one.
    void effectChangeAppliesAtNextHide() {
        hideMainPanelAnimated(&*panel_, *settings_, clock_, {});
        QCOMPARE(panel_->geometry().height(), 433);
        panel_->show();
        QVERIFY(settings_->writeSettingText(SettingsStore::kEffectFile, gbk("上下伸缩")));
        hideMainPanelAnimated(&*panel_, *settings_, clock_, {});
        QCOMPARE(panel_->geometry().height(), 2);
    }

    // Hidden by an effect that is switched off before the next show: the panel
    // comes back whole instead of collapsed or invisible.
    void showAfterTheEffectWasSwitchedOff_data() {
        QTest::addColumn<QString>("hiddenWith");
        QTest::newRow("stretch") << QStringLiteral("上下伸缩");
        QTest::newRow("fade") << QStringLiteral("渐隐渐现");
    }
    void showAfterTheEffectWasSwitchedOff() {
        QFETCH(QString, hiddenWith);
        QVERIFY(settings_->writeSettingText(SettingsStore::kEffectFile, gbk(hiddenWith.toStdString())));
        hideMainPanelAnimated(&*panel_, *settings_, clock_, {});
        QVERIFY(settings_->deleteSettingFile(SettingsStore::kEffectFile));
        showMainPanelAnimated(&*panel_, *settings_, clock_, {});
        QVERIFY(panel_->isVisible());
        QCOMPARE(panel_->geometry(), QRect(100, 300, 590, 433));
        QVERIFY(windowOpacityByte(&*panel_) > 0);
    }

    // A show without effect after an animated hide, with the effect still chosen (the
    // floating window's picture click): the panel is whole, in its place and opaque.
    void showAtOnceAfterAnAnimatedHide_data() { showAfterTheEffectWasSwitchedOff_data(); }
    void showAtOnceAfterAnAnimatedHide() {
        QFETCH(QString, hiddenWith);
        QVERIFY(settings_->writeSettingText(SettingsStore::kEffectFile, gbk(hiddenWith.toStdString())));
        setWindowOpacity(&*panel_, 255);
        hideMainPanelAnimated(&*panel_, *settings_, clock_, {});
        showMainPanelAtOnce(&*panel_);
        QVERIFY(panel_->isVisible());
        QCOMPARE(panel_->geometry(), QRect(100, 300, 590, 433));
        QCOMPARE(windowOpacityByte(&*panel_), 255);
        // And the next animated hide and show still work from there.
        hideMainPanelAnimated(&*panel_, *settings_, clock_, {});
        showMainPanelAnimated(&*panel_, *settings_, clock_, {});
        QCOMPARE(panel_->geometry(), QRect(100, 300, 590, 433));
    }

private:
    PanelCaptionUpdate recordCaptions() {
        return [this](bool shown) {
            captions_ << shown;
        };
    }

    std::optional<tidelark::testing::TempDir> dir_;
    std::optional<SettingsStore> settings_;
    std::optional<QWidget> panel_;
    tidelark::testing::FakeClock clock_;
    QList<bool> captions_;
};

QTEST_MAIN(WindowEffectsTest)
#include "windoweffects_test.moc"
