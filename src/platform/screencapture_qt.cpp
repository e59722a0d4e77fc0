#include "platform/screencapture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace tidelark {

namespace {

// X11 and Windows hand Qt the screen's pixels; a Wayland session does not, and
// the grab comes back empty.
class QtScreenCapture final : public ScreenCapture {
public:
    QImage capturePrimaryScreen() override {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return {};
        }
        const QPixmap grab = screen->grabWindow(0);
        if (grab.isNull()) {
            return {};
        }
        return grab.toImage();
    }
};

} // namespace

std::unique_ptr<ScreenCapture> makeDisplayScreenCapture() {
    return std::make_unique<QtScreenCapture>();
}

} // namespace tidelark
