#include "ui/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTimer>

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

// A window the teacher can see and work in: not a menu, a tooltip, the tray's
// own window or the toast, which passes by on its own.
bool isProgramWindow(const QWidget* w) {
    if (w == nullptr || !w->isWindow() || !w->isVisible() || w->isMinimized()) {
        return false;
    }
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) {
        return false;
    }
    return !w->windowFlags().testFlag(Qt::BypassWindowManagerHint) && !w->inherits("QSystemTrayIconSys") &&
           !w->inherits("QBalloonTip");
}

bool staysOnTop(const QWidget* w) {
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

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

} // namespace

FrontPlace frontPlaceFor(QWidget* asking) {
    QWidget* owner = nullptr;
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow(),
                       asking != nullptr ? asking->window() : nullptr}) {
        if (isProgramWindow(w)) {
            owner = w;
            break;
        }
    }
    bool anyShown = false;
    bool anyOnTop = false;
    QWidget* firstShown = nullptr;
    QWidget* firstOnTop = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!isProgramWindow(w)) {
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
    const FrontPlace place = frontPlaceFor(dialog.parentWidget());
    if (place.owner != dialog.parentWidget() && place.owner != &dialog) {
        dialog.setParent(place.owner, dialog.windowFlags());
    }
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, place.onTop);
    // Raised and given the focus once it is up, so Enter and Esc answer it.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
    return dialog.exec();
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
