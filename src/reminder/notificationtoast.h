#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace tidelark {

class RingPlayer;

// How a toast went away.
enum class ToastClose {
    TimedOut,       // its display time ran out: a class toast comes back after the next scan
    MessageClicked, // the teacher clicked the message
    LinkOpened,     // the teacher opened the news link
};

inline constexpr int kToastDisplayMs = 20000;

// What a toast shows and what it may touch.
struct ToastOptions {
    // The message as the opener composed it ("快去【16班】上课吧", a headline, ...).
    // Line breaks may be "\r\n" or "\n".
    QString message;
    // News mode shows the "打开网页" button for `link`.
    bool newsMode = false;
    QString link;
    // The ring to stop when the toast goes, whoever opened it; may be null.
    RingPlayer* ring = nullptr;
    // The scan's "show the class toast again" flag: any new toast clears it. May be null.
    bool* repeatPending = nullptr;
    // The screen the toast slides on, in desktop coordinates, and the part of it
    // the desktop leaves free (its own panels excluded; empty: the whole screen).
    // An empty screen means the screen the tray icon is on, as the desktop has it.
    QRect screen;
    QRect available;
    // Where the tray icon is on the desktop, asked when the toast opens; empty, or
    // an empty place: the primary screen.
    std::function<QRect()> trayIconPlace;
    // How long the toast stays before it leaves by itself; the rise counts in it.
    int displayMs = kToastDisplayMs;
    // Opens the news link; empty means the default browser.
    std::function<void(const QString& link)> openLink;
};

// The small window that slides up at the bottom right of the screen before and at
// the start of a class, and when a new headline has come in.
class NotificationToast final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 295;
    static constexpr int kHeight = 183;

    explicit NotificationToast(ToastOptions options, QWidget* parent = nullptr);
    ~NotificationToast() override;

    // Shows a toast and returns once it has gone and been destroyed. The caller
    // waits, but the program's other windows keep answering the teacher. Only
    // one toast is up at a time: an opening asked for while another toast is up
    // (the news timer firing under a class toast) first waits for that one to close.
    static ToastClose open(ToastOptions options);

    // True from the opening of a toast until it has slid away.
    static bool isToastUp();

    // True once the toast has slid away; `closedBy()` then tells how.
    bool hasClosed() const { return closed_; }
    ToastClose closedBy() const { return closedBy_; }

signals:
    // The toast has slid below the screen and stopped the ring.
    void closed(ToastClose how);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void slideUp();
    // The common end of every way out: sink below the screen, stop the ring, report.
    void leave(ToastClose how);

    ToastOptions options_;
    QRect screen_;
    QRect available_;
    QLabel* background_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* linkButton_ = nullptr;
    QTimer* displayTimer_ = nullptr;
    bool risen_ = false;
    bool closing_ = false;
    bool closed_ = false;
    ToastClose closedBy_ = ToastClose::TimedOut;
};

// Where the toast rests once risen, in desktop coordinates: 16 px from the right
// edge and 24 px above the bottom edge of the screen's free area, so the
// desktop's own panel (its tray and clock) stays uncovered.
QPoint toastRestingPlace(const QRect& available);

} // namespace tidelark
