#pragma once

#include "online/fetch.h"
#include "program/programparts.h"

#include <QColor>
#include <QObject>

#include <functional>
#include <string>

namespace tidelark {

class MainPanel;
struct ProgramState;

// Where the weather comes from.
struct WeatherInputs {
    // The weather query, ".../tb.q?cid=tb.tq&cin=&city=".
    std::string queryUrl;
    // The interface waits on the query.
    FetchLimits limits = kInterfaceFetchLimits;
};

// "查询天气": the forecast for three days on a board that covers the whole main
// panel. When the service cannot be reached the board says so, counts down ten
// seconds and tries once more; a double click returns to the panel.
class WeatherBoard final : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryPeriodMs = 1000;
    static constexpr int kFailurePauseMs = 2000;

    WeatherBoard(const ProgramParts& parts, WeatherInputs inputs);

    // The main menu's "查询天气": show the board and query.
    void open();
    // Fetch and fill the board; a first failure starts the countdown to the retry.
    void queryWeather();
    // The retry timer: count down, and at 0 query once more.
    void onRetryTick();
    // Double click on the board: back to the panel, the countdown dropped.
    void leave();

    // How the board holds the interface still after a first failure (the teacher
    // reads the failure before the countdown starts). The default sleeps.
    void setPause(std::function<void(int ms)> pause);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCaption(const std::string& text, bool forecast = false);
    void setColour(QColor colour);

    ProgramParts parts_;
    WeatherInputs in_;
    std::string caption_; // the board's text as GBK bytes
    std::function<void(int ms)> pause_;
};

} // namespace tidelark
