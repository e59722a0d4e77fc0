/*
 * Builds the fixed-size update dialog and runs the download from its first button on the GUI
 * thread. A click on "开始下载" sets up the shared downloader and blocks in `download`, while the wait
 * hook pumps events, so a second click on the same button, now "停止下载", or closing the dialog
 * reaches `stop`. The downloader's callbacks redraw the bar and the label and show the final
 * message; "完成" opens the program folder and accepts.
 */
#include "online/updatedownloadwindow.h"

#include "online/updatedownloader.h"
#include "text/gbk.h"
#include "text/textops.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

namespace tidelark {

namespace {

QPushButton* button(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(place);
    return b;
}

} // namespace

QString progressLabelText(const QString& localPath, std::int64_t total, std::int64_t speed, int percent) {
    // Example: "/p/Tidelark.zip", 50000, 12, 40 give the path, then "文件尺寸：50000Bit", "下载进度：40%"
    // and "下载速度：12 KB/S", each on its own line.
    return localPath + QStringLiteral("\n文件尺寸：") + QString::number(total) + QStringLiteral("Bit\n下载进度：") +
           QString::number(percent) + QStringLiteral("%\n下载速度：") + QString::number(speed) +
           QStringLiteral(" KB/S");
}

UpdateDownloadWindow::UpdateDownloadWindow(UpdateDownloadSetup setup, const std::string& notes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      setup_(std::move(setup)) {
    setObjectName(QStringLiteral("UpdateDownloadWindow"));
    setWindowTitle(QStringLiteral("Tidelark下载更新程序"));
    setFixedSize(kWidth, kHeight);
    move(50, 50);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("进度条1"));
    progressBar->setGeometry(13, 16, 413, 24);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);

    progressLabel = new QLabel(this);
    progressLabel->setObjectName(QStringLiteral("标签1"));
    progressLabel->setGeometry(13, 56, 413, 72);
    progressLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    progressLabel->setWordWrap(true);

    notesEdit = new QPlainTextEdit(this);
    notesEdit->setObjectName(QStringLiteral("编辑框1"));
    notesEdit->setGeometry(13, 136, 413, 152);
    // Each "*" of the notes starts a new line.
    notesEdit->setPlainText(uiText(replaceAll(notes, "*", "\r\n")));

    downloadButton = button(this, "按钮下载", {260, 304, 80, 32}, QStringLiteral("开始下载"));
    finishButton = button(this, "按钮完成", {348, 304, 80, 32}, QStringLiteral("完成"));
    finishButton->setEnabled(false);
    // Enter in the notes must not click a button.
    downloadButton->setAutoDefault(false);
    finishButton->setAutoDefault(false);

    connect(downloadButton, &QPushButton::clicked, this, &UpdateDownloadWindow::downloadClicked);
    connect(finishButton, &QPushButton::clicked, this, &UpdateDownloadWindow::finishClicked);
}

UpdateDownloadWindow::~UpdateDownloadWindow() {
    // The downloader outlives the window, so the hook that pumps events is cleared when the window
    // goes.
    setup_.downloader.setWaitHook(nullptr);
}

void UpdateDownloadWindow::downloadClicked() {
    UpdateDownloader& downloader = setup_.downloader;
    // This click arrives through the wait hook, inside the earlier click's download call: any text
    // but "开始下载" means that call is still running.
    if (downloadButton->text() != QStringLiteral("开始下载")) {
        downloader.stop();
        downloadButton->setText(QStringLiteral("开始下载"));
        return;
    }
    downloadButton->setText(QStringLiteral("停止下载"));
    // The downloader keeps the first handlers it was given; they only reach a window that still exists.
    QPointer<UpdateDownloadWindow> self(this);
    // After the first click the downloader is already initialised, so init returns false and the
    // setters below still act on it.
    downloader.init(
        [self](const std::string& path, std::int64_t total, std::int64_t speed, int percent) {
            if (self) {
                self->showProgress(path, total, speed, percent);
            }
        },
        [self](const std::string&, int, const std::string& message, int) {
            if (self) {
                self->showFinished(message);
            }
        });
    // The archive is always kept as Tidelark.zip in the program folder, which is what a later
    // click resumes from.
    downloader.setLocalFile((setup_.programDirectory / "Tidelark.zip").string());
    downloader.setUrl(setup_.archiveUrl, std::string());
    downloader.setChunkSize(kRangeKilobytes);
    // While a range is on its way the window stays alive: "停止下载" and the close box reach stop.
    downloader.setWaitHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    // Blocks until the download ends; self is checked afterwards in case the window is gone by
    // then.
    downloader.download();
    if (self) {
        finishButton->setEnabled(true);
    }
}

void UpdateDownloadWindow::finishClicked() {
    const QString folder = QString::fromStdString(setup_.programDirectory.string());
    if (setup_.openFolder) {
        setup_.openFolder(folder);
    } else {
        // Without a handler the folder opens in the desktop's file manager through a file URL.
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
    accept();
}

void UpdateDownloadWindow::done(int result) {
    // Set before stop, and done covers the close box as well as accept, so the finish message the
    // running download sends afterwards is dropped by showFinished.
    closing_ = true;
    setup_.downloader.stop();
    QDialog::done(result);
}

void UpdateDownloadWindow::showProgress(const std::string& path, std::int64_t total, std::int64_t speed, int percent) {
    progressBar->setValue(percent);
    progressLabel->setText(progressLabelText(QString::fromStdString(path), total, speed, percent));
}

void UpdateDownloadWindow::showFinished(const std::string& message) {
    // A download stopped by closing the window ends with the program: no message is left behind.
    if (closing_) {
        return;
    }
    setup_.dialogs.message(this, QStringLiteral("信息："), fromGbk(message));
}

} // namespace tidelark
