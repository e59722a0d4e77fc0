#include "tools/screenshot.h"

#include "platform/clock.h"
#include "platform/screencapture.h"
#include "tools/screenshotname.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace tidelark {

namespace {

constexpr int kJpegQuality = 90;
constexpr int kSettlePauseMs = 40;
constexpr int kSettleLimitMs = 1000;

// Whether the screen still shows the window's face at its place: most of a grid
// of its pixels match. Under a window manager the hidden window's pixels can
// stay on the screen until the manager has taken its frame away.
bool stillShowing(const QImage& screen, const QRect& place, const QImage& face) {
    if (screen.isNull() || face.isNull() || !screen.rect().contains(QRect(place.topLeft(), face.size()))) {
        return false;
    }
    int samples = 0;
    int same = 0;
    for (int y = 0; y < face.height(); y += 4) {
        for (int x = 0; x < face.width(); x += 4) {
            const QRgb a = screen.pixel(place.x() + x, place.y() + y);
            const QRgb b = face.pixel(x, y);
            ++samples;
            same += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) <= 12 ? 1 : 0;
        }
    }
    return samples > 0 && same * 10 >= samples * 9;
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

QString Screenshot::take() {
    // Nothing runs between hiding the window and the captures: no timer may show it again meanwhile.
    const qreal ratio = floating_.devicePixelRatioF();
    const QRect place(floating_.geometry().topLeft() * ratio, floating_.size() * ratio);
    const QImage face = floating_.isVisible() ? floating_.grab().toImage() : QImage();
    floating_.hide();
    // The first capture gives the screen time to repaint without the window. Where a window
    // manager still shows it, a few more short pauses, at most a second.
    for (int waited = 0; stillShowing(capture_.capturePrimaryScreen(), place, face) && waited < kSettleLimitMs;
         waited += kSettlePauseMs) {
        QThread::msleep(kSettlePauseMs);
    }
    const QImage picture = capture_.capturePrimaryScreen();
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

void Screenshot::tell(const QString& text) {
    dialogs_.message(&floating_, QStringLiteral("提示"), text, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

} // namespace tidelark
