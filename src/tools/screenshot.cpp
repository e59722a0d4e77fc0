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
#include <QWidget>

namespace tidelark {

namespace {

constexpr int kJpegQuality = 90;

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
    floating_.hide();
    capture_.capturePrimaryScreen();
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
