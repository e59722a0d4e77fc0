// The screen of a Linux desktop: read from the X server in an X11 session; in a
// Wayland session asked of the desktop through its screenshot portal, since the
// X server beside it (XWayland) sees only its own windows, and GNOME's hands back
// black.

#include "platform/screencapture.h"

#include "platform/displayplatform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <cstdlib>

namespace tidelark {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
constexpr uint kGranted = 0;
// The desktop may ask the teacher before it hands the screen over: the answer is
// waited for that long, and a desktop that never answers is given up on after it.
constexpr int kAnswerLimitMs = 60000;

// One request to the portal, from the call to its Response signal.
class PortalRequest final : public QObject {
    Q_OBJECT
public:
    explicit PortalRequest(QDBusConnection bus) : bus_(std::move(bus)) {}

    // The picture's address, or empty when the desktop refused, could not, or never answered.
    QString run() {
        // The portal names the request after this connection and a token of ours, so the
        // answer is listened for before the question goes out and cannot be missed.
        const QString token = QStringLiteral("tidelark%1").arg(QRandomGenerator::global()->generate());
        QString sender = bus_.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenshotInterface,
                                                           QStringLiteral("Screenshot"));
        // No window of ours to name; the whole screen, taken at once, without a dialog to adjust it.
        call << QString()
             << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
        QDBusPendingCallWatcher sent(bus_.asyncCall(call, kAnswerLimitMs));
        connect(&sent, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* reply) {
            const QDBusPendingReply<QDBusObjectPath> handle = *reply;
            if (handle.isError()) {
                // No portal on this desktop, or none that takes screenshots.
                finish(~0U, {});
            } else if (handle.value().path() != handle_) {
                // A portal older than the named requests answers on a path of its own.
                listen(handle.value().path());
            }
        });
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, [this] {
            // Taken back, so that no dialog of the desktop's stays up for nothing.
            bus_.asyncCall(
                QDBusMessage::createMethodCall(kPortalService, handle_, kRequestInterface, QStringLiteral("Close")));
            finish(~0U, {});
        });
        limit.start(kAnswerLimitMs);
        if (!answered_) {
            // The teacher's clicks on the program wait until the desktop has answered.
            loop_.exec(QEventLoop::ExcludeUserInputEvents);
        }
        unlisten();
        return code_ == kGranted ? uri_ : QString();
    }

private slots:
    void response(uint code, const QVariantMap& results) {
        finish(code, results.value(QStringLiteral("uri")).toString());
    }

private:
    void listen(const QString& handle) {
        unlisten();
        handle_ = handle;
        bus_.connect(kPortalService, handle_, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(response(uint, QVariantMap)));
    }

    void unlisten() {
        if (!handle_.isEmpty()) {
            bus_.disconnect(kPortalService, handle_, kRequestInterface, QStringLiteral("Response"), this,
                            SLOT(response(uint, QVariantMap)));
        }
    }

    void finish(uint code, const QString& uri) {
        if (answered_) {
            return;
        }
        answered_ = true;
        code_ = code;
        uri_ = uri;
        loop_.quit();
    }

    QDBusConnection bus_;
    QEventLoop loop_;
    QString handle_;
    bool answered_ = false;
    uint code_ = ~0U;
    QString uri_;
};

// The desktop's picture of its screen, saved by the desktop in a file it names.
class PortalScreenCapture final : public ScreenCapture {
public:
    Source source() const override { return Source::Desktop; }

    QImage capturePrimaryScreen() override {
        // The bus is reached only when a picture is asked for, never at start-up.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return {};
        }
        PortalRequest request(bus);
        const QUrl uri(request.run());
        if (!uri.isLocalFile()) {
            return {};
        }
        return QImage(uri.toLocalFile());
    }
};

} // namespace

std::unique_ptr<ScreenCapture> makeDesktopScreenCapture() {
    return std::make_unique<PortalScreenCapture>();
}

std::unique_ptr<ScreenCapture> makeScreenCapture() {
    if (isWaylandSession(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"))) {
        return makeDesktopScreenCapture();
    }
    return makeDisplayScreenCapture();
}

} // namespace tidelark

#include "screencapture.moc"
