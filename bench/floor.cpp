// The floor of the start-up comparison: the least a Qt program doing the
// panel's job can cost. A 590 x 433 Widgets window with a tray icon and one
// Chinese label in the interface's CJK font, painted once, then the end.
//
// Built a second time with TIDELARK_FLOOR_PANEL_TEXTS, the window shows the
// texts a teacher sees on the panel at a start, in the panel's fonts (sizes,
// bold, underline) and nothing else: no skin, no table, no logic. What the
// program costs beyond that second floor is its own; what lies between the two
// floors is the price of the panel's look in fonts.

#include "firstpaint.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

#ifdef TIDELARK_FLOOR_PANEL_TEXTS
struct PanelText {
    const char* text;
    QRect place;
    int pixelSize;
    bool bold;
    bool underline;
};

// As the panel shows them on a school day with a class to come.
const PanelText kPanelTexts[]{
    {"Tidelark 上课助手", {8, 0, 477, 20}, 12, false, false},
    {"早上好！，今天是12月14日 星期1", {80, 37, 430, 24}, 16, false, false},
    {"上课信息", {1, 64, 584, 24}, 18, true, false},
    {"下节上课班级：七年级2班  上课时间：10时0分", {15, 96, 559, 24}, 16, false, false},
    {"跳过", {516, 123, 48, 24}, 16, false, true},
    {"离下节上课时间还有 【0时35分】", {71, 151, 447, 24}, 16, false, false},
    {"设置课程表", {24, 304, 248, 32}, 15, true, false},
    {"开始上课", {320, 304, 248, 32}, 15, true, false},
    {"显示\\隐藏今日课程", {24, 350, 248, 32}, 14, false, false},
    {"显示\\隐藏全部课程", {320, 350, 248, 32}, 14, false, false},
    {"……", {525, 392, 48, 24}, 20, false, false},
};
#endif

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tidelark3.1105"));
    window.setFixedSize(590, 433);
#ifdef TIDELARK_FLOOR_PANEL_TEXTS
    for (const PanelText& t : kPanelTexts) {
        auto* label = new QLabel(QString::fromUtf8(t.text), &window);
        label->setGeometry(t.place);
        label->setAlignment(Qt::AlignCenter);
        QFont f = font;
        f.setPixelSize(t.pixelSize);
        f.setBold(t.bold);
        f.setUnderline(t.underline);
        label->setFont(f);
    }
#else
    auto* label = new QLabel(QStringLiteral("下节上课班级"), &window);
    label->setGeometry(15, 96, 559, 24);
#endif

    QPixmap picture(16, 16);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();

    tidelark::bench::QuitAfterFirstPaint quit(&window);
    window.show();
    return app.exec();
}
