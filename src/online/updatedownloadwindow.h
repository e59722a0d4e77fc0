#pragma once

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tidelark {

class Dialogs;
class UpdateDownloader;

// What the download window needs from the program.
struct UpdateDownloadSetup {
    UpdateDownloader& downloader;
    Dialogs& dialogs;
    std::filesystem::path programDirectory; // "Tidelark.zip" goes here
    std::string archiveUrl;
    std::function<void(const QString& folder)> openFolder; // empty: the file manager
};

// The four lines of the progress label: the path, the size, the percent, the speed.
QString progressLabelText(const QString& localPath, std::int64_t total, std::int64_t speed, int percent);

// "Tidelark下载更新程序": the update notes and the resumable download of the new
// version's archive. Opened modally by the update check; the program ends when it closes.
class UpdateDownloadWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 445;
    static constexpr int kHeight = 369;
    static constexpr int kRangeKilobytes = 20;

    // `notes`: the prepared update notes (GBK), "*" marking a line break.
    UpdateDownloadWindow(UpdateDownloadSetup setup, const std::string& notes, QWidget* parent = nullptr);
    ~UpdateDownloadWindow() override;

    QProgressBar* progressBar;   // 进度条1
    QLabel* progressLabel;       // 标签1
    QPlainTextEdit* notesEdit;   // 编辑框1
    QPushButton* downloadButton; // 按钮下载
    QPushButton* finishButton;   // 按钮完成

    // Every way out (close box, Esc, "完成") stops a running download first.
    void done(int result) override;

private:
    void downloadClicked();
    void finishClicked();
    void showProgress(const std::string& path, std::int64_t total, std::int64_t speed, int percent);
    void showFinished(const std::string& message);

    UpdateDownloadSetup setup_;
    bool closing_ = false;
};

} // namespace tidelark
