// The weather board behind "查询天气", against a loopback weather service.

#include "gui/support/apphost.h"

#include "online/weatherboard.h"
#include "panel/mainpanel.h"
#include "support/fixturepages.h"
#include "ui/qtext.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>

using namespace tidelark;
using namespace tidelark::testing;
using namespace std::chrono_literals;

namespace {

// A proxy set in the environment must not take the loopback requests elsewhere.
[[maybe_unused]] const bool loopbackBypassesProxy = ::setenv("no_proxy", "127.0.0.1", 1) == 0;

const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

LoopbackReply forecast() {
    return LoopbackReply::send(httpResponse(200, "OK", weatherAnswer(threeDayForecast())));
}

const QString kForecastBoard = QStringLiteral("地址：杭州\n日期：2026年12月14日\n"
                                              "\n今天温度：3℃~11℃\n今天天气：多云\n今天风向：东北风3-4级\n"
                                              "\n明天温度：2℃~9℃\n明天天气：小雨\n明天风向：北风4-5级\n"
                                              "\n后天温度：1℃~8℃\n后天天气：阴\n后天风向：西北风3级\n"
                                              "\n\n双击返回");

QColor colourOf(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

// A weather service whose answers the test sets one request at a time.
struct Service {
    LoopbackServer server{LoopbackReply::closeAtOnce()};
    AppHost host;
    QList<int> pauses; // the interface's pauses after a first failure, in ms

    Application& start(int hour = 20) {
        host.endpoints.weather = server.url("/tb.q?cid=tb.tq&cin=&city=");
        Application& app = host.start(hour, 0);
        app.weather().setPause([this](int ms) { pauses.append(ms); });
        QTest::qWait(20); // the first activation
        return app;
    }
};

void doubleClick(QWidget* w) {
    QTest::mouseDClick(w, Qt::LeftButton);
}

} // namespace

class WeatherTest : public QObject {
    Q_OBJECT

private slots:
    void forecastCoversThePanel();
    void doubleClickReturnsToThePanel_data();
    void doubleClickReturnsToThePanel();
    void failureCountsDownAndRetriesOnce_data();
    void failureCountsDownAndRetriesOnce();
    void doubleClickDuringTheCountdownDropsIt();
    void askingAgainDropsAnEarlierCountdown();
    void aStrayByteSpoilsOnlyItsOwnCharacter();
    void anOversizedAnswerIsAFailure();
    void unsetServiceIsSaidAsSuch();
};

void WeatherTest::forecastCoversThePanel() {
    Service s;
    s.server.setReply(forecast());
    Application& app = s.start();
    MainPanel& panel = app.panel();

    panel.weatherAction->trigger();
    QLabel* board = panel.weatherLabel;
    QVERIFY(board->isVisible());
    QCOMPARE(board->text(), kForecastBoard);
    QCOMPARE(colourOf(board), kYellow);
    QCOMPARE(board->geometry(), QRect(0, 0, MainPanel::kWidth, MainPanel::kHeight));
    // Above every other control: whatever point of the panel, the board is there.
    const QList<QWidget*> controls{panel.closeButton, panel.editScheduleButton, panel.weekListButton, panel.newsLabel};
    for (QWidget* control : controls) {
        QCOMPARE(panel.childAt(control->geometry().center()), static_cast<QWidget*>(board));
    }
    QVERIFY(!panel.headlineLabel->isVisible());
    QVERIFY(!panel.promptLabel->isVisible());
    QVERIFY(!panel.greetingLabel->isVisible());
    QVERIFY(!panel.retryTimer->isActive());
    QVERIFY(s.pauses.isEmpty());
    QCOMPARE(requestLine(s.server.requests().back()), std::string("GET /tb.q?cid=tb.tq&cin=&city= HTTP/1.0"));
    saveShot(&panel, QStringLiteral("weather-forecast"));

    // A right click on the board brings the main menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, board->rect().center(),
                            board->mapToGlobal(board->rect().center()));
    QApplication::sendEvent(board, &event);
    QVERIFY(panel.mainMenu->isVisible());
    panel.mainMenu->hide();
}

void WeatherTest::doubleClickReturnsToThePanel_data() {
    QTest::addColumn<int>("startHour");
    QTest::addColumn<bool>("promptShown");
    QTest::newRow("class to come") << 7 << true;
    // "今日已无上课班级！": the next-class line stays hidden.
    QTest::newRow("day over") << 20 << false;
}

void WeatherTest::doubleClickReturnsToThePanel() {
    QFETCH(int, startHour);
    QFETCH(bool, promptShown);
    Service s;
    s.server.setReply(forecast());
    s.host.hasTray = false; // the panel stays up even with a class to come
    s.host.storeClasses({classLine(1, "8班", 8, 0, 1)});
    Application& app = s.start(startHour);
    MainPanel& panel = app.panel();
    panel.weatherAction->trigger();
    QVERIFY(panel.weatherLabel->isVisible());

    doubleClick(panel.weatherLabel);
    QVERIFY(!panel.weatherLabel->isVisible());
    QVERIFY(panel.headlineLabel->isVisible());
    QVERIFY(panel.greetingLabel->isVisible());
    QCOMPARE(panel.promptLabel->isVisible(), promptShown);
}

void WeatherTest::failureCountsDownAndRetriesOnce_data() {
    QTest::addColumn<bool>("retryAnswers");
    QTest::newRow("retry brings the forecast") << true;
    QTest::newRow("retry fails too") << false;
}

void WeatherTest::failureCountsDownAndRetriesOnce() {
    QFETCH(bool, retryAnswers);
    Service s;
    Application& app = s.start();
    MainPanel& panel = app.panel();
    ProgramState& state = app.state();

    // The interface pauses on the failure, yellow from the start, before the countdown starts.
    QString captionAtPause;
    QColor colourAtPause;
    bool timerAtPause = true;
    app.weather().setPause([&](int ms) {
        s.pauses.append(ms);
        captionAtPause = panel.weatherLabel->text();
        colourAtPause = colourOf(panel.weatherLabel);
        timerAtPause = panel.retryTimer->isActive();
    });
    panel.weatherAction->trigger();
    QCOMPARE(s.pauses, QList<int>{2000});
    QCOMPARE(captionAtPause, QStringLiteral("当前网络不可用！"));
    QCOMPARE(colourAtPause, kYellow);
    QVERIFY(!timerAtPause);
    // Back in the menu's hands the failure stays yellow; the countdown runs every second.
    QCOMPARE(panel.weatherLabel->text(), QStringLiteral("当前网络不可用！"));
    QCOMPARE(colourOf(panel.weatherLabel), kYellow);
    QVERIFY(panel.retryTimer->isActive());
    QCOMPARE(panel.retryTimer->interval(), 1000);
    QCOMPARE(state.weatherRetryCountdown, 11);
    QVERIFY(!state.weatherRetried);

    // The test gives the ticks itself.
    panel.retryTimer->setInterval(3'600'000);
    for (int left = 10; left >= 1; --left) {
        QMetaObject::invokeMethod(panel.retryTimer, "timeout");
        QCOMPARE(panel.weatherLabel->text(), QStringLiteral("%1秒后，重试\n可按双击返回").arg(left));
        QCOMPARE(colourOf(panel.weatherLabel), kYellow);
        if (left == 7) {
            saveShot(&panel, QStringLiteral("weather-countdown"));
        }
    }
    QVERIFY(panel.retryTimer->isActive());

    // The tick that reaches 0 retries at once, showing "查询中……" in red meanwhile.
    if (retryAnswers) {
        s.server.setReply(forecast());
    }
    QString captionDuringRetry;
    QColor colourDuringRetry;
    QTimer::singleShot(0, &panel, [&] {
        captionDuringRetry = panel.weatherLabel->text();
        colourDuringRetry = colourOf(panel.weatherLabel);
    });
    const std::size_t asked = s.server.requests().size();
    QMetaObject::invokeMethod(panel.retryTimer, "timeout");
    QCOMPARE(captionDuringRetry, QStringLiteral("查询中……"));
    QCOMPARE(colourDuringRetry, kRed);
    QCOMPARE(s.server.requests().size(), asked + 1);
    QVERIFY(!panel.retryTimer->isActive());
    QVERIFY(state.weatherRetried);
    if (retryAnswers) {
        QCOMPARE(panel.weatherLabel->text(), kForecastBoard);
        QCOMPARE(colourOf(panel.weatherLabel), kYellow);
    } else {
        QCOMPARE(panel.weatherLabel->text(), QStringLiteral("当前网络不可用！\n请按双击返回"));
        QCOMPARE(colourOf(panel.weatherLabel), kRed);
        saveShot(&panel, QStringLiteral("weather-failure"));
    }
    // Only the first failure pauses and counts down.
    QCOMPARE(s.pauses.size(), 1);
}

void WeatherTest::doubleClickDuringTheCountdownDropsIt() {
    Service s;
    Application& app = s.start();
    MainPanel& panel = app.panel();
    panel.weatherAction->trigger();
    QVERIFY(panel.retryTimer->isActive());
    panel.retryTimer->setInterval(3'600'000);
    QMetaObject::invokeMethod(panel.retryTimer, "timeout");

    doubleClick(panel.weatherLabel);
    QVERIFY(!panel.weatherLabel->isVisible());
    QVERIFY(!panel.retryTimer->isActive());
    QVERIFY(!app.state().weatherRetried);

    // Asked again, a new failure starts a new countdown.
    panel.weatherAction->trigger();
    QVERIFY(panel.retryTimer->isActive());
    QCOMPARE(app.state().weatherRetryCountdown, 11);
    QCOMPARE(s.pauses.size(), 2);
}

void WeatherTest::askingAgainDropsAnEarlierCountdown() {
    Service s;
    MainPanel& panel = s.start().panel();
    panel.weatherAction->trigger();
    QVERIFY(panel.retryTimer->isActive());

    // The service is back and the teacher asks again while the countdown runs: the
    // forecast stays, no countdown writes over it.
    s.server.setReply(forecast());
    panel.weatherAction->trigger();
    QCOMPARE(panel.weatherLabel->text(), kForecastBoard);
    QVERIFY(!panel.retryTimer->isActive());
}

void WeatherTest::aStrayByteSpoilsOnlyItsOwnCharacter() {
    Service s;
    std::vector<std::string> values = threeDayForecast();
    std::string answer = weatherAnswer(values);
    const std::string today = gbk("3℃~");
    answer.insert(answer.find(today) + today.size(), "\xFF"); // "3℃~", the stray byte, "11℃"
    s.server.setReply(LoopbackReply::send(httpResponse(200, "OK", answer)));
    MainPanel& panel = s.start().panel();

    panel.weatherAction->trigger();

    QString expected = kForecastBoard;
    expected.replace(QStringLiteral("3℃~11℃"), QStringLiteral("3℃~\uFFFD11℃"));
    QCOMPARE(panel.weatherLabel->text(), expected);
}

// A forecast is a few kilobytes; a huge answer must not hold the panel still while it
// arrives: it counts as a failure like no answer at all.
void WeatherTest::anOversizedAnswerIsAFailure() {
    Service s;
    std::vector<std::string> values = threeDayForecast();
    values[3] = std::string(600 * 1024, 'x');
    s.server.setReply(LoopbackReply::send(httpResponse(200, "OK", weatherAnswer(values))));
    MainPanel& panel = s.start().panel();

    panel.weatherAction->trigger();

    QCOMPARE(panel.weatherLabel->text(), QStringLiteral("当前网络不可用！"));
    QVERIFY(panel.retryTimer->isActive());
}

void WeatherTest::unsetServiceIsSaidAsSuch() {
    AppHost host;
    host.endpoints.weather.clear();
    Application& app = host.start(20, 0);
    QList<int> pauses;
    app.weather().setPause([&](int ms) { pauses.append(ms); });
    MainPanel& panel = app.panel();

    panel.weatherAction->trigger();

    QVERIFY(panel.weatherLabel->isVisible());
    QCOMPARE(panel.weatherLabel->text(), QStringLiteral("未设置天气服务，请联系学校的网络管理员。"));
    QCOMPARE(colourOf(panel.weatherLabel), kYellow);
    QCOMPARE(panel.weatherLabel->alignment(), Qt::AlignCenter);
    // Nothing to wait for and nothing to retry.
    QVERIFY(pauses.isEmpty());
    QVERIFY(!panel.retryTimer->isActive());
    saveShot(&panel, QStringLiteral("weather-unset"));

    doubleClick(panel.weatherLabel);
    QVERIFY(!panel.weatherLabel->isVisible());
    QVERIFY(panel.greetingLabel->isVisible());
}

QTEST_MAIN(WeatherTest)
#include "weather_test.moc"
