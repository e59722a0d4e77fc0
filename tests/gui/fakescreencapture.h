#pragma once

#include "platform/screencapture.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>

namespace tidelark::testing {

// A screen capture that counts its calls, runs a check at each (to see which
// windows were up at that moment) and hands back a plain picture, or a null one
// to play a display server that refuses.
class FakeScreenCapture final : public ScreenCapture {
public:
    QImage capturePrimaryScreen() override {
        ++calls;
        if (onCapture) {
            onCapture();
        }
        if (refuse) {
            return {};
        }
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 200));
        if (paint) {
            paint(picture);
        }
        return picture;
    }

    int calls = 0;
    bool refuse = false;
    QSize size{320, 200};
    std::function<void()> onCapture;
    std::function<void(QImage&)> paint; // draws over the plain picture
};

// Passes each capture on to another one, running a check first.
class WatchedScreenCapture final : public ScreenCapture {
public:
    WatchedScreenCapture(std::unique_ptr<ScreenCapture> real, std::function<void()> onCapture)
        : real_(std::move(real)), onCapture_(std::move(onCapture)) {}
    QImage capturePrimaryScreen() override {
        onCapture_();
        return real_->capturePrimaryScreen();
    }

private:
    std::unique_ptr<ScreenCapture> real_;
    std::function<void()> onCapture_;
};

} // namespace tidelark::testing
