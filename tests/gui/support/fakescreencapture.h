#pragma once

#include "platform/screencapture.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>

namespace tidelark::testing {

// A screen capture that counts its calls, runs a check at each (to see which
// windows were up at that moment) and hands back a plain picture, or a null one
// to play a display server or a desktop that refuses.
class FakeScreenCapture final : public ScreenCapture {
public:
    Source source() const override { return from; }
    QImage capturePrimaryScreen() override {
        ++calls;
        if (onCapture) {
            onCapture();
        }
        if (refuse) {
            return {};
        }
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        if (paint) {
            paint(picture);
        }
        return picture;
    }

    int calls = 0;
    bool refuse = false;
    Source from = Source::Display; // Desktop: asked of the desktop, as in a Wayland session
    QColor colour{30, 120, 200};   // of the plain picture
    QSize size{320, 200};
    std::function<void()> onCapture;
    std::function<void(QImage&)> paint; // draws over the plain picture
};

// Passes each capture on to another one, running a check first.
class WatchedScreenCapture final : public ScreenCapture {
public:
    WatchedScreenCapture(std::unique_ptr<ScreenCapture> real, std::function<void()> onCapture)
        : real_(std::move(real)), onCapture_(std::move(onCapture)) {}
    Source source() const override { return real_->source(); }
    QImage capturePrimaryScreen() override {
        onCapture_();
        return real_->capturePrimaryScreen();
    }

private:
    std::unique_ptr<ScreenCapture> real_;
    std::function<void()> onCapture_;
};

} // namespace tidelark::testing
