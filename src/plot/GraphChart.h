#pragma once

#include "plot/PointList.h"

#include <QChartView>
#include <QImage>
#include <QPixmap>
#include <QLineSeries>
#include <QStringList>
#include <optional>
#include <vector>

class QChart;
class QLineSeries;
class QValueAxis;
class QGraphicsSimpleTextItem;
class PointMarkers;
class ValueLegend;
class ChartWalls3D;
class SeriesRibbons3D;
struct Box3D;

// The chart of the main window: two line series, "График2" drawn first and
// "График1" on top, over one bottom and one left axis. Each point's marker is
// drawn in the point's own colour; the line takes the series pen. The title
// and the foot are lists of lines, as the program keeps them.
//
// A press on a point reports which point it was (the series on top first,
// the nearest within a few pixels, the one drawn last among points on one
// spot) and starts no zoom; a press elsewhere lets the chart zoom.
class GraphChart : public QChartView {
    Q_OBJECT
public:
    explicit GraphChart(QWidget *parent = nullptr);
    ~GraphChart() override;

    QChart *chart() const { return m_chart; }
    QLineSeries *series1() const { return m_series1; } // График1
    QLineSeries *series2() const { return m_series2; } // График2
    QValueAxis *axisX() const { return m_axisX; }
    QValueAxis *axisY() const { return m_axisY; }

    // Series refill from a point list: point i of the series is entry i.
    void refill(QLineSeries *series, const PointList &list);
    void clearSeries(QLineSeries *series);
    // Moves point `index` of the series to `value` (a drag step).
    void movePoint(QLineSeries *series, qsizetype index, QPointF value);
    // The colour each point of the series is drawn in.
    const std::vector<qint32> &pointColours(QLineSeries *series) const;

    // Title and foot, as lists of text lines shown as typed.
    QStringList titleLines() const { return m_titleLines; }
    void setTitleLines(const QStringList &lines);
    void addTitleLine(const QString &line);
    QStringList footLines() const { return m_footLines; }
    void setFootLines(const QStringList &lines);
    void addFootLine(const QString &line);
    // The foot as drawn, for tests and pictures.
    QGraphicsSimpleTextItem *footItem() const { return m_foot; }

    // Axis titles, shown as typed.
    QString bottomAxisTitle() const { return m_bottomTitle; }
    void setBottomAxisTitle(const QString &text);
    QString leftAxisTitle() const { return m_leftTitle; }
    void setLeftAxisTitle(const QString &text);

    // The line of a series: its colour (the markers keep their points'
    // colours) and the width of its pen; width 0 draws a one-pixel hairline.
    void setSeriesColor(QLineSeries *series, const QColor &colour);
    QColor seriesColor(QLineSeries *series) const;
    void setLineWidth(QLineSeries *series, qreal width);
    qreal lineWidth(QLineSeries *series) const;

    // The 3D view: the plot area becomes the front of a box with a back wall,
    // a left wall and a floor, and each line gets a ribbon into the depth.
    // The lines, markers and labels stay in the front plane.
    void setView3D(bool on);
    bool view3D() const { return m_view3D; }
    // From the front plane to the back wall; (0, 0) in 2D.
    QPointF depthOffset() const;
    Box3D box3D() const;

    // The back wall picture, drawn over white and tiled from the corner of
    // the plot area (in 3D, of the back wall). A null image removes it.
    void setBackWallPicture(const QImage &picture);
    QImage backWallPicture() const { return m_backWallPicture; }
    const QPixmap &backWallPixmap() const { return m_backWallPixmap; }

    // Point markers and value marks of both series.
    void setMarkersVisible(bool visible);
    bool markersVisible() const { return m_markersVisible; }
    void setMarksVisible(bool visible);
    bool marksVisible() const { return m_marksVisible; }

    struct Hit {
        QLineSeries *series;
        qsizetype index;
    };
    // The point under a position of the viewport, if any.
    std::optional<Hit> pointAt(QPoint viewportPos) const;
    // A viewport position in the axis values of a series.
    QPointF valueAt(QPoint viewportPos, QLineSeries *series) const;
    // Where a point of a series is drawn, in viewport coordinates.
    QPoint viewportPosOf(QLineSeries *series, qsizetype index) const;

    // Scales the axes to hold every point of both series.
    void rescaleAxes();

signals:
    void seriesPointPressed(QLineSeries *series, qsizetype index, Qt::MouseButton button);
    void mouseMoved(QPoint viewportPos);
    void mouseReleased(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct SeriesData {
        QLineSeries *series = nullptr;
        std::vector<qint32> colours;
    };
    SeriesData &data(QLineSeries *series);
    const SeriesData &data(QLineSeries *series) const;
    void layoutFoot();
    void updateMargins();
    void applyPlotAreaBackground();
    void updateTitle();
    void pointsChanged();

    QChart *m_chart;
    QValueAxis *m_axisX;
    QValueAxis *m_axisY;
    QLineSeries *m_series1;
    QLineSeries *m_series2;
    SeriesData m_data1;
    SeriesData m_data2;
    QGraphicsSimpleTextItem *m_foot;
    PointMarkers *m_markers;
    ValueLegend *m_legend;
    ChartWalls3D *m_walls;
    SeriesRibbons3D *m_ribbons;
    QString m_bottomTitle;
    QString m_leftTitle;
    QImage m_backWallPicture;
    QPixmap m_backWallPixmap;
    bool m_view3D = false;
    QStringList m_titleLines;
    QStringList m_footLines;
    bool m_markersVisible = true;
    bool m_marksVisible = false;
    bool m_pressOnPoint = false;
    friend class PointMarkers;
    friend class ValueLegend;
};
