// Every text of the main panel can be read on every skin: each colour the program
// gives a text stands out by 4.5 : 1 from what is drawn right around its letters.

#include "gui/support/apphost.h"
#include "panel/mainpanel.h"
#include "ui/halolabel.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace tidelark;

namespace {

const QStringList kSkins = {QString(),
                            QStringLiteral("白黑"),
                            QStringLiteral("白绿"),
                            QStringLiteral("橙黄"),
                            QStringLiteral("白蓝"),
                            QStringLiteral("白紫"),
                            QStringLiteral("绿白青")};

// Where the label's letters fall: their shapes drawn alone, as the label lays them out.
QImage letterMask(const QLabel* label) {
    QImage mask(label->size(), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setFont(label->font());
    p.setPen(Qt::white);
    p.drawText(label->contentsRect(), static_cast<int>(label->alignment()), label->text());
    return mask;
}

// The median contrast between the text colour and what is drawn directly around the
// letters: the pixels no letter touches that border on one that does. 0 when no letter shows.
double contrastAroundLetters(const QImage& image, const QImage& mask, const QColor& text) {
    const int w = image.width();
    const int h = image.height();
    const auto inLetter = [&mask](int x, int y) {
        return qAlpha(mask.pixel(x, y)) > 0;
    };
    std::vector<double> around;
    for (int y = 1; y + 1 < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            if (inLetter(x, y)) {
                continue;
            }
            if (inLetter(x - 1, y) || inLetter(x + 1, y) || inLetter(x, y - 1) || inLetter(x, y + 1)) {
                around.push_back(contrastRatio(text, QColor(image.pixel(x, y))));
            }
        }
    }
    if (around.size() < 20) {
        return 0;
    }
    std::nth_element(around.begin(), around.begin() + static_cast<long>(around.size() / 2), around.end());
    return around[around.size() / 2];
}

void setColour(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

} // namespace

class LegibilityTest : public QObject {
    Q_OBJECT

private slots:
    void contrastRatios_data();
    void contrastRatios();
    void outlineOnlyWhereThePictureSwallowsTheText();
    void everyTextReadsOnEverySkin_data();
    void everyTextReadsOnEverySkin();
};

void LegibilityTest::contrastRatios_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(0, 0, 0) << QColor(255, 255, 255) << 21.0;
    QTest::newRow("the same colour") << QColor(0, 255, 0) << QColor(0, 255, 0) << 1.0;
    QTest::newRow("order does not matter") << QColor(255, 255, 255) << QColor(0, 0, 0) << 21.0;
    QTest::newRow("green on black") << QColor(0, 255, 0) << QColor(0, 0, 0) << 15.3;
    QTest::newRow("orange on white") << QColor(255, 128, 0) << QColor(255, 255, 255) << 2.5;
}

void LegibilityTest::contrastRatios() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(std::abs(contrastRatio(a, b) - ratio) < 0.05, qPrintable(QString::number(contrastRatio(a, b))));
}

void LegibilityTest::outlineOnlyWhereThePictureSwallowsTheText() {
    QImage pale(40, 10, QImage::Format_RGB32);
    pale.fill(QColor(215, 240, 232));
    QImage dark(40, 10, QImage::Format_RGB32);
    dark.fill(QColor(20, 30, 60));
    const auto ringStandsOut = [](const QColor& text, const QImage& backdrop) {
        const auto ring = haloColourFor(text, backdrop);
        return ring.has_value() && contrastRatio(text, *ring) >= kLegibleContrast;
    };
    QVERIFY(ringStandsOut(QColor(0, 255, 0), pale));   // green on the pale skin
    QVERIFY(ringStandsOut(QColor(255, 128, 0), pale)); // orange on the pale skin
    QVERIFY(ringStandsOut(QColor(20, 40, 48), dark));  // dark text on a dark picture
    QCOMPARE(haloColourFor(QColor(20, 40, 48), dark), std::optional<QColor>(QColor(255, 255, 255)));
    QCOMPARE(haloColourFor(QColor(255, 255, 255), dark), std::nullopt);
    // One light streak in a dark picture is enough to need the outline for white text.
    dark.setPixelColor(5, 5, QColor(250, 250, 250));
    QVERIFY(ringStandsOut(QColor(255, 255, 255), dark));
}

void LegibilityTest::everyTextReadsOnEverySkin_data() {
    QTest::addColumn<QString>("skin");
    for (const QString& skin : kSkins) {
        QTest::newRow(skin.isEmpty() ? "built-in" : skin.toUtf8().constData()) << skin;
    }
}

void LegibilityTest::everyTextReadsOnEverySkin() {
    QFETCH(QString, skin);
    MainPanel panel;
    panel.setBackgroundSkin(skin);
    const QColor skinText = panel.palette().color(QPalette::WindowText);
    // Each text with the colours it can take: the skin's, and for the headline the
    // fixed ones of the reminders (green next class, orange in class, white or black).
    struct Case {
        QLabel* label;
        QList<QColor> colours;
    };
    const QList<QColor> headline = {QColor(0, 255, 0), QColor(255, 128, 0), QColor(255, 255, 255), QColor(0, 0, 0)};
    const QList<Case> cases = {
        {panel.greetingLabel, {skinText}},  {panel.headlineLabel, headline},    {panel.promptLabel, {skinText}},
        {panel.pageCountLabel, {skinText}}, {panel.countdownLabel, {skinText}}, {panel.skipLabel, {skinText}},
        {panel.newsLabel, {skinText}},
    };
    for (const Case& c : cases) {
        c.label->setText(c.label == panel.skipLabel ? QStringLiteral("跳过") : QStringLiteral("下节上课班级：16班"));
        c.label->show();
        for (const QColor& colour : c.colours) {
            setColour(c.label, colour);
            const QImage shot = panel.grab(c.label->geometry()).toImage();
            const double contrast = contrastAroundLetters(shot, letterMask(c.label), colour);
            if (contrast < kLegibleContrast) {
                testing::saveShot(&panel, QStringLiteral("illegible-") + skin + c.label->objectName());
            }
            QVERIFY2(contrast >= kLegibleContrast, qPrintable(QStringLiteral("%1 in %2 on %3: %4 : 1")
                                                                  .arg(c.label->objectName(), colour.name(), skin)
                                                                  .arg(contrast, 0, 'f', 2)));
        }
    }
    // The weather board covers the panel on its own blue, whatever the skin: its forecast
    // is yellow, its notices red.
    panel.weatherLabel->setText(QStringLiteral("读取失败，当前网络不可用！"));
    panel.weatherLabel->setAlignment(Qt::AlignCenter);
    panel.weatherLabel->setGeometry(panel.rect()); // as it opens
    panel.weatherLabel->show();
    for (const QColor& colour : {QColor(255, 255, 0), QColor(255, 0, 0)}) {
        setColour(panel.weatherLabel, colour);
        const QImage shot = panel.grab(panel.weatherLabel->geometry()).toImage();
        const double contrast = contrastAroundLetters(shot, letterMask(panel.weatherLabel), colour);
        testing::saveShot(&panel, QStringLiteral("weather-board-") + colour.name());
        QVERIFY2(contrast >= kLegibleContrast,
                 qPrintable(QStringLiteral("weather board in %1: %2 : 1").arg(colour.name()).arg(contrast, 0, 'f', 2)));
    }
    panel.weatherLabel->hide();
    setColour(panel.headlineLabel, QColor(0, 255, 0));
    testing::saveShot(&panel, QStringLiteral("legibility-") + (skin.isEmpty() ? QStringLiteral("built-in") : skin));
}

QTEST_MAIN(LegibilityTest)
#include "legibility_test.moc"
