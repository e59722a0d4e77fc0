#include "online/updatecheck.h"

#include "online/fetch.h"
#include "online/updatedownloadwindow.h"
#include "panel/mainpanel.h"
#include "program/programstate.h"
#include "text/gbk.h"
#include "text/textops.h"
#include "ui/dialogs.h"
#include "ui/eventwait.h"
#include "ui/qtext.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

namespace tidelark {

namespace {

// The part of the notes page between its two marker lines.
std::string notesSection(const std::string& page) {
    return textBetween(page, gbk("////开始"), gbk("////结束"));
}

// A check that could not run must not read as "you are up to date".
void tellNotesUnreachable(MainPanel& panel, Dialogs& dialogs) {
    panel.waitNoteLabel->hide();
    dialogs.message(&panel, QStringLiteral("提示"), QStringLiteral("无法检查更新：网络不可用或服务器没有应答。"),
                    Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

} // namespace

UpdateCheck::UpdateCheck(const ProgramParts& parts, UpdateCheckInputs inputs) : parts_(parts), in_(std::move(inputs)) {
    connect(parts_.panel.updateAction, &QAction::triggered, this, &UpdateCheck::checkForUpdate);
}

void UpdateCheck::checkForUpdate() {
    MainPanel& panel = parts_.panel;
    ProgramState& state = parts_.state;
    if (in_.notesUrl.empty() || in_.archiveUrl.empty()) {
        // This copy was given no update server (the notes page and the archive go together).
        parts_.dialogs.message(&panel, QStringLiteral("提示"), QStringLiteral("未设置更新服务器。"),
                               Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        return;
    }

    // The fetch blocks: the waiting note is painted first.
    panel.waitNoteLabel->setText(QStringLiteral("请稍后，等待时间依当前网络质量而定"));
    panel.waitNoteLabel->show();
    panel.waitNoteLabel->raise();
    waitProcessingEvents(10);
    panel.setAlwaysOnTop(false);

    const std::string page = fetchPageText(in_.notesUrl, in_.limits);
    if (page.empty()) {
        tellNotesUnreachable(panel, parts_.dialogs);
        restoreAlwaysOnTop();
        return;
    }
    state.updateNotesSection = notesSection(page);
    const std::string newest = textBetween(state.updateNotesSection, gbk("最新版="), gbk("</p>"));
    panel.newestVersionEdit->setText(fromGbk(newest));
    state.captionAtCheck = toGbk(panel.windowTitle()).value_or(std::string());
    panel.captionKeptEdit->setText(fromGbk(state.captionAtCheck));
    const std::string version = textBetween(state.updateNotesSection, gbk("版本="), gbk("</p>"));
    panel.versionTextEdit->setText(fromGbk(version));

    // An empty version text (a page without the section) is found in any caption: "no update".
    if (findText(state.captionAtCheck, version) > 0) {
        panel.waitNoteLabel->hide();
        parts_.dialogs.message(&panel, QStringLiteral("提示"), QStringLiteral("无更新信息！"), Dialogs::Buttons::Ok,
                               Dialogs::Icon::Information);
    } else if (state.captionAtCheck != newest) {
        if (prepareUpdate()) {
            return; // the program is ending
        }
    }
    restoreAlwaysOnTop();
}

void UpdateCheck::restoreAlwaysOnTop() {
    if (parts_.panel.alwaysOnTopAction->isChecked()) {
        parts_.panel.setAlwaysOnTop(true);
    }
}

bool UpdateCheck::prepareUpdate() {
    ProgramState& state = parts_.state;
    waitProcessingEvents(0);
    const std::string page = fetchPageText(in_.notesUrl, in_.limits);
    if (page.empty()) {
        tellNotesUnreachable(parts_.panel, parts_.dialogs);
        return false;
    }
    state.updateNotesSection = notesSection(page);
    state.newestVersionText = textBetween(state.updateNotesSection, gbk("最新版="), gbk("</p>"));
    // The caption begins with the product's name, so its number is 0: any positive version goes on.
    if (textToNumber(state.newestVersionText) - textToNumber(state.captionAtCheck) <= 0) {
        return false;
    }
    std::string notes = textBetween(state.updateNotesSection, gbk("更新说明="), gbk("更新说明结束</p>"));
    notes = replaceAll(notes, "<p>", "");
    state.updateNotesText = replaceAll(notes, "</p>", "");

    parts_.panel.hide();
    UpdateDownloadWindow window(
        UpdateDownloadSetup{in_.downloader, parts_.dialogs, in_.programDirectory, in_.archiveUrl, in_.openFolder},
        state.updateNotesText);
    execWindowInFront(window);
    if (in_.endProgram) {
        in_.endProgram();
    }
    return true;
}

} // namespace tidelark
