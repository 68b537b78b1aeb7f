// The chart's captions and looks as the controls of both tabs set them: title,
// foot and axis titles, line colour and width, the 3D view, markers and value
// marks, the back wall picture, and the width of the chart field.
#include "TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Every text the chart shows around its plot.
QStringList shownTexts(const GraphChart &chart)
{
    return chart.currentLayout().shownTexts();
}

// The chart as drawn on the screen.
struct Drawn {
    QImage image;
    explicit Drawn(GraphChart &c) : image(c.grab().toImage()) {}
    QColor at(QPointF pos) const { return image.pixelColor(pos.toPoint()); }
};

bool near(const QColor &a, const QColor &b, int tolerance = 14)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Where the grid lines of an axis stand on the front plane.
QList<qreal> gridLines(const GraphChart &chart, bool horizontal)
{
    const ChartLayout &layout = chart.currentLayout();
    QList<qreal> lines;
    for (double v : (horizontal ? layout.xTicks : layout.yTicks).values)
        lines << (horizontal ? layout.map.toPixel(v, 0).x() : layout.map.toPixel(0, v).y());
    return lines;
}

// Positions halfway between neighbouring grid lines of an axis, so that a
// sampled pixel is no grid line.
QList<qreal> betweenGridLines(const GraphChart &chart, bool horizontal)
{
    const QList<qreal> lines = gridLines(chart, horizontal);
    QList<qreal> between;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        between << (lines[i] + lines[i + 1]) / 2;
    return between;
}

// A 16 x 16 tile of four 8 x 8 squares: red, green / blue, yellow.
QImage quarteredTile()
{
    QImage tile(16, 16, QImage::Format_RGB32);
    QPainter p(&tile);
    p.fillRect(0, 0, 8, 8, Qt::red);
    p.fillRect(8, 0, 8, 8, Qt::green);
    p.fillRect(0, 8, 8, 8, Qt::blue);
    p.fillRect(8, 8, 8, 8, Qt::yellow);
    return tile;
}

// Which square of the tile a drawn pixel shows; -1 for anything else.
int squareOf(const QColor &c)
{
    const QColor squares[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i)
        if (near(c, squares[i], 40))
            return i;
    return -1;
}

int squareAt(int tx, int ty)
{
    return (ty % 16 >= 8 ? 2 : 0) + (tx % 16 >= 8 ? 1 : 0);
}

// Checks that the tile repeats from `origin` over `area`, skipping pixels
// within 4 of the given grid lines: the middle of every square shows the
// right colour, and along the first rows and columns every change of square
// falls within a pixel of where the tiles from `origin` put it. Gives the
// number of pixels checked, or -1.
int checkTiling(const Drawn &drawn, QPointF origin, const QRectF &area, const QList<qreal> &gridXs = {},
                const QList<qreal> &gridYs = {})
{
    auto nearGrid = [](qreal v, const QList<qreal> &lines) {
        return std::any_of(lines.begin(), lines.end(), [v](qreal g) { return std::abs(v - g) < 5; });
    };
    const QRectF inside = area.adjusted(3, 3, -3, -3);
    int checked = 0;
    for (int ty = 4; origin.y() + ty < area.bottom() - 3; ty += 8) {
        for (int tx = 4; origin.x() + tx < area.right() - 3; tx += 8) {
            const QPointF at = origin + QPointF(tx, ty);
            if (!inside.contains(at) || nearGrid(at.x(), gridXs) || nearGrid(at.y(), gridYs))
                continue;
            if (squareOf(drawn.at(at)) != squareAt(tx, ty)) {
                qWarning() << "tile offset" << tx << ty << "shows" << drawn.at(at).name();
                return -1;
            }
            ++checked;
        }
    }
    // The edges between squares, which a shift of a pixel or two moves.
    for (int across = 4; across < 40; across += 8) {
        for (bool horizontal : {true, false}) {
            int last = -1;
            for (int k = 3; k < 40; ++k) {
                const QPointF at = origin + (horizontal ? QPointF(k, across) : QPointF(across, k));
                if (!inside.contains(at) || nearGrid(at.x(), gridXs) || nearGrid(at.y(), gridYs)) {
                    last = -1;
                    continue;
                }
                const int square = squareOf(drawn.at(at));
                if (last >= 0 && square >= 0 && square != last && k % 8 > 1 && k % 8 < 7) {
                    qWarning() << "a square ends" << k << "from the origin" << (horizontal ? "across" : "down");
                    return -1;
                }
                last = square;
                ++checked;
            }
        }
    }
    return checked;
}

} // namespace

class TestCaptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().width(), 1920);
    }

    // ---- title, foot and axis titles ------------------------------------------

    void captionControlSetsItsCaption_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        const QString markup = QStringLiteral("<b>x</b> & y &lt; 2");
        for (const QString &text : {QStringLiteral("Синусоида"), markup, QString()}) {
            const QByteArray suffix = text.isEmpty() ? " emptied" : text == markup ? " with markup" : "";
            QTest::newRow("НазвГраф1" + suffix) << "НазвГраф1" << text;
            QTest::newRow("EditНазГрафФор" + suffix) << "EditНазГрафФор" << text;
            QTest::newRow("ОсьХ" + suffix) << "ОсьХ" << text;
            QTest::newRow("ОсьY" + suffix) << "ОсьY" << text;
            QTest::newRow("ПояснениеГраф1" + suffix) << "ПояснениеГраф1" << text;
            QTest::newRow("ПояснКГрафФор" + suffix) << "ПояснКГрафФор" << text;
        }
        QTest::newRow("ПояснениеГраф1 two lines") << "ПояснениеГраф1" << "Первая строка\nвторая строка";
        QTest::newRow("ПояснКГрафФор two lines") << "ПояснКГрафФор" << "Первая строка\nвторая строка";
    }

    void captionControlSetsItsCaption()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        GraphChart &chart = *w.Chart1;

        // Until the first change the chart keeps its own start texts.
        QCOMPARE(chart.titleLines(), QStringList{"График...."});
        QCOMPARE(chart.footLines(), QStringList{"Пояснения под графиком...."});
        QCOMPARE(chart.bottomAxisTitle(), QStringLiteral("Ось X")); // a Latin X
        QCOMPARE(chart.leftAxisTitle(), QStringLiteral("Ось Y"));
        QCOMPARE(w.freeForm().НазвГраф1->text(), QStringLiteral("Название графика:"));
        QCOMPARE(w.freeForm().ПояснениеГраф1->text(), QStringLiteral("Пояснения под графиком:"));
        QCOMPARE(w.freeForm().ОсьХ->text(), QStringLiteral("Ось Х")); // a Cyrillic Х

        const QStringList startTitle = chart.titleLines(), startFoot = chart.footLines();
        const QString startBottom = chart.bottomAxisTitle(), startLeft = chart.leftAxisTitle();
        if (auto *edit = w.findChild<ChangeEdit *>(control))
            edit->setEditText(text);
        else
            w.findChild<Memo *>(control)->setMemoText(text);
        QCoreApplication::processEvents();

        const bool title = control == "НазвГраф1" || control == "EditНазГрафФор";
        const bool foot = control.startsWith("Поясн");
        QCOMPARE(chart.titleLines(), title ? QStringList{text} : startTitle);
        QCOMPARE(chart.footLines(), foot ? QStringList{text} : startFoot);
        QCOMPARE(chart.bottomAxisTitle(), control == "ОсьХ" ? text : startBottom);
        QCOMPARE(chart.leftAxisTitle(), control == "ОсьY" ? text : startLeft);
        QVERIFY(f.prompts().errors.isEmpty());

        // Shown as typed: markup in a caption is text, not formatting.
        if (foot)
            QCOMPARE(chart.currentLayout().footLines.join(u'\n'), text);
        else if (!text.isEmpty())
            QVERIFY2(shownTexts(chart).contains(text), qPrintable(shownTexts(chart).join(" | ")));
    }

    void lastChangedCaptionWins()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.freeForm().НазвГраф1->setEditText("первый");
        w.formula().EditНазГрафФор->setEditText("формула");
        QCOMPARE(w.Chart1->titleLines(), QStringList{"формула"});
        w.freeForm().НазвГраф1->setEditText("снова первый");
        QCOMPARE(w.Chart1->titleLines(), QStringList{"снова первый"});

        w.formula().ПояснКГрафФор->setMemoText("под формулой");
        w.freeForm().ПояснениеГраф1->setMemoText("под первым");
        QCOMPARE(w.Chart1->footLines(), QStringList{"под первым"});
        // The captions live on the chart only: no point list was touched.
        QVERIFY(w.document().points(GraphKind::Free1).isEmpty());
        QVERIFY(w.document().points(GraphKind::Free2).isEmpty());
    }

    // ---- colour and line width ------------------------------------------------

    void colourListAndTrackBarsSetTheLines()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        addPoint(w, 1, 1, 1);
        addPoint(w, 1, 2, 3);
        addPoint(w, 2, 1, 2);
        const qint32 crimson = qint32(0xFFDC143C);
        const QColor colour2 = w.Chart1->graph2()->color();

        w.freeForm().ColorComboBox1->setColor(0xFF0000FF);
        QCOMPARE(w.Chart1->graph1()->color(), QColor(Qt::blue));
        QCOMPARE(w.Chart1->graph2()->color(), colour2);
        // The points keep the colour they were given, in the list and on the chart.
        for (const TPointG &p : w.document().points(GraphKind::Free1))
            QCOMPARE(p.Cvet, crimson);
        QCOMPARE(w.Chart1->pointColours(w.Chart1->graph1()), (std::vector<qint32>{crimson, crimson}));

        w.freeForm().TrackBar1->setValue(4);
        QCOMPARE(w.Chart1->graph1()->lineWidth(), 4.0);
        QCOMPARE(w.Chart1->graph2()->lineWidth(), 4.0);
        w.formula().TrackBar2->setValue(7);
        QCOMPARE(w.Chart1->graph1()->lineWidth(), 7.0);
        QCOMPARE(w.Chart1->graph2()->lineWidth(), 4.0);
        // Width and colour are kept apart.
        QCOMPARE(w.Chart1->graph1()->color(), QColor(Qt::blue));
        w.freeForm().ColorComboBox1->setColor(0xFF008000);
        QCOMPARE(w.Chart1->graph1()->lineWidth(), 7.0);

        // Width 0 still draws a line: a hairline.
        w.freeForm().TrackBar1->setValue(0);
        QCOMPARE(w.Chart1->graph1()->lineWidth(), 0.0);
        QCOMPARE(w.Chart1->graph2()->lineWidth(), 0.0);
        QCOMPARE(w.Chart1->graph1()->pen().style(), Qt::SolidLine);
        QCOMPARE(w.Chart1->graph2()->pen().style(), Qt::SolidLine);
    }

    // ---- 3D view ------------------------------------------------------------------

    void eachSwitchSetsTheViewToItsOwnState_data()
    {
        QTest::addColumn<QString>("flips"); // A: Switch2D_3D, B: Switch2, in order
        QTest::addColumn<bool>("view3D");
        QTest::newRow("free-form on") << "A" << true;
        QTest::newRow("formula on") << "B" << true;
        QTest::newRow("free-form on and off") << "AA" << false;
        QTest::newRow("free-form on, formula on and off") << "ABB" << false;
        QTest::newRow("formula on, free-form on") << "BA" << true;
        QTest::newRow("both on, free-form off") << "ABA" << false;
    }

    void eachSwitchSetsTheViewToItsOwnState()
    {
        QFETCH(QString, flips);
        QFETCH(bool, view3D);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        QVERIFY(!w.Chart1->view3D());
        for (QChar c : flips)
            (c == 'A' ? w.freeForm().Switch2D_3D : w.formula().Switch2)->click();
        QCOMPARE(w.Chart1->view3D(), view3D);
        // The switches do not follow each other.
        QCOMPARE(w.freeForm().Switch2D_3D->isChecked(), flips.count('A') % 2 == 1);
        QCOMPARE(w.formula().Switch2->isChecked(), flips.count('B') % 2 == 1);
    }

    void view3DDrawsTheBoxAndRibbons()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        GraphChart &chart = *w.Chart1;
        w.freeForm().ColorComboBox1->setColor(0xFF0000FF);
        addPoint(w, 1, 0, 50);
        addPoint(w, 1, 100, 50);
        w.freeForm().Switch2D_3D->click();
        QVERIFY(chart.depthOffset().x() > 10);

        const Box3D box = chart.box3D();
        QCOMPARE(box.front, chart.currentLayout().plot);
        QVERIFY(box.depth.y() < -10); // back and up
        const Drawn drawn(chart);

        // Behind the flat line, halfway back, its ribbon's lit upper face.
        const QPointF mid = (QPointF(chart.pointPos(w.Chart1->graph1(), 0)) + chart.pointPos(w.Chart1->graph1(), 1)) / 2;
        const QColor ribbon = drawn.at(mid + box.depth / 2);
        QVERIFY2(near(ribbon, QColor(128, 128, 255), 20), qPrintable(ribbon.name()));

        // The floor, between the front edge and the back wall, in grey.
        int greys = 0;
        for (qreal x : betweenGridLines(chart, true)) {
            const QColor floor = drawn.at(QPointF(x + box.depth.x() / 2, box.front.bottom() + box.depth.y() / 2));
            QVERIFY2(floor.red() < 235 && std::abs(floor.red() - floor.blue()) < 30, qPrintable(floor.name()));
            ++greys;
        }
        QVERIFY(greys >= 2);

        // Back in 2D the box is gone, the plot area is white there again and
        // the ribbon is gone.
        w.freeForm().Switch2D_3D->click();
        QCOMPARE(chart.depthOffset(), QPointF());
        QCOMPARE(chart.box3D().depth, QPointF());
        QVERIFY(chart.currentLayout().plot.height() > box.front.height());
        const QPointF flatMid = (QPointF(chart.pointPos(w.Chart1->graph1(), 0)) + chart.pointPos(w.Chart1->graph1(), 1)) / 2;
        const Drawn flat(chart);
        const QPointF behind = flatMid + QPointF(6, -6);
        QVERIFY2(!near(flat.at(behind), QColor(128, 128, 255), 40), qPrintable(flat.at(behind).name()));
    }

    void pointsDragIn3D()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        addPoint(w, 1, 10, 10);
        addPoint(w, 1, 20, 30);
        addPoint(w, 1, 30, 20);
        w.formula().Switch2->click();
        QVERIFY(w.Chart1->depthOffset().x() > 10);

        QWidget *viewport = w.Chart1;
        const QPoint from = w.Chart1->pointPos(w.Chart1->graph1(), 1);
        const QPoint to = from + QPoint(15, 35);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QCOMPARE(w.document().selection().index, 1);
        QVERIFY(w.document().selection().dragging);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        const QPointF expected = w.Chart1->valueAt(to);
        QCOMPARE(w.document().points(GraphKind::Free1).at(1).Koordin_X, expected.x());
        QCOMPARE(w.document().points(GraphKind::Free1).at(1).Koordin_Y, expected.y());
        QVERIFY(expected.y() < 30);
    }

    // ---- markers and value marks ----------------------------------------------------

    void checkBoxesShowMarkersAndMarks_data()
    {
        QTest::addColumn<QString>("clicks"); // A: ВклВыклТочкиПроизв, B: ВклВыклТочкиФормулы
        QTest::addColumn<bool>("shown");
        QTest::newRow("free-form checked") << "A" << true;
        QTest::newRow("free-form unchecked") << "AA" << false;
        QTest::newRow("formula checked") << "B" << true;
        QTest::newRow("formula unchecked") << "BB" << false;
        QTest::newRow("both checked, free-form unchecked") << "ABA" << false;
        QTest::newRow("free-form unchecked, formula checked") << "AAB" << true;
    }

    void checkBoxesShowMarkersAndMarks()
    {
        QFETCH(QString, clicks);
        QFETCH(bool, shown);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        addPoint(w, 1, 10, 10);
        addPoint(w, 1, 30, 40);
        addPoint(w, 2, 20, 25);
        addPoint(w, 2, 40, 5);
        w.freeForm().ColorComboBox1->setColor(0xFF0000FF); // blue lines under crimson markers
        // At start the markers show and the marks do not.
        QVERIFY(w.Chart1->markersVisible());
        QVERIFY(!w.Chart1->marksVisible());

        for (QChar c : clicks)
            (c == 'A' ? w.freeForm().ВклВыклТочкиПроизв : w.formula().ВклВыклТочкиФормулы)->click();
        QCOMPARE(w.Chart1->markersVisible(), shown);
        QCOMPARE(w.Chart1->marksVisible(), shown);
        QCOMPARE(w.freeForm().ВклВыклТочкиПроизв->isChecked(), clicks.count('A') % 2 == 1);
        QCOMPARE(w.formula().ВклВыклТочкиФормулы->isChecked(), clicks.count('B') % 2 == 1);

        // What is drawn on the points of both graphs: the crimson marker or not.
        QCoreApplication::processEvents();
        const Drawn drawn(*w.Chart1);
        for (ChartGraph *graph : {w.Chart1->graph1(), w.Chart1->graph2()}) {
            for (int i = 0; i < 2; ++i) {
                const QColor seen = drawn.at(w.Chart1->pointPos(graph, i));
                const bool crimson = seen.red() > seen.green() + 60 && seen.red() > seen.blue() + 40;
                QVERIFY2(crimson == shown, qPrintable(seen.name()));
            }
        }
    }

    // ---- back wall picture ------------------------------------------------------------

    void bothButtonsAskForABmpFromHome_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Button7") << "Button7";
        QTest::newRow("Button1") << "Button1";
    }

    void bothButtonsAskForABmpFromHome()
    {
        QFETCH(QString, button);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.findChild<QPushButton *>(button)->click();
        QCOMPARE(f.prompts().openDialogs.size(), 1);
        const Prompts::FileDialog dialog = f.prompts().openDialogs.first();
        QCOMPARE(dialog.filter, QStringLiteral("BMP файлы (*.bmp)"));
        QCOMPARE(dialog.directory, QDir::homePath());
        // Cancelled: nothing changes.
        QVERIFY(w.Chart1->backWallPicture().isNull());
        QVERIFY(f.prompts().errors.isEmpty());
    }

    void pictureTilesFromThePlotAreaCorner()
    {
        WindowFixture f;
        TForm_Glavn &w = f.window();
        showChart(f);
        GraphChart &chart = *w.Chart1;
        const QString file = f.appDir() + "/tile.bmp";
        QVERIFY(quarteredTile().save(file, "BMP"));
        f.prompts().openAnswers << file;
        w.freeForm().Button7->click();
        QVERIFY(f.prompts().errors.isEmpty());
        QCOMPARE(chart.backWallPicture(), quarteredTile().convertToFormat(chart.backWallPicture().format()));
        const QRectF plot = chart.currentLayout().plot;
        QVERIFY(checkTiling(Drawn(chart), plot.topLeft(), plot, gridLines(chart, true), gridLines(chart, false)) > 100);

        // The plot area moves when the left axis loses its title; the tiles follow.
        w.freeForm().ОсьY->setEditText(QString());
        const QRectF moved = chart.currentLayout().plot;
        QVERIFY(moved.left() < plot.left() - 5);
        QVERIFY(checkTiling(Drawn(chart), moved.topLeft(), moved, gridLines(chart, true), gridLines(chart, false))
                > 100);

        // In 3D the picture is on the back wall, tiled from its corner.
        w.freeForm().Switch2D_3D->click();
        QVERIFY(chart.depthOffset().x() > 10);
        const Box3D box = chart.box3D();
        const QRectF back = box.back();
        QList<qreal> gridXs, gridYs;
        for (qreal x : gridLines(chart, true))
            gridXs << x + box.depth.x();
        for (qreal y : gridLines(chart, false))
            gridYs << y + box.depth.y();
        QVERIFY(checkTiling(Drawn(chart), back.topLeft(), back, gridXs, gridYs) > 50);
    }

    void fileThatIsNotAPictureChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty with `missing`: no file at all
        QTest::addColumn<bool>("missing");
        QByteArray bmp;
        {
            QBuffer buffer(&bmp);
            buffer.open(QIODevice::WriteOnly);
            quarteredTile().save(&buffer, "BMP");
        }
        QTest::newRow("text") << QByteArray("это не картинка\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("bmp cut short") << bmp.left(40) << false;
        QTest::newRow("no such file") << QByteArray() << true;
    }

    void fileThatIsNotAPictureChangesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, missing);
        WindowFixture f;
        TForm_Glavn &w = f.window();
        const QString good = f.appDir() + "/good.bmp";
        QVERIFY(quarteredTile().save(good, "BMP"));
        f.prompts().openAnswers << good;
        w.freeForm().Button7->click();
        const QImage before = w.Chart1->backWallPicture();
        QVERIFY(!before.isNull());

        const QString bad = f.appDir() + "/bad.bmp";
        if (!missing) {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        f.prompts().openAnswers << bad;
        w.formula().Button1->click();
        QCOMPARE(f.prompts().errors.size(), 1);
        QVERIFY2(f.prompts().errors.first().contains(QDir::toNativeSeparators(bad)),
                 qPrintable(f.prompts().errors.first()));
        QCOMPARE(w.Chart1->backWallPicture(), before);
    }

    // ---- width of the chart field ----------------------------------------------------

    void fieldButtonsSetWidthsFromTheWindow()
    {
        // A maximised window on a screen 1920 wide: the figures of the
        // screen's width.
        WindowFixture f;
        TForm_Glavn &w = f.window();
        w.showOnScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Закладки->show();
        w.Chart1->show();
        QCoreApplication::processEvents();
        QCOMPARE(w.centralWidget()->width(), 1920);

        w.SpeedButton2->click(); // "Сузить поле графика"
        QCOMPARE(w.Закладки->maximumWidth(), 561);
        QCOMPARE(w.Chart1->maximumWidth(), 1359);
        w.SpeedButton5->click(); // "Расширить поле графика"
        QCOMPARE(w.Закладки->maximumWidth(), 10);
        QCOMPARE(w.Chart1->maximumWidth(), 1880);
        w.SpeedButton15->click(); // "Шире график"
        QCOMPARE(w.Chart1->maximumWidth(), 1885);
        w.SpeedButton15->click();
        QCOMPARE(w.Chart1->maximumWidth(), 1890);
        w.SpeedButton2->click();
        QCOMPARE(w.Chart1->maximumWidth(), 1359);

        // The tabs at the left edge, the chart at the right edge beside them.
        QTRY_COMPARE(w.Chart1->mapTo(w.centralWidget(), QPoint(w.Chart1->width() - 1, 0)).x(), 1919);
        QCOMPARE(w.Chart1->width(), 1359);
        QCOMPARE(w.Закладки->geometry().left(), 0);
        QCOMPARE(w.Закладки->width(), 561);
        QVERIFY(f.prompts().errors.isEmpty());
    }
};

int main(int argc, char **argv)
{
    // The field-width buttons measure the screen: give the offscreen platform
    // one 1920 wide before the application starts.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(R"({"windowFrameMargins": false, "screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestCaptions test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_captions.moc"
