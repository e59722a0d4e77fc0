// Classroom screens and projectors run at 150 % and 200 %. Run with QT_SCALE_FACTOR
// set (1.5 and 2, see CMakeLists.txt): every window keeps its controls whole, and
// the program's own pictures (skins, button faces, the title strip, the toast's and
// the floating window's backgrounds, the icon) are drawn at the screen's density.

#include "gui/support/apphost.h"
#include "gui/support/windowchecks.h"

#include "lesson/startclassdialog.h"
#include "panel/mainpanel.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/notificationtoast.h"
#include "schedule/scheduleeditor.h"
#include "settings/settingswindow.h"
#include "tools/textdisplaywindow.h"
#include "ui/artwork.h"

#include <QTest>
#include <QToolButton>

using namespace tidelark;
using namespace tidelark::testing;

class DensityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowWholeAndSharp();
    void paintedBackgroundsHaveDetailAtTheScreensDensity();
    void iconHasPicturesForTheDensity();

private:
    // Controls whole and pictures sharp, for one window.
    void check(QWidget* window, const QStringList& ignoredClipped = {});
    qreal ratio_ = 1;
};

void DensityTest::initTestCase() {
    ratio_ = qApp->devicePixelRatio();
    const qreal asked = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    QVERIFY2(asked > 1, "run with QT_SCALE_FACTOR above 1");
    QCOMPARE(ratio_, asked);
}

void DensityTest::check(QWidget* window, const QStringList& ignoredClipped) {
    const QStringList cut = clippedControls(window, ignoredClipped);
    QVERIFY2(cut.isEmpty(), qPrintable(window->objectName() + QStringLiteral(": ") + cut.join(QStringLiteral(", "))));
    const QStringList blurred = lowResolutionPictures(window, ratio_);
    QVERIFY2(blurred.isEmpty(),
             qPrintable(window->objectName() + QStringLiteral(": ") + blurred.join(QStringLiteral(", "))));
}

void DensityTest::everyWindowWholeAndSharp() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 10, 0, 1)});
    Application& app = host.start(9, 0);
    app.panel().show();
    check(&app.panel());
    // The offscreen screen is smaller than the panel at these densities: its title strip stays reachable.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(area.contains(app.panel().geometry().topLeft()),
             qPrintable(QStringLiteral("panel at %1,%2 on a screen of %3x%4")
                            .arg(app.panel().x())
                            .arg(app.panel().y())
                            .arg(area.width())
                            .arg(area.height())));
    check(&app.editor());
    check(&app.floating());
    app.floating().setLessonLook(true);
    check(&app.floating());

    StartClassDialog dialog;
    check(&dialog);
    for (const bool news : {false, true}) {
        ToastOptions options;
        options.message = QStringLiteral("快去【16班】上课吧");
        options.newsMode = news;
        NotificationToast toast(options);
        // The background picture is drawn a pixel larger than the toast; it holds no text.
        check(&toast, {QStringLiteral("标签1")});
    }
    TextDisplayWindow text(host.dialogs);
    check(&text);

    app.panel().settingsButton->click();
    SettingsWindow* settings = app.settingsWindow();
    QVERIFY(settings != nullptr);
    for (PictureButton* page : settings->pageButtons) {
        QTest::mouseClick(page, Qt::LeftButton);
        // The tab control reaches above the window on purpose, and 图片框4 runs one pixel past the edge.
        check(settings, {QStringLiteral("高级选择夹1"), QStringLiteral("图片框4")});
    }
    saveShot(&app.panel(), QStringLiteral("panel-at-%1").arg(ratio_));
    saveShot(settings, QStringLiteral("settings-at-%1").arg(ratio_));
    settings->close();
}

// What windows paint themselves (the panel's skin, the settings window's page
// buttons and column) shows finer detail than one logical pixel.
void DensityTest::paintedBackgroundsHaveDetailAtTheScreensDensity() {
    if (ratio_ != qRound(ratio_)) {
        QSKIP("repeated pixels are only well defined at whole-number ratios; 150 % is covered by the pictures' sizes");
    }
    const int ratio = qRound(ratio_);
    MainPanel panel;
    const QImage shown = panel.grab().toImage();
    QCOMPARE(shown.size(), panel.size() * ratio);
    // A stretch of the skin with no control on it: the waves' edges.
    const QRect skin(QPoint(0, 240) * ratio, QSize(590, 60) * ratio);
    const double panelDetail = detailAboveLogicalPixels(shown.copy(skin), ratio);
    QVERIFY2(panelDetail > 0.5, qPrintable(QString::number(panelDetail)));

    AppHost host;
    Application& app = host.start(9, 0);
    app.panel().settingsButton->click();
    SettingsWindow* settings = app.settingsWindow();
    QVERIFY(settings != nullptr);
    const QImage window = settings->grab().toImage();
    const QRect column(QPoint(0, 0), QSize(130, 277) * ratio); // the banner and the four page buttons
    const double settingsDetail = detailAboveLogicalPixels(window.copy(column), ratio);
    QVERIFY2(settingsDetail > 0.5, qPrintable(QString::number(settingsDetail)));
    settings->close();
}

void DensityTest::iconHasPicturesForTheDensity() {
    // The tray and the task bar ask for the icon at 16 to 32 logical pixels.
    const QIcon icon = artwork::trayIcon();
    for (const int side : {16, 22, 32}) {
        const QPixmap pm = icon.pixmap(QSize(side, side), ratio_);
        QVERIFY2(pm.width() >= qFloor(side * ratio_),
                 qPrintable(QStringLiteral("%1 at %2: %3").arg(side).arg(ratio_).arg(pm.width())));
    }
}

QTEST_MAIN(DensityTest)
#include "density_test.moc"
