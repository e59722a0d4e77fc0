#include "reminder/notificationtoast.h"

#include "platform/ringplayer.h"
#include "ui/artwork.h"
#include "ui/eventwait.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <tuple>
#include <utility>

namespace tidelark {

namespace {

constexpr int kRightMargin = 16;
constexpr int kBottomGap = 24;
constexpr int kRiseStep = 6;
constexpr int kSinkStep = 8;
constexpr int kSlidePauseMs = 1;

// The toast that is up now; cleared when it has slid away.
QPointer<NotificationToast>& toastUp() {
    static QPointer<NotificationToast> current;
    return current;
}

// The screen the toast belongs on and its free area.
std::pair<QRect, QRect> toastScreen(const ToastOptions& options) {
    if (!options.screen.isEmpty()) {
        return {options.screen, options.available.isEmpty() ? options.screen : options.available};
    }
    const QScreen* screen = nullptr;
    if (options.trayIconPlace) {
        if (const QRect tray = options.trayIconPlace(); !tray.isEmpty()) {
            screen = QGuiApplication::screenAt(tray.center());
        }
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        const QRect fallback(0, 0, 1024, 768);
        return {fallback, fallback};
    }
    return {screen->geometry(), screen->availableGeometry()};
}

// A small bell in a square of side `size` whose top left corner is `at`.
QPainterPath bellPath(QPointF at, qreal size) {
    const qreal cx = at.x() + size / 2;
    const qreal y = at.y();
    QPainterPath bell;
    bell.moveTo(cx - 0.38 * size, y + 0.74 * size);
    bell.cubicTo(cx - 0.28 * size, y + 0.62 * size, cx - 0.34 * size, y + 0.16 * size, cx, y + 0.15 * size);
    bell.cubicTo(cx + 0.34 * size, y + 0.16 * size, cx + 0.28 * size, y + 0.62 * size, cx + 0.38 * size,
                 y + 0.74 * size);
    bell.lineTo(cx + 0.44 * size, y + 0.80 * size);
    bell.lineTo(cx - 0.44 * size, y + 0.80 * size);
    bell.closeSubpath();
    bell.addEllipse(QPointF(cx, y + 0.09 * size), 0.06 * size, 0.06 * size);
    bell.addEllipse(QPointF(cx, y + 0.89 * size), 0.08 * size, 0.08 * size);
    return bell;
}

// The background of the whole toast: a soft morning-sky gradient, a thin frame,
// a small bell by the corner and a faint large one behind the message.
QPixmap paintBackground(QSize size) {
    QPixmap picture = artwork::canvas(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0.0, QColor(226, 239, 251));
    sky.setColorAt(1.0, QColor(250, 252, 255));
    p.fillRect(QRect(QPoint(0, 0), size), sky);

    // A quiet accent line along the top edge.
    QLinearGradient accent(0, 0, size.width(), 0);
    accent.setColorAt(0.0, QColor(84, 147, 214));
    accent.setColorAt(1.0, QColor(126, 190, 226));
    p.fillRect(QRect(0, 0, size.width(), 4), accent);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(84, 147, 214, 22));
    p.drawPath(bellPath(QPointF(size.width() - 120, size.height() - 116), 110));

    p.setBrush(QColor(84, 147, 214));
    p.drawPath(bellPath(QPointF(12, 12), 20));

    p.setPen(QPen(QColor(176, 200, 226), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, size.width() - 2, size.height() - 2));
    return picture;
}

} // namespace

QPoint toastRestingPlace(const QRect& available) {
    return {available.x() + available.width() - NotificationToast::kWidth - kRightMargin,
            available.y() + available.height() - NotificationToast::kHeight - kBottomGap};
}

NotificationToast::NotificationToast(ToastOptions options, QWidget* parent)
    // The toast places itself: a window manager would place a window mapped below the
    // screen's edge where it sees fit (at the left edge, on some desktops) and decorate it.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      options_(std::move(options)) {
    std::tie(screen_, available_) = toastScreen(options_);
    setObjectName(QStringLiteral("NotificationToast"));
    if (options_.repeatPending != nullptr) {
        *options_.repeatPending = false;
    }
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_ShowWithoutActivating);

    background_ = new QLabel(this);
    background_->setObjectName(QStringLiteral("标签1"));
    background_->setGeometry(0, 0, 296, 184);
    background_->setPixmap(paintBackground(background_->size()));

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("透明标签1"));
    message_->setGeometry(14, 14, 267, 157);
    message_->setTextFormat(Qt::PlainText); // a headline is text, never markup
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(16);
    message_->setFont(font);
    message_->setStyleSheet(QStringLiteral("color: rgb(36, 54, 75);"));
    QString text = options_.message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    message_->setText(text);
    if (options_.newsMode) {
        // Keep the headline clear of the button below it.
        message_->setContentsMargins(0, 20, 0, 62);
    }
    message_->installEventFilter(this);

    linkButton_ = new QPushButton(QStringLiteral("打开网页"), this);
    linkButton_->setObjectName(QStringLiteral("按钮1"));
    linkButton_->setGeometry(107, 112, 80, 32);
    QFont buttonFont(QStringLiteral("Noto Sans CJK SC"));
    buttonFont.setPixelSize(13);
    linkButton_->setFont(buttonFont);
    linkButton_->setCursor(Qt::PointingHandCursor);
    linkButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: rgb(84, 147, 214); border: none; border-radius: 6px; }"
                       "QPushButton:hover { background: rgb(66, 128, 196); }"
                       "QPushButton:pressed { background: rgb(52, 108, 170); }"));
    linkButton_->setVisible(options_.newsMode);
    connect(linkButton_, &QPushButton::clicked, this, [this] {
        if (closing_) {
            return;
        }
        if (options_.openLink) {
            options_.openLink(options_.link);
        } else {
            QDesktopServices::openUrl(QUrl(options_.link));
        }
        displayTimer_->stop();
        leave(ToastClose::LinkOpened);
    });

    // Just below the visible screen, at the right of the free area.
    move(toastRestingPlace(available_).x(), screen_.y() + screen_.height());

    displayTimer_ = new QTimer(this);
    displayTimer_->setObjectName(QStringLiteral("时钟1"));
    displayTimer_->setInterval(options_.displayMs);
    connect(displayTimer_, &QTimer::timeout, this, [this] { leave(ToastClose::TimedOut); });
    displayTimer_->start();
}

NotificationToast::~NotificationToast() {
    if (toastUp() == this) {
        toastUp() = nullptr;
    }
}

bool NotificationToast::isToastUp() {
    return !toastUp().isNull();
}

void NotificationToast::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!risen_) {
        risen_ = true;
        // Rise from the event loop, not from inside show(): the opener is waiting there.
        QTimer::singleShot(0, this, &NotificationToast::slideUp);
    }
}

bool NotificationToast::eventFilter(QObject* watched, QEvent* event) {
    if (watched == message_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && message_->rect().contains(mouse->position().toPoint()) && !closing_) {
            displayTimer_->stop();
            leave(ToastClose::MessageClicked);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotificationToast::slideUp() {
    const QPointer<NotificationToast> self(this);
    const int resting = toastRestingPlace(available_).y();
    while (y() >= resting) {
        move(x(), y() - kRiseStep);
        waitProcessingEvents(kSlidePauseMs);
        // A click or the timer may have sent the toast away meanwhile: it sinks from where it is.
        if (!self || closing_) {
            return;
        }
    }
    move(x(), resting);
}

void NotificationToast::leave(ToastClose how) {
    if (closing_) {
        return;
    }
    closing_ = true;
    displayTimer_->stop();
    const QPointer<NotificationToast> self(this);
    while (y() <= screen_.y() + screen_.height()) {
        move(x(), y() + kSinkStep);
        waitProcessingEvents(kSlidePauseMs);
        if (!self) {
            return;
        }
    }
    if (options_.ring != nullptr) {
        options_.ring->stop();
    }
    hide();
    if (toastUp() == this) {
        toastUp() = nullptr;
    }
    closed_ = true;
    closedBy_ = how;
    emit closed(how);
}

ToastClose NotificationToast::open(ToastOptions options) {
    if (isToastUp()) {
        // Wait for the toast that is up. Whoever opens while we wait runs nested
        // inside this loop and is done before it returns, so the way is then clear.
        QEventLoop wait;
        connect(toastUp().data(), &NotificationToast::closed, &wait, &QEventLoop::quit);
        connect(toastUp().data(), &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
        if (isToastUp()) {
            // The program is quitting and left the loop early.
            return ToastClose::TimedOut;
        }
    }

    // Owned here and destroyed here, after the waiting loop has returned: every
    // handler of the toast runs inside that loop, so none is left on the stack.
    auto toast = std::make_unique<NotificationToast>(std::move(options));
    toastUp() = toast.get();

    // The opener waits here, but the toast is modal to nothing: the panel, its menus
    // and the start of a lesson answer the teacher while it is up.
    QEventLoop wait;
    connect(toast.get(), &NotificationToast::closed, &wait, &QEventLoop::quit);
    toast->show();
    if (!toast->hasClosed()) {
        wait.exec();
    }
    if (!toast->hasClosed() && toast->options_.ring != nullptr) {
        // The program is quitting under the toast: the ring still ends with it.
        toast->options_.ring->stop();
    }
    return toast->closedBy();
}

} // namespace tidelark
