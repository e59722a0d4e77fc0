#include "ui/dialogs.h"

#include "ui/staysontop.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QWindow>

namespace tidelark {

namespace {

QMessageBox::Icon toQt(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

Dialogs::Answer defaultAnswer(Dialogs::Buttons buttons) {
    switch (buttons) {
    case Dialogs::Buttons::OkCancel:
        return Dialogs::Answer::Cancel;
    case Dialogs::Buttons::YesNo:
        return Dialogs::Answer::No;
    case Dialogs::Buttons::Ok:
        break;
    }
    return Dialogs::Answer::Ok;
}

// A kind of window the teacher can work in: not a menu, a tooltip, the tray's own
// window or the toast, which passes by on its own.
bool isWorkingWindow(const QWidget* w) {
    if (w == nullptr || !w->isWindow()) {
        return false;
    }
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) {
        return false;
    }
    return !w->windowFlags().testFlag(Qt::BypassWindowManagerHint) && !w->inherits("QSystemTrayIconSys") &&
           !w->inherits("QBalloonTip");
}

// Such a window, showing now.
bool isProgramWindow(const QWidget* w) {
    return isWorkingWindow(w) && w->isVisible() && !w->isMinimized();
}

bool staysOnTop(const QWidget* w) {
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Whether `w` is `window` or in its care: a window of its own, or one transient for it.
// Such a window cannot be the one `window` belongs to.
bool belongsTo(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        if (p == window) {
            return true;
        }
    }
    const QWindow* handle = window->windowHandle();
    for (const QWindow* t = w->windowHandle(); handle != nullptr && t != nullptr; t = t->transientParent()) {
        if (t == handle) {
            return true;
        }
    }
    return false;
}

// The windows opened in front, in the order they were last brought up. When one of the
// program's always-on-top windows comes back (the panel shown again, the floating window
// back after a screenshot), the window manager maps it above them all; they are raised
// again, the latest last, so what the teacher was working in stays in front of it. (KWin
// keeps a tool window shown again, the floating window, above every window of its program
// whatever is raised.)
class FrontWindows final : public QObject {
public:
    static FrontWindows& instance() {
        static QPointer<FrontWindows> one;
        if (one.isNull()) {
            one = new FrontWindows(qApp);
            qApp->installEventFilter(one);
        }
        return *one;
    }

    void add(QWidget* window) {
        windows_.removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
        windows_.append(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (isWorkingWindow(w) && staysOnTop(w) && !windows_.contains(w) && !raisePending_) {
                raisePending_ = true;
                // Once the window that came back is mapped: the requests reach the window manager in order.
                QTimer::singleShot(0, this, &FrontWindows::raiseAll);
            }
        }
        return false;
    }

private:
    explicit FrontWindows(QObject* parent) : QObject(parent) {}

    void raiseAll() {
        raisePending_ = false;
        for (const QPointer<QWidget>& w : std::as_const(windows_)) {
            if (isProgramWindow(w)) {
                w->raise();
            }
        }
    }

    QList<QPointer<QWidget>> windows_;
    bool raisePending_ = false;
};

// Wide enough for its title: a window manager cuts a title longer than the window.
void makeRoomForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    constexpr int kTitleBarButtons = 160;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// The file dialog's own widgets, placed in front like every box.
QString execFileDialog(QFileDialog& dialog) {
    if (execInFront(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

// What every window of the program that is not a box gets before it shows.
void prepareInFront(QWidget* window) {
    const FrontPlace place = frontPlaceFor(window->parentWidget(), window);
    // A window on top by design stays so; any other goes on top only over on-top windows of the program.
    if (place.onTop) {
        setStaysOnTop(window, true);
    }
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved)) {
        // A window the program does not place itself opens in the middle of the screen, not
        // wherever the window manager puts a dialog: KWin puts it over the small floating
        // window at the screen's edge.
        const QScreen* screen = place.owner != nullptr ? place.owner->screen() : window->screen();
        const QSize size = window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
        window->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
    if (!window->isVisible()) {
        // Transient for the program as a whole, not for one of its windows: a dialog that belongs
        // to no window is named transient for the program's group, which window managers keep
        // above every window of the program that was up before it. One window would not do:
        // window managers forget it once that window hides (as the panel does when a class is
        // still to come), and KWin then minimises the floating window when it is shown again.
        window->winId();
        window->windowHandle()->setTransientParent(nullptr);
    }
    FrontWindows::instance().add(window);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

} // namespace

FrontPlace frontPlaceFor(QWidget* asking, const QWidget* placing) {
    const auto candidate = [placing](const QWidget* w) {
        return isProgramWindow(w) && (placing == nullptr || !belongsTo(w, placing));
    };
    QWidget* owner = nullptr;
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow(),
                       asking != nullptr ? asking->window() : nullptr}) {
        if (candidate(w)) {
            owner = w;
            break;
        }
    }
    bool anyShown = false;
    bool anyOnTop = false;
    QWidget* firstShown = nullptr;
    QWidget* firstOnTop = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!candidate(w)) {
            continue;
        }
        anyShown = true;
        firstShown = firstShown != nullptr ? firstShown : w;
        if (staysOnTop(w)) {
            anyOnTop = true;
            firstOnTop = firstOnTop != nullptr ? firstOnTop : w;
        }
    }
    if (owner == nullptr) {
        owner = firstOnTop != nullptr ? firstOnTop : firstShown;
    }
    return {owner, !anyShown || anyOnTop};
}

int execInFront(QDialog& dialog) {
    const FrontPlace place = frontPlaceFor(dialog.parentWidget(), &dialog);
    if (place.owner != dialog.parentWidget()) {
        dialog.setParent(place.owner, dialog.windowFlags());
    }
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, place.onTop);
    // Over its owner (Qt centres a dialog on its parent), yet transient for the program as a
    // whole, as every window of the program is.
    dialog.winId();
    dialog.windowHandle()->setTransientParent(nullptr);
    FrontWindows::instance().add(&dialog);
    // Raised and given the focus once it is up, so Enter and Esc answer it.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
    return dialog.exec();
}

void showInFront(QWidget* window) {
    prepareInFront(window);
    window->show();
    window->raise();
    window->activateWindow();
}

int execWindowInFront(QDialog& window) {
    prepareInFront(&window);
    QTimer::singleShot(0, &window, [&window] {
        window.raise();
        window.activateWindow();
    });
    return window.exec();
}

Dialogs::Answer Dialogs::message(QWidget* parent, const QString& title, const QString& text, Buttons buttons,
                                 Icon icon) {
    asked_.append({title, text, buttons, icon});
    if (!answers_.empty()) {
        const Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    if (unattended_) {
        return defaultAnswer(buttons);
    }
    QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, parent);
    // Whatever a text holds (a server's reason, a file name), it is shown, never followed as a link.
    box.setTextFormat(Qt::PlainText);
    makeRoomForTitle(box);
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    switch (execInFront(box)) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return defaultAnswer(buttons);
    }
}

std::optional<QString> Dialogs::preparedFile() {
    if (!files_.empty()) {
        QString f = files_.front();
        files_.pop_front();
        return f;
    }
    if (unattended_) {
        return QString();
    }
    return std::nullopt;
}

QString Dialogs::openFile(QWidget* parent, const QString& caption, const QString& filter) {
    if (auto prepared = preparedFile()) {
        return *prepared;
    }
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return execFileDialog(dialog);
}

QString Dialogs::saveFile(QWidget* parent, const QString& caption, const QString& suggestedName,
                          const QString& filter) {
    if (auto prepared = preparedFile()) {
        return *prepared;
    }
    QFileDialog dialog(parent, caption, suggestedName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return execFileDialog(dialog);
}

std::optional<QColor> Dialogs::chooseColour(QWidget* parent, const QColor& initial) {
    if (!colours_.empty()) {
        auto c = colours_.front();
        colours_.pop_front();
        return c;
    }
    if (unattended_) {
        return std::nullopt;
    }
    QColorDialog dialog(initial, parent);
    if (execInFront(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid()) {
        return std::nullopt;
    }
    return dialog.selectedColor();
}

std::optional<QColor> Dialogs::chooseColour(QWidget* parent, const QColor& initial,
                                            const QList<QColor>& customColours) {
    offeredCustomColours_ = customColours;
    for (int i = 0; i < customColours.size() && i < QColorDialog::customCount(); ++i) {
        QColorDialog::setCustomColor(i, customColours[i]);
    }
    return chooseColour(parent, initial);
}

QString Dialogs::chooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
    filesAsked_.append({caption, folder, filter});
    if (auto prepared = preparedFile()) {
        return *prepared;
    }
    QFileDialog dialog(parent, caption, folder, qtFileFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    return execFileDialog(dialog);
}

QString qtFileFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.replace(QLatin1Char(';'), QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace tidelark
