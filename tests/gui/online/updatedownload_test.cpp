/*
 * Tests the update download window on its own and the update check run from the panel's menu, each
 * against loopback HTTP servers. WindowHost builds a window outside the program with its own
 * downloader, fake clock and dialogs that only record what they were asked to show. AppHost tests
 * start the whole program and trigger the update action. A click on the download button and the
 * trigger of the action return only once the download or the check has ended, so anything that
 * must happen meanwhile is set up first with whenReady and runs from that inner event loop.
 */
#include "gui/support/apphost.h"

#include "online/newsheadline.h"
#include "online/updatecheck.h"
#include "online/updatedownloader.h"
#include "online/updatedownloadwindow.h"
#include "panel/mainpanel.h"
#include "support/loopbackserver.h"
#include "text/textops.h"
#include "ui/qtext.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <fstream>
#include <iterator>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Builds content whose bytes depend on their position, so a byte-for-byte compare catches a range
// written at the wrong offset or twice. Byte 1 is 13, and byte 97 is (1261 + 1) & 0xFF = 238.
std::string archive(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The mask keeps the value within 0..255 before it is narrowed to char.
        bytes[i] = static_cast<char>((i * 13 + i / 97) & 0xFF);
    }
    return bytes;
}

// The file is wrapped once and captured by value, so every request is answered from the same
// content, each with the part its Range header asks for.
LoopbackServer::Handler serving(const std::string& content) {
    return [file = ServedFile::of(content)](const std::string& request) {
        return LoopbackReply::send(rangeAnswer(file, request));
    };
}

// Serves the first range of the archive, then holds every later request unanswered.
LoopbackServer::Handler firstRangeThenHold(const std::string& content) {
    // Only the first chunk's range is answered; the second request is held open, so the download
    // stays running. After 20480 of 50000 bytes the bar reads 40.
    return [file = ServedFile::of(content)](const std::string& request) {
        return requestHeader(request, "Range") == "bytes=0-20479" ? LoopbackReply::send(rangeAnswer(file, request))
                                                                  : LoopbackReply::hold();
    };
}

// Runs `act` on the interface thread once `ready` holds, polling while a modal loop or a
// download keeps the thread busy.
void whenReady(std::function<bool()> ready, std::function<void()> act) {
    // The timer has no parent and runs in whatever event loop is spinning: a modal box's or the
    // download's own. Every 5 ms it asks `ready`.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready = std::move(ready), act = std::move(act)] {
        if (ready()) {
            // Stopping and scheduling deletion before `act` keeps the timer from firing again
            // while `act` itself starts a nested loop, such as a click that opens a box.
            poll->stop();
            poll->deleteLater();
            act();
        }
    });
    poll->start();
}

// Returns the first visible top-level widget with that object name, or nullptr. Tests use it both
// to wait for the window and to confirm that it has gone.
UpdateDownloadWindow* openDownloadWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("UpdateDownloadWindow") && w->isVisible()) {
            return static_cast<UpdateDownloadWindow*>(w);
        }
    }
    return nullptr;
}

// The window's own picture, and on a real desktop (TIDELARK_SHOTS set, xcb) the screen
// with the window manager's frame around it.
void shoot(QWidget* window, const QString& name) {
    saveShot(window, name);
    const QString dir = qEnvironmentVariable("TIDELARK_SHOTS");
    // The screen grab happens only when a shots folder is named and the platform is xcb; otherwise
    // only the widget's own picture is saved.
    if (!dir.isEmpty() && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // Gives the window manager time to draw its frame before the grab.
        QTest::qWait(600);
        QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name +
                                                             QStringLiteral("-screen.png"));
    }
}

// A notes page as the program's maker writes it.
std::string notesPage(const char* newest, const char* version, const char* notes) {
    // A null `newest` leaves out the newest-version paragraph, the case
    // newestVersionMissingLeavesTheNote relies on.
    std::string section = "<p>";
    if (newest != nullptr) {
        section += std::string("最新版=") + newest + "</p><p>";
    }
    section += std::string("版本=") + version + "</p><p>更新说明=" + notes + "更新说明结束</p>";
    // The page is GBK-encoded as a whole, and its section sits between the "////开始" and "////结束"
    // paragraphs.
    return gbk("<html><body><p>博客文章</p><p>////开始</p>" + section + "<p>////结束</p></body></html>");
}

// One download window against a loopback site, outside the program.
struct WindowHost {
    // The members are built top to bottom. The downloader needs the clock before it, and the
    // window, declared last, is destroyed first, before the downloader and dialogs it was given.
    TempDir dir;
    FakeClock clock;
    Dialogs dialogs;
    UpdateDownloader downloader{clock};
    QStringList openedFolders;
    std::unique_ptr<UpdateDownloadWindow> window;

    explicit WindowHost(const std::string& url, const std::string& notes = gbk("一*二")) {
        // Unattended dialogs record each message instead of showing a box, so a click that would
        // show one still returns.
        dialogs.setUnattended(true);
        window = std::make_unique<UpdateDownloadWindow>(UpdateDownloadSetup{downloader, dialogs, dir.path(), url,
                                                                            [this](const QString& folder) {
                                                                                // Opening the folder is only recorded, so
                                                                                // finishOpensTheFolderAndCloses can compare the
                                                                                // path.
                                                                                openedFolders.append(folder);
                                                                            }},
                                                        notes);
        window->show();
    }
    // Each recorded message becomes "title|text", which keeps the title and the text in one
    // comparable string.
    QStringList messages() const {
        QStringList out;
        for (const Dialogs::Asked& a : dialogs.asked()) {
            out.append(a.title + QLatin1Char('|') + a.text);
        }
        return out;
    }
};

} // namespace

class UpdateDownloadTest : public QObject {
    Q_OBJECT

private slots:
    void windowLayout();
    void progressLabelReadsFourLines();
    void downloadFromTheWindow();
    void stopWhileARangeIsAwaitedThenResume();
    void closeBoxStopsARunningDownload();
    void finishOpensTheFolderAndCloses();
    void withoutARequestObjectNothingIsShown();
    void aServersReasonIsShownAsText();
    void noUpdate_data();
    void noUpdate();
    void checkThatCannotRunSaysSo_data();
    void checkThatCannotRunSaysSo();
    void secondFetchFailingSaysSo();
    void newerVersionOpensTheWindowAndEndsTheProgram();
    void newestVersionMissingLeavesTheNote();
    void alwaysOnTopFollowsTheTick();
    void wholeUpdateFromTheMenu();
};

void UpdateDownloadTest::windowLayout() {
    WindowHost host("http://127.0.0.1:1/a.zip", gbk("修正了提醒*增加了<天气>"));
    UpdateDownloadWindow& w = *host.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tidelark下载更新程序"));
    QCOMPARE(w.size(), QSize(445, 369));
    QCOMPARE(w.isModal(), false); // the check opens it with exec(), which makes it modal
    struct Place {
        const char* name;
        QRect rect;
    };
    // Expected geometries are in pixels relative to the window. QVERIFY2 names the control when it
    // is not found, and the test ends there.
    for (const Place& p :
         {Place{"进度条1", {13, 16, 413, 24}}, Place{"标签1", {13, 56, 413, 72}}, Place{"编辑框1", {13, 136, 413, 152}},
          Place{"按钮下载", {260, 304, 80, 32}}, Place{"按钮完成", {348, 304, 80, 32}}}) {
        auto* control = w.findChild<QWidget*>(QString::fromUtf8(p.name));
        QVERIFY2(control != nullptr, p.name);
        QCOMPARE(control->geometry(), p.rect);
    }
    QCOMPARE(w.progressBar->value(), 0);
    QCOMPARE(w.progressBar->maximum(), 100);
    QCOMPARE(w.progressLabel->text(), QString());
    // The '*' in the notes becomes a line break, while "<天气>" stays literal text.
    QCOMPARE(w.notesEdit->toPlainText(), QStringLiteral("修正了提醒\n增加了<天气>"));
    QCOMPARE(w.downloadButton->text(), QStringLiteral("开始下载"));
    QCOMPARE(w.finishButton->text(), QStringLiteral("完成"));
    QVERIFY(!w.finishButton->isEnabled());
    shoot(&w, QStringLiteral("update-idle"));
}

void UpdateDownloadTest::progressLabelReadsFourLines() {
    // With these arguments the third lands in the speed line and the fourth in the progress line;
    // the size gets the unit "Bit".
    QCOMPARE(progressLabelText(QStringLiteral("/home/t/Tidelark.zip"), 50000, 20, 40),
             QStringLiteral("/home/t/Tidelark.zip\n文件尺寸：50000Bit\n下载进度：40%\n下载速度：20 KB/S"));
}

void UpdateDownloadTest::downloadFromTheWindow() {
    const std::string content = archive(50000);
    LoopbackServer server(serving(content));
    WindowHost host(server.url("/UploadFiles/Tidelark.zip"));
    UpdateDownloadWindow& w = *host.window;

    // Returns only after the download ends: 50000 bytes in 20480-byte chunks take the ranges
    // 0-20479, 20480-40959 and 40960-61439, the last answered with the remaining 9040 bytes.
    QTest::mouseClick(w.downloadButton, Qt::LeftButton);

    QCOMPARE(fileBytes(host.dir / "Tidelark.zip"), content);
    QCOMPARE(host.messages(), QStringList{QStringLiteral("信息：|下载完毕")});
    QCOMPARE(w.progressBar->value(), 100);
    const QStringList lines = w.progressLabel->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QString::fromStdString((host.dir / "Tidelark.zip").string()));
    QCOMPARE(lines[1], QStringLiteral("文件尺寸：50000Bit"));
    QCOMPARE(lines[2], QStringLiteral("下载进度：100%"));
    // The speed depends on timing, so only the line's frame is checked.
    QVERIFY(lines[3].startsWith(QStringLiteral("下载速度：")) && lines[3].endsWith(QStringLiteral(" KB/S")));
    QVERIFY(w.finishButton->isEnabled());
    // A download that ended by itself leaves the caption as it was.
    QCOMPARE(w.downloadButton->text(), QStringLiteral("停止下载"));
    QCOMPARE(host.downloader.chunkSize(), 20480);
    // 204800 is ten times the chunk size.
    QCOMPARE(host.downloader.timeoutMs(), 204800);
    QCOMPARE(host.downloader.localPath(), (host.dir / "Tidelark.zip").string());
    shoot(&w, QStringLiteral("update-finished"));
}

void UpdateDownloadTest::stopWhileARangeIsAwaitedThenResume() {
    const std::string content = archive(50000);
    LoopbackServer server(firstRangeThenHold(content));
    WindowHost host(server.url("/a.zip"));
    UpdateDownloadWindow& w = *host.window;
    QString captionWhileRunning;
    int percentWhileRunning = -1;
    // The second request arriving means the first chunk is on disk and the second is being
    // awaited; the click inside the wait is the stop.
    whenReady([&] { return server.requests().size() == 2; },
              [&] {
                  captionWhileRunning = w.downloadButton->text();
                  percentWhileRunning = w.progressBar->value();
                  shoot(&w, QStringLiteral("update-running"));
                  QTest::mouseClick(w.downloadButton, Qt::LeftButton);
              });

    QTest::mouseClick(w.downloadButton, Qt::LeftButton);

    QCOMPARE(captionWhileRunning, QStringLiteral("停止下载"));
    QCOMPARE(percentWhileRunning, 40);
    QCOMPARE(host.messages(), QStringList{QStringLiteral("信息：|用户中止了下载")});
    QCOMPARE(w.downloadButton->text(), QStringLiteral("开始下载"));
    QVERIFY(w.finishButton->isEnabled());
    // Only the first chunk was saved; the held range left nothing behind.
    QCOMPARE(fileBytes(host.dir / "Tidelark.zip"), content.substr(0, 20480));

    // "开始下载" again goes on from the bytes already there.
    server.setHandler(serving(content));
    QTest::mouseClick(w.downloadButton, Qt::LeftButton);
    // Requests 0 and 1 are from the first run, so request 2 is the resumed run's first: it starts
    // at 20480, the bytes already saved, and the last one asks for 40960-61439.
    QCOMPARE(requestHeader(server.requests().back(), "Range"), std::string("bytes=40960-61439"));
    QCOMPARE(requestHeader(server.requests().at(2), "Range"), std::string("bytes=20480-40959"));
    QCOMPARE(host.messages().last(), QStringLiteral("信息：|下载完毕"));
    QCOMPARE(fileBytes(host.dir / "Tidelark.zip"), content);
}

void UpdateDownloadTest::closeBoxStopsARunningDownload() {
    const std::string content = archive(50000);
    LoopbackServer server(firstRangeThenHold(content));
    WindowHost host(server.url("/a.zip"));
    UpdateDownloadWindow& w = *host.window;
    // Closing during the held second range has to end the running download, or the click below
    // would not return.
    whenReady([&] { return server.requests().size() == 2; }, [&] { w.close(); });

    QTest::mouseClick(w.downloadButton, Qt::LeftButton);

    QVERIFY(!w.isVisible());
    QVERIFY(!host.downloader.downloading());
    QCOMPARE(host.downloader.message(), gbk("用户中止了下载"));
    // Closing still sets the downloader's message, but no box is recorded.
    QVERIFY(host.messages().isEmpty()); // the program ends with the window: no message is left behind
    QCOMPARE(fileBytes(host.dir / "Tidelark.zip"), content.substr(0, 20480));
}

void UpdateDownloadTest::finishOpensTheFolderAndCloses() {
    // 3000 bytes fit in one 20480-byte chunk, so one request finishes the download.
    LoopbackServer server(serving(archive(3000)));
    WindowHost host(server.url("/a.zip"));
    UpdateDownloadWindow& w = *host.window;
    QTest::mouseClick(w.downloadButton, Qt::LeftButton);
    QVERIFY(w.finishButton->isEnabled());

    QTest::mouseClick(w.finishButton, Qt::LeftButton);

    QCOMPARE(host.openedFolders, QStringList{QString::fromStdString(host.dir.path().string())});
    QVERIFY(!w.isVisible());
    // Finish accepts the dialog, the result a caller of exec() would see.
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

void UpdateDownloadTest::withoutARequestObjectNothingIsShown() {
    WindowHost host("http://127.0.0.1:1/a.zip");
    UpdateDownloadWindow& w = *host.window;
    // The next download finds no request object and ends at once with the message "没有初始化".
    host.downloader.failNextRequestObjectForTest();

    QTest::mouseClick(w.downloadButton, Qt::LeftButton);

    // No box is shown in this case, yet the caption has already turned to "停止下载" and finish is
    // enabled.
    QCOMPARE(w.downloadButton->text(), QStringLiteral("停止下载"));
    QVERIFY(host.messages().isEmpty());
    QVERIFY(w.finishButton->isEnabled());
    QCOMPARE(host.downloader.message(), gbk("没有初始化"));

    // "停止下载" turns the caption back; the next "开始下载" tries init again.
    QTest::mouseClick(w.downloadButton, Qt::LeftButton);
    QCOMPARE(w.downloadButton->text(), QStringLiteral("开始下载"));
    QTest::mouseClick(w.downloadButton, Qt::LeftButton);
    QVERIFY(host.downloader.initialised());
}

// The server's reason goes into the box as it came, as text: a link in it is shown,
// never made something to click.
void UpdateDownloadTest::aServersReasonIsShownAsText() {
    // The reason travels in the HTTP status line of a 404 answer with an empty body.
    const std::string reason = "<a href=\"http://127.0.0.1:9/evil\">" + gbk("点此下载新版") + "</a>";
    LoopbackServer server(LoopbackReply::send(httpResponse(404, reason, "")));
    WindowHost host(server.url("/a.zip"));
    host.dialogs.setUnattended(false); // the real box
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    // The box is found as the active modal widget. Qt's internal label, when present, decides how
    // the text is drawn, so its format overrides the box's.
    whenReady([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
              [&] {
                  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                  format = box->textFormat();
                  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                      shown = label->text();
                      format = label->textFormat();
                  }
                  // Accepting the box lets the download's click return.
                  box->accept();
              });

    QTest::mouseClick(host.window->downloadButton, Qt::LeftButton);

    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, QStringLiteral("<a href=\"http://127.0.0.1:9/evil\">点此下载新版</a>"));
    // The recorded message carries the same text the label showed.
    QCOMPARE(host.messages(), QStringList{QStringLiteral("信息：|") + shown});
}

void UpdateDownloadTest::noUpdate_data() {
    QTest::addColumn<QByteArray>("page");
    // Either the newest version equals the running one, or the page has none of the markers at
    // all.
    QTest::newRow("same version") << QByteArray::fromStdString(notesPage("3.1105", "3.1105", "无"));
    QTest::newRow("no markers") << QByteArray::fromStdString(gbk("<html>维护中</html>"));
}

void UpdateDownloadTest::noUpdate() {
    QFETCH(QByteArray, page);
    LoopbackServer server(LoopbackReply::send(httpResponse(200, "OK", page.toStdString())));
    AppHost host;
    host.endpoints.updateNotes = server.url("/blog/notes.html");
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();

    panel.updateAction->trigger();

    // Exactly one hint box, the kept caption unchanged, and no request to end the program.
    QCOMPARE(host.dialogs.asked().size(), 1);
    QCOMPARE(host.dialogs.asked()[0].title, QStringLiteral("提示"));
    QCOMPARE(host.dialogs.asked()[0].text, QStringLiteral("无更新信息！"));
    QVERIFY(!panel.waitNoteLabel->isVisible());
    QCOMPARE(panel.captionKeptEdit->text(), QStringLiteral("Tidelark3.1105"));
    QCOMPARE(host.endRequests, 0);
    QVERIFY(panel.isVisible());
}

// A check that could not run is never "无更新信息！": the teacher is told why.
void UpdateDownloadTest::checkThatCannotRunSaysSo_data() {
    // "closed" points the notes at a port with nothing listening; "hold" points them at a server
    // that never answers.
    QTest::addColumn<QString>("notes");   // "server", "closed", or empty: not set up
    QTest::addColumn<QString>("archive"); // "server" or empty
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("requests");
    const QString unset = QStringLiteral("未设置更新服务器。");
    const QString unreachable = QStringLiteral("无法检查更新：网络不可用或服务器没有应答。");
    QTest::newRow("no update server") << QString() << QString() << unset << 0;
    QTest::newRow("no archive address") << QStringLiteral("server") << QString() << unset << 0;
    QTest::newRow("no network") << QStringLiteral("closed") << QStringLiteral("server") << unreachable << 0;
    // The held request is counted once, while the closed port and an unset address make no request
    // to this server.
    QTest::newRow("server never answers") << QStringLiteral("hold") << QStringLiteral("server") << unreachable << 1;
    // The interface's own limits hold: its body cap is far below a background fetch's.
    QTest::newRow("answer over the interface's cap")
        << QStringLiteral("server") << QStringLiteral("server") << unreachable << 1;
}

void UpdateDownloadTest::checkThatCannotRunSaysSo() {
    QFETCH(QString, notes);
    QFETCH(QString, archive);
    QFETCH(QString, said);
    QFETCH(int, requests);
    // Only the "hold" row gets a server that never answers; every other row serves a notes page
    // whose version equals the running one.
    LoopbackServer server(notes == QStringLiteral("hold")
                              ? LoopbackReply::hold()
                              : LoopbackReply::send(httpResponse(200, "OK", notesPage("3.1105", "3.1105", "无"))));
    AppHost host;
    // The 300 ms limit ends the "hold" row; the 100-byte cap ends the last row, whose page is
    // larger. Both must end in the "unreachable" text, not in "无更新信息！".
    host.interfaceFetchLimits.totalTimeout = std::chrono::milliseconds(300);
    host.interfaceFetchLimits.maxBodyBytes = 100; // the notes page is larger
    // The closed port gives the "no network" row a refused connection.
    const std::string closed = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/notes.html";
    // An empty notes column leaves the update server unset; "closed" uses the refused port, and
    // everything else the loopback server.
    host.endpoints.updateNotes = notes.isEmpty()                     ? std::string()
                                 : notes == QStringLiteral("closed") ? closed
                                                                     : server.url("/notes.html");
    host.endpoints.updateArchive = archive.isEmpty() ? std::string() : server.url("/UploadFiles/Tidelark.zip");
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    // The window is pinned on top with the action ticked, so the check must leave it on top
    // however it ends.
    panel.alwaysOnTopAction->setChecked(true);
    panel.setAlwaysOnTop(true);

    panel.updateAction->trigger();

    QCOMPARE(host.dialogs.asked().size(), 1);
    QCOMPARE(host.dialogs.asked()[0].title, QStringLiteral("提示"));
    QCOMPARE(host.dialogs.asked()[0].text, said);
    QCOMPARE(host.dialogs.asked()[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(server.requests().size(), std::size_t(requests));
    QVERIFY(!panel.waitNoteLabel->isVisible());
    QVERIFY(panel.isAlwaysOnTop());
    QCOMPARE(host.endRequests, 0);
}

void UpdateDownloadTest::secondFetchFailingSaysSo() {
    const std::string page = notesPage("3.1106", "Tidelark3.1106", "无");
    std::atomic<int> asked{0};
    // The first request gets a page with a newer version; the second, made by the next stage, is
    // closed at once.
    LoopbackServer server([&page, &asked](const std::string&) {
        return ++asked == 1 ? LoopbackReply::send(httpResponse(200, "OK", page)) : LoopbackReply::closeAtOnce();
    });
    // Should the second fetch bring the page after all, the window that opens is closed.
    QTimer closer;
    // The closer keeps a window that opens after all from holding the trigger in its modal loop;
    // the asserts then show that none stayed open.
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (UpdateDownloadWindow* w = openDownloadWindow()) {
            w->close();
        }
    });
    closer.start();
    AppHost host;
    host.endpoints.updateNotes = server.url("/notes.html");
    MainPanel& panel = host.start(9, 0).panel();

    panel.updateAction->trigger();

    QCOMPARE(server.requests().size(), std::size_t(2));
    QCOMPARE(host.dialogs.asked().size(), 1);
    QCOMPARE(host.dialogs.asked()[0].text, QStringLiteral("无法检查更新：网络不可用或服务器没有应答。"));
    QVERIFY(!panel.waitNoteLabel->isVisible());
    QVERIFY(openDownloadWindow() == nullptr);
    QCOMPARE(host.endRequests, 0);
}

void UpdateDownloadTest::newerVersionOpensTheWindowAndEndsTheProgram() {
    LoopbackServer server(
        LoopbackReply::send(httpResponse(200, "OK", notesPage("3.1106", "Tidelark3.1106", "第一行*<p>第二行</p>"))));
    AppHost host;
    host.endpoints.updateNotes = server.url("/blog/notes.html");
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    QString notesShown;
    bool panelHidden = false;
    bool modal = false;
    // The window must be closed from inside, since the trigger waits on it; what it shows is read
    // first.
    whenReady([] { return openDownloadWindow() != nullptr; },
              [&] {
                  UpdateDownloadWindow* w = openDownloadWindow();
                  notesShown = w->notesEdit->toPlainText();
                  panelHidden = !panel.isVisible();
                  // A window opened by the check is modal, unlike one built directly in
                  // windowLayout.
                  modal = w->isModal();
                  w->close();
              });

    panel.updateAction->trigger();

    QCOMPARE(notesShown, QStringLiteral("第一行\n第二行"));
    QCOMPARE(fromGbk(app.state().updateNotesText), QStringLiteral("第一行*第二行"));
    QCOMPARE(fromGbk(app.state().newestVersionText), QStringLiteral("3.1106"));
    QCOMPARE(panel.newestVersionEdit->text(), QStringLiteral("3.1106"));
    QCOMPARE(panel.versionTextEdit->text(), QStringLiteral("Tidelark3.1106"));
    QVERIFY(panelHidden);
    QVERIFY(modal);
    // A newer version opens the window and asks the program to end once, with no box shown.
    QCOMPARE(host.endRequests, 1);
    QVERIFY(host.dialogs.asked().isEmpty());
    QCOMPARE(server.requests().size(), std::size_t(2)); // each stage fetches the page
}

void UpdateDownloadTest::newestVersionMissingLeavesTheNote() {
    // A null newest version leaves its paragraph out of the page.
    LoopbackServer server(LoopbackReply::send(httpResponse(200, "OK", notesPage(nullptr, "Tidelark3.1106", "无"))));
    AppHost host;
    host.endpoints.updateNotes = server.url("/notes.html");
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    // The start-up news fetches (the first one starts once the panel is up) empty the
    // shared note label when they end: let them end first.
    QTest::qWait(50);
    QTRY_COMPARE(NewsHeadline::runningWorkers(), 0);
    QCoreApplication::processEvents();

    panel.updateAction->trigger();

    // The missing key reads as text that is no number: the newest version counts as 0.
    QCOMPARE(textToNumber(app.state().newestVersionText), 0.0);
    QVERIFY(panel.newestVersionEdit->text() != panel.captionKeptEdit->text());
    // The check stops at version 0 without hiding the wait note or opening a window.
    QVERIFY(panel.waitNoteLabel->isVisible());
    QCOMPARE(panel.waitNoteLabel->text(), QStringLiteral("请稍后，等待时间依当前网络质量而定"));
    QVERIFY(host.dialogs.asked().isEmpty());
    QCOMPARE(host.endRequests, 0);
    QVERIFY(openDownloadWindow() == nullptr);
    QCOMPARE(server.requests().size(), std::size_t(2)); // stage 2 ran and stopped at version 0
}

void UpdateDownloadTest::alwaysOnTopFollowsTheTick() {
    // Both states start on top; after the check, on-top follows the action's tick, not the state
    // set before.
    for (const bool ticked : {true, false}) {
        LoopbackServer server(LoopbackReply::send(httpResponse(200, "OK", notesPage("3.1105", "3.1105", "无"))));
        AppHost host;
        host.endpoints.updateNotes = server.url("/notes.html");
        Application& app = host.start(9, 0);
        MainPanel& panel = app.panel();
        panel.alwaysOnTopAction->setChecked(ticked);
        panel.setAlwaysOnTop(true);

        panel.updateAction->trigger();

        QCOMPARE(panel.isAlwaysOnTop(), ticked);
    }
}

void UpdateDownloadTest::wholeUpdateFromTheMenu() {
    const std::string content = archive(45000);
    LoopbackServer site(serving(content));
    LoopbackServer blog(
        LoopbackReply::send(httpResponse(200, "OK", notesPage("3.1106", "Tidelark3.1106", "更快的提醒"))));
    AppHost host;
    host.endpoints.updateNotes = blog.url("/notes.html");
    host.endpoints.updateArchive = site.url("/UploadFiles/Tidelark.zip");
    Application& app = host.start(9, 0);
    // Download and finish are pressed inside the check's modal window; the download click returns
    // only when the archive is complete.
    whenReady([] { return openDownloadWindow() != nullptr; },
              [] {
                  UpdateDownloadWindow* w = openDownloadWindow();
                  QTest::mouseClick(w->downloadButton, Qt::LeftButton);
                  QTest::mouseClick(w->finishButton, Qt::LeftButton);
              });

    app.panel().updateAction->trigger();

    QCOMPARE(fileBytes(host.dir / "Tidelark.zip"), content);
    QCOMPARE(host.dialogs.asked().size(), 1);
    QCOMPARE(host.dialogs.asked()[0].title, QStringLiteral("信息："));
    QCOMPARE(host.dialogs.asked()[0].text, QStringLiteral("下载完毕"));
    // Finish hands the folder to the program as a file URL, recorded among opened links.
    QCOMPARE(host.openedLinks,
             QStringList{QUrl::fromLocalFile(QString::fromStdString(host.dir.path().string())).toString()});
    QCOMPARE(host.endRequests, 1);
    // The archive is fetched with HTTP/1.1 requests and the archive address's path.
    QCOMPARE(requestLine(site.requests().at(0)), std::string("GET /UploadFiles/Tidelark.zip HTTP/1.1"));
}

QTEST_MAIN(UpdateDownloadTest)
#include "updatedownload_test.moc"
