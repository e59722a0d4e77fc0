#include "tools/screenshot.h"

#include "platform/clock.h"
#include "platform/screencapture.h"
#include "tools/screenshotname.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QMenu>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace tidelark {

namespace {

constexpr int kJpegQuality = 90;
constexpr int kSettlePauseMs = 100;
constexpr int kSettleLimitMs = 3000;
// A desktop asked for the screen: a compositor's fading of a window lasts about a quarter of a second.
constexpr int kDesktopSettleMs = 300;
constexpr int kDesktopAsks = 3;

// How near two pixels must be to count as the same: the same picture, or a window
// seen through a compositor at the floating window's lowest opacity.
constexpr int kSamePixel = 12;
constexpr int kSeenThrough = 180;
// Two pictures in a row show a place settled when nearly all of it is the same.
constexpr double kSettledShare = 0.98;

// Whether most of a grid of pixels of `a` at `aPlace` match `b` at `bPlace` (within
// `tolerance`, summed over the channels), by at least `share` of the samples.
bool mostlySame(const QImage& a, QPoint aPlace, const QImage& b, QPoint bPlace, QSize size, double share,
                int tolerance = kSamePixel) {
    if (a.isNull() || b.isNull() || size.isEmpty() || !a.rect().contains(QRect(aPlace, size)) ||
        !b.rect().contains(QRect(bPlace, size))) {
        return false;
    }
    int samples = 0;
    int same = 0;
    for (int y = 0; y < size.height(); y += 4) {
        for (int x = 0; x < size.width(); x += 4) {
            const QRgb p = a.pixel(aPlace.x() + x, aPlace.y() + y);
            const QRgb q = b.pixel(bPlace.x() + x, bPlace.y() + y);
            ++samples;
            same +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) <= tolerance ? 1 : 0;
        }
    }
    return samples > 0 && same >= share * samples;
}

// Whether every pixel is black: what GNOME's X server hands back for a screen it cannot read.
bool allBlack(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        if (std::any_of(line, line + rgb.width(), [](QRgb p) { return (p & RGB_MASK) != 0; })) {
            return false;
        }
    }
    return true;
}

// A menu of the program as it would look on the screen, and where.
struct MenuFace {
    QRect place;
    QImage face;
};

// Every menu the program has opened: one may still be on the screen while a
// compositor fades it out, even after it was closed.
std::vector<MenuFace> menuFaces(qreal ratio) {
    std::vector<MenuFace> faces;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(w); menu != nullptr && menu->testAttribute(Qt::WA_WState_Created)) {
            faces.push_back({QRect(menu->geometry().topLeft() * ratio, menu->size() * ratio), menu->grab().toImage()});
        }
    }
    return faces;
}

// Menus close before the picture: the teacher wants the lesson, not the program's own menus.
void closeOpenMenus() {
    for (int n = 0; n < 8; ++n) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) {
            return;
        }
        popup->close();
    }
}

} // namespace

Screenshot::Screenshot(QWidget& floatingWindow, const Clock& clock, ScreenCapture& capture, Dialogs& dialogs,
                       std::filesystem::path desktop)
    : floating_(floatingWindow), clock_(clock), capture_(capture), dialogs_(dialogs), desktop_(std::move(desktop)) {}

QString Screenshot::desktopDirectory() const {
    if (!desktop_.empty()) {
        return QString::fromStdU16String(desktop_.u16string());
    }
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

bool Screenshot::asksTheDesktop() const {
    return capture_.source() == ScreenCapture::Source::Desktop;
}

QString Screenshot::take() {
    closeOpenMenus();
    const bool fromDesktop = asksTheDesktop();
    const QImage picture = fromDesktop ? pictureFromDesktop() : pictureFromDisplay();
    const QString folder = desktopDirectory();
    const QString path = QDir(folder).filePath(fromGbk(screenshotFileName(clock_.now())));

    bool saved = false;
    if (!picture.isNull() && !folder.isEmpty() && QDir().mkpath(folder)) {
        // Written beside the old file and renamed over it: a full disk never leaves half a picture.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            QImageWriter writer(&file, "jpeg");
            writer.setQuality(kJpegQuality);
            saved = writer.write(picture) && file.commit();
        }
    }
    floating_.show();

    if (picture.isNull() && fromDesktop) {
        tell(QStringLiteral("屏幕快照在这里无法使用：\n当前桌面不允许本程序截取屏幕画面，没有保存图片。\n"
                            "请使用桌面自带的截图工具（Print Screen 键）。"));
        return {};
    }
    if (picture.isNull()) {
        tell(QStringLiteral("无法截取屏幕画面（当前桌面不允许截屏），这次屏幕快照没有保存。"));
        return {};
    }
    if (!saved) {
        tell(QStringLiteral("屏幕快照无法保存到：\n%1\n请检查桌面文件夹是否可以写入、磁盘空间是否已满。")
                 .arg(QDir::toNativeSeparators(path)));
        return {};
    }
    return path;
}

QImage Screenshot::pictureFromDisplay() {
    // Nothing runs between hiding the window and the captures: no timer may show it again meanwhile.
    const qreal ratio = floating_.devicePixelRatioF();
    const QRect place(floating_.geometry().topLeft() * ratio, floating_.size() * ratio);
    // What the screen shows at the window's place while it is up, whatever its opacity: the
    // picture waits until the screen shows something else there.
    const QImage face = floating_.isVisible() ? floating_.grab().toImage() : QImage();
    const QImage before = face.isNull() ? QImage() : capture_.capturePrimaryScreen();
    // Whether the screen showed the window (as it is, or seen through): then the picture
    // waits until the screen no longer shows it that way.
    const bool showedWindow = mostlySame(before, place.topLeft(), face, QPoint(0, 0), place.size(), 0.75, kSeenThrough);
    const bool windowWasUp = !face.isNull();
    const std::vector<MenuFace> menus = menuFaces(ratio);
    floating_.hide();
    // Where the program showed itself, the screen must show something else, and the same
    // thing in two pictures in a row: a compositor that fades windows out changes that
    // place with every frame until the window is gone. A window the compositor was still
    // fading in showed neither its face nor the desktop: its place is waited on all the same.
    const auto programStillShows = [&](const QImage& screen, const QImage& previous) {
        // Only what the pictures show is waited on: not a place on another screen, nor a
        // screen that cannot be captured.
        const auto settled = [&](const QRect& r) {
            const QRect seen = r & screen.rect();
            return seen.isEmpty() ||
                   mostlySame(screen, seen.topLeft(), previous, seen.topLeft(), seen.size(), kSettledShare);
        };
        if (windowWasUp &&
            ((showedWindow && mostlySame(screen, place.topLeft(), before, place.topLeft(), place.size(), 0.9)) ||
             !settled(place))) {
            return true;
        }
        return std::any_of(menus.begin(), menus.end(), [&](const MenuFace& m) {
            // A menu's picture differs from the screen's by the item under the pointer.
            return mostlySame(screen, m.place.topLeft(), m.face, QPoint(0, 0), m.face.size(), 0.75) ||
                   !settled(m.place);
        });
    };
    // A window manager or a compositor may take a moment to take the window away:
    // a few short pauses, at most three seconds on a machine too busy to redraw at once.
    QImage previous;
    QImage picture = capture_.capturePrimaryScreen();
    for (int waited = 0; programStillShows(picture, previous) && waited < kSettleLimitMs; waited += kSettlePauseMs) {
        QThread::msleep(kSettlePauseMs);
        previous = std::exchange(picture, capture_.capturePrimaryScreen());
    }
    return picture;
}

QImage Screenshot::pictureFromDesktop() {
    floating_.hide();
    QImage picture;
    for (int asked = 1;; ++asked) {
        // The desktop takes its picture as soon as it is asked, and answers while the program
        // goes on: it is asked once the window and the menus have gone, fading included.
        QThread::msleep(kDesktopSettleMs);
        picture = capture_.capturePrimaryScreen();
        // GNOME's X server hands back black for the screen it cannot read: a picture the
        // desktop did not really take is no picture.
        if (picture.isNull() || allBlack(picture)) {
            return {};
        }
        // A schedule scan may have shown the window again while the desktop answered.
        if (!floating_.isVisible() || asked == kDesktopAsks) {
            return picture;
        }
        floating_.hide();
    }
}

void Screenshot::tell(const QString& text) {
    dialogs_.message(&floating_, QStringLiteral("提示"), text, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

} // namespace tidelark
