#include "lesson/startclassdialog.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tidelark {

namespace {

QFont interfaceFont(int pixelSize) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixelSize);
    return f;
}

QLabel* label(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(place);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, QRect place, const QString& text = {}) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setGeometry(place);
    e->setAlignment(Qt::AlignCenter);
    // The boxes are only 20 pixels high: a slim frame leaves room for the digits.
    e->setTextMargins(0, 0, 0, 0);
    e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #9aa7b4; border-radius: 2px; padding: 0 2px;"
                                    " background: white; }"
                                    "QLineEdit:focus { border-color: #3d7fd6; }"));
    return e;
}

QPushButton* button(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(place);
    b->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #9aa7b4; border-radius: 3px;"
                       " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfefe, stop:1 #e6ebf0); }"
                       "QPushButton:hover { border-color: #3d7fd6; }"
                       "QPushButton:pressed { background: #dce3ea; }"
                       "QPushButton:focus { border-color: #3d7fd6; }"));
    return b;
}

} // namespace

StartClassDialog::StartClassDialog(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("StartClassDialog"));
    setWindowTitle(QStringLiteral("开始上课"));
    setFixedSize(kWidth, kHeight);
    setFont(interfaceFont(12));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(238, 242, 246));
    setPalette(colours);
    setAutoFillBackground(true);

    lessonTimeCaption = label(this, "标签4", {24, 15, 56, 20}, QStringLiteral("上课时间："));
    // Five characters in 56 pixels: this one caption is set a pixel smaller.
    lessonTimeCaption->setFont(interfaceFont(11));
    lessonTimeEdit = edit(this, "编辑框上课时间", {88, 13, 40, 20});
    startButton = button(this, "按钮开始上课", {144, 12, 102, 24}, QStringLiteral("开始上课"));

    settingsGroup = new QGroupBox(QStringLiteral("设置"), this);
    settingsGroup->setObjectName(QStringLiteral("分组框1"));
    settingsGroup->setGeometry(8, 40, 238, 80);
    // The title sits on the frame's top line, so the group's own rows (from 16 down) lie inside it.
    settingsGroup->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid #b8c2cc; border-radius: 3px; margin-top: 7px; }"
                       "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                       " left: 8px; padding: 0 3px; }"));
    remainCaption = label(settingsGroup, "标签2", {16, 16, 32, 20}, QStringLiteral("还剩"));
    warningEdit = edit(settingsGroup, "编辑框1", {48, 17, 32, 20});
    warningCaption = label(settingsGroup, "标签3", {88, 16, 104, 20}, QStringLiteral("分钟提醒接近下课"));
    warningNote = label(settingsGroup, "标签5", {15, 48, 127, 20}, QStringLiteral("不填就默认为不提醒"));
    QPalette grey = warningNote->palette();
    grey.setColor(QPalette::WindowText, QColor(110, 118, 128));
    warningNote->setPalette(grey);

    pageCaption = label(this, "标签1", {19, 136, 67, 20}, QStringLiteral("PPT页数："));
    pageEdit = edit(this, "编辑框ppt页数", {90, 136, 72, 20}, noRecordText());
    saveButton = button(this, "按钮保存", {169, 135, 77, 24}, QStringLiteral("保存"));

    lessonTimer = new QTimer(this);
    lessonTimer->setObjectName(QStringLiteral("时钟1"));

    for (QLineEdit* e : {lessonTimeEdit, warningEdit, pageEdit}) {
        e->installEventFilter(this);
    }
}

void StartClassDialog::closeEvent(QCloseEvent* event) {
    // Whether the window goes, hides or stays depends on the lesson: the controller decides.
    event->ignore();
    emit closeRequested();
}

void StartClassDialog::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The teacher types the minutes and presses Enter to begin. A page count
        // being typed is not a start, and a running lesson is ended only by its button.
        if (focusWidget() != pageEdit && focusWidget() != saveButton &&
            startButton->text() == QStringLiteral("开始上课")) {
            startButton->click();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

bool StartClassDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pageEdit) {
        // "无记录" is a note, not a value: a click clears it for typing, and an
        // empty box shows it again when the teacher moves on.
        if (event->type() == QEvent::MouseButtonPress && pageEdit->text() == noRecordText()) {
            pageEdit->clear();
        } else if (event->type() == QEvent::FocusOut && pageEdit->text().isEmpty()) {
            pageEdit->setText(noRecordText());
        }
    } else if (watched == lessonTimeEdit || watched == warningEdit) {
        // A click selects the whole number, ready to be typed over.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* box = static_cast<QLineEdit*>(watched);
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tidelark
