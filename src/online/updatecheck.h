#pragma once

#include "online/fetch.h"
#include "program/programparts.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>

namespace tidelark {

class Dialogs;
class MainPanel;
class UpdateDownloader;
struct ProgramState;

// Where the update comes from and what the check hands on.
struct UpdateCheckInputs {
    UpdateDownloader& downloader;
    std::string notesUrl;   // the page with the "////开始" ... "////结束" section; empty: not set up
    std::string archiveUrl; // the new version's archive; empty: not set up
    std::filesystem::path programDirectory;
    std::function<void(const QString& folder)> openFolder; // empty: the file manager
    std::function<void()> endProgram;                      // the normal end with its clean-up
    FetchLimits limits = kInterfaceFetchLimits;            // the interface waits on both fetches
};

// The main menu's "检测更新": is there a newer version than this one? If not, the
// teacher is told "无更新信息！"; if there is, the panel steps aside, the download
// window opens with the notes, and the program ends when it closes. A copy without
// an update server, or a notes page that cannot be fetched, is said as such.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    UpdateCheck(const ProgramParts& parts, UpdateCheckInputs inputs);

    // The first stage: fetch the notes page and compare its version with the caption.
    void checkForUpdate();
    // The second stage: fetch the page again, prepare the notes, open the download
    // window. True when the window was opened (and the program is ending).
    bool prepareUpdate();

private:
    void restoreAlwaysOnTop();

    ProgramParts parts_;
    UpdateCheckInputs in_;
};

} // namespace tidelark
