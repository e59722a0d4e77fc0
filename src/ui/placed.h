#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace tidelark {

// A control at its designed place under its designed name, the name every test finds it by.
template <typename W> W* placed(W* widget, const char* name, QRect where) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(where);
    return widget;
}

inline QLabel* placedLabel(QWidget* parent, const char* name, QRect where, const QString& text) {
    return placed(new QLabel(text, parent), name, where);
}

inline QPushButton* placedButton(QWidget* parent, const char* name, QRect where, const QString& text) {
    return placed(new QPushButton(text, parent), name, where);
}

} // namespace tidelark
