#include "ui/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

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

} // namespace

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
    switch (box.exec()) {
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
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString Dialogs::saveFile(QWidget* parent, const QString& caption, const QString& suggestedName,
                          const QString& filter) {
    if (auto prepared = preparedFile()) {
        return *prepared;
    }
    return QFileDialog::getSaveFileName(parent, caption, suggestedName, filter);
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
    const QColor c = QColorDialog::getColor(initial, parent);
    if (!c.isValid()) {
        return std::nullopt;
    }
    return c;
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
    return QFileDialog::getOpenFileName(parent, caption, folder, qtFileFilter(filter), nullptr,
                                        QFileDialog::HideNameFilterDetails);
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
