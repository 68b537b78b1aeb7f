#include "app/Form_Glavn.h"

#include "app/panels/FormulaPanel.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/SavedGraphsPanel.h"

#include "app/BusyCursor.h"
#include "app/QtPrompts.h"
#include "app/TunePlayer.h"
#include "app/Unit_o_prilojenii.h"
#include "app/Unit_versii.h"
#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "app/controls/Switch.h"
#include "app/jobs/JobStatus.h"
#include "common/AppFiles.h"
#include "common/Prompts.h"
#include "storage/GraphTypes.h"
#include "export/LibreOfficeWriter.h"
#include "plot/GraphChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <utility>

static void initResources()
{
    Q_INIT_RESOURCE(grafiki);
}

TForm_Glavn::TForm_Glavn(QWidget *parent, const QString &appDir)
    : QMainWindow(parent), m_document(std::make_unique<GraphDocument>()), m_prompts(std::make_unique<QtPrompts>(this))
{
    initResources();
    m_jobs = new JobRunner(this);
    setObjectName(QStringLiteral("Form_Glavn"));
    setWindowTitle(QStringLiteral("Построение графиков"));
    resize(1145, 900);
    // Small enough for a 1280 x 720 screen; the panel scrolls below this.
    setMinimumSize(960, 540);
    QFile style(QStringLiteral(":/grafiki/blue.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));

    buildControls();
    centralWidget()->setCursor(Qt::PointingHandCursor);
    FormCreate();
    if (!appDir.isEmpty())
        AppDir = appDir;

    // The two information windows are made when first opened: most runs
    // never open them, and their pictures cost start-up time.

    m_wordFactory = libreOfficeFactory();
    connectHandlers();
    // While a database job runs, what would use the connection is off: the
    // rest of the window (the chart, the edits, undo) goes on working.
    JobStatus1->disableDuring(JobKind::Database,
        { Соединить, СохрКопиюБазы, MenuItem_save_1_v_bd, MenuItem_save_2_v_bd, MenuItem_save_formula_v_bd,
            СохрВWordПроизв, СохрВWordФормула, m_saved->ComboBoxГр1, m_saved->ComboBoxГр2,
            m_saved->ComboBoxГрафФормул, m_saved->SpeedButton7, m_saved->SpeedButton13, m_saved->SpeedButton14 });
    connect(m_jobs, &JobRunner::jobProgressed, this, &TForm_Glavn::showBackupProgress);
    qApp->installEventFilter(this);
    // The desktop's logout asks too, and can be called off.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!hasUnsavedChanges() || !manager.allowsInteraction())
            return;
        const bool leave = mayEnd();
        manager.release();
        if (!leave)
            manager.cancel();
    });
    // A logout called off after the user agreed to leave: later changes are asked about again.
    connect(&m_document->undoStack(), &QUndoStack::indexChanged, this, [this] { m_leaveAgreed = false; });
    Timer1->start();
}

TForm_Glavn::~TForm_Glavn()
{
    // From here on no control may run a handler: the window's members go
    // before its controls, and a control losing the focus as it is destroyed
    // would still report a change (an edit, its editingFinished).
    qApp->removeEventFilter(this);
    // A job still running is cancelled and waited for before the connection
    // and the document it may use go.
    m_jobs->shutdown();
    for (QObject *child : findChildren<QObject *>())
        child->blockSignals(true);
    // Nor may the history, which reports its clearing as it goes.
    m_document->undoStack().disconnect(this);
    // The office the reports started goes with the program, unless the user
    // still has a report open in it; also the office of a report stopped
    // just now, whose job had no time to hand it back.
    if (m_reportRunning)
        m_word = *std::exchange(m_reportRunning, {});
    if (m_word.WordApp)
        closeUnusedLibreOffice(*m_word.WordApp);
}

void TForm_Glavn::showOnScreen()
{
    if (const QScreen *s = screen()) {
        // The frame is not known before the window is shown: leave room for
        // a title bar and borders so that the restored window fits.
        const QRect free = s->availableGeometry();
        const QSize frame(16, 48);
        const QSize client = QSize(1145, 900).boundedTo(free.size() - frame).expandedTo(minimumSize());
        resize(client);
        const QPoint corner(free.x() + std::max(0, (free.width() - client.width() - frame.width()) / 2),
                            free.y() + std::max(0, (free.height() - client.height() - frame.height()) / 2));
        move(corner);
    }
    showMaximized();
}

void TForm_Glavn::setPrompts(std::unique_ptr<Prompts> prompts)
{
    m_prompts = std::move(prompts);
}

void TForm_Glavn::showError(const QString &message, const QString &detail)
{
    if (detail.isEmpty())
        m_prompts->error(message);
    else
        m_prompts->error(message, detail);
}

void TForm_Glavn::connectHandlers()
{
    // Each control event runs its handler through run(), which shows errors.
    auto on = [this](auto *sender, auto signal, void (TForm_Glavn::*handler)()) {
        connect(sender, signal, this, [this, handler] { run([this, handler] { (this->*handler)(); }); });
    };
    // Handlers that can take more than a moment show the wait cursor.
    auto busy = [this](auto *sender, auto signal, void (TForm_Glavn::*handler)()) {
        connect(sender, signal, this, [this, handler] {
            const BusyCursor wait;
            run([this, handler] { (this->*handler)(); });
        });
    };
    on(Timer1, &QTimer::timeout, &TForm_Glavn::Timer1Timer);
    on(Timer2, &QTimer::timeout, &TForm_Glavn::Timer2Timer);
    on(Timer3, &QTimer::timeout, &TForm_Glavn::Timer3Timer);

    busy(Соединить, &QAction::triggered, &TForm_Glavn::СоединитьClick);
    on(MenuItem_Save->menuAction(), &QAction::triggered, &TForm_Glavn::MenuItem_SaveClick);
    busy(СохрВBMP, &QAction::triggered, &TForm_Glavn::СохрВBMPClick);
    busy(СохрКопиюБазы, &QAction::triggered, &TForm_Glavn::СохрКопиюБазыClick);
    busy(MenuItem_save_1_v_bd, &QAction::triggered, &TForm_Glavn::MenuItem_save_1_v_bdClick);
    busy(MenuItem_save_2_v_bd, &QAction::triggered, &TForm_Glavn::MenuItem_save_2_v_bdClick);
    busy(MenuItem_save_formula_v_bd, &QAction::triggered, &TForm_Glavn::MenuItem_save_formula_v_bdClick);
    busy(СохрВWordПроизв, &QAction::triggered, &TForm_Glavn::СохрВWordПроизвClick);
    busy(СохрВWordФормула, &QAction::triggered, &TForm_Glavn::СохрВWordФормулаClick);
    busy(MenuItem_csv_export_1, &QAction::triggered, &TForm_Glavn::MenuItem_csv_export_1Click);
    busy(MenuItem_csv_export_2, &QAction::triggered, &TForm_Glavn::MenuItem_csv_export_2Click);
    busy(MenuItem_csv_import_1, &QAction::triggered, &TForm_Glavn::MenuItem_csv_import_1Click);
    busy(MenuItem_csv_import_2, &QAction::triggered, &TForm_Glavn::MenuItem_csv_import_2Click);
    busy(PastePoints, &QShortcut::activated, &TForm_Glavn::PastePointsActivated);
    busy(SaveChartAs, &QAction::triggered, &TForm_Glavn::SaveChartAsClick);
    busy(PrintChart, &QAction::triggered, &TForm_Glavn::PrintChartClick);
    busy(CopyChart, &QAction::triggered, &TForm_Glavn::CopyChartClick);
    busy(PasteChartPoints, &QAction::triggered, &TForm_Glavn::PasteChartPointsClick);
    on(MenuItem_o_prilojenii, &QAction::triggered, &TForm_Glavn::MenuItem_o_prilojeniiClick);
    on(MenuItem_versii, &QAction::triggered, &TForm_Glavn::MenuItem_versiiClick);

    on(SpeedButton5, &QToolButton::clicked, &TForm_Glavn::SpeedButton5Click);
    on(SpeedButton2, &QToolButton::clicked, &TForm_Glavn::SpeedButton2Click);
    on(SpeedButton15, &QToolButton::clicked, &TForm_Glavn::SpeedButton15Click);

    // free-form tab
    on(m_freeForm->НазвГраф1, &ChangeEdit::changed, &TForm_Glavn::НазвГраф1Change);
    on(m_freeForm->ПояснениеГраф1, &Memo::changed, &TForm_Glavn::ПояснениеГраф1Change);
    on(m_freeForm->TrackBar1, &QSlider::valueChanged, &TForm_Glavn::TrackBar1Change);
    on(m_freeForm->Switch2D_3D, &Switch::toggled, &TForm_Glavn::Switch2D_3DSwitch);
    on(m_freeForm->ОсьХ, &ChangeEdit::changed, &TForm_Glavn::ОсьХChange);
    on(m_freeForm->ОсьY, &ChangeEdit::changed, &TForm_Glavn::ОсьYChange);
    busy(m_freeForm->Button7, &QPushButton::clicked, &TForm_Glavn::Button7Click);
    busy(m_saved->ComboBoxГр1, &QComboBox::currentIndexChanged, &TForm_Glavn::ComboBoxГр1Change);
    busy(m_saved->ComboBoxГр2, &QComboBox::currentIndexChanged, &TForm_Glavn::ComboBoxГр2Change);
    connect(m_saved->SpeedButton7, &QToolButton::clicked, this, [this] {
        const BusyCursor wait;
        run([this] { SpeedButton7Click(m_saved->SpeedButton7); });
    });
    busy(m_saved->SpeedButton13, &QToolButton::clicked, &TForm_Glavn::SpeedButton13Click);
    on(m_freeForm->ВклВыклТочкиПроизв, &QCheckBox::clicked, &TForm_Glavn::ВклВыклТочкиПроизвClick);
    on(m_freeForm->SpeedButton3, &QToolButton::clicked, &TForm_Glavn::SpeedButton3Click);
    on(m_freeForm->SpeedButton6, &QToolButton::clicked, &TForm_Glavn::SpeedButton6Click);
    on(m_freeForm->SpeedButton4, &QToolButton::clicked, &TForm_Glavn::SpeedButton4Click);
    on(m_freeForm->SpeedButton10, &QToolButton::clicked, &TForm_Glavn::SpeedButton10Click);
    on(m_freeForm->SpeedButton11, &QToolButton::clicked, &TForm_Glavn::SpeedButton11Click);
    on(m_freeForm->SpeedButton12, &QToolButton::clicked, &TForm_Glavn::SpeedButton12Click);
    on(m_freeForm->ColorComboBox1, &ColorComboBox::colorChanged, &TForm_Glavn::ColorComboBox1Change);

    // formula tab
    on(m_formula->EditНазГрафФор, &ChangeEdit::changed, &TForm_Glavn::EditНазГрафФорChange);
    on(m_formula->ПояснКГрафФор, &Memo::changed, &TForm_Glavn::ПояснКГрафФорChange);
    busy(m_saved->ComboBoxГрафФормул, &QComboBox::currentIndexChanged, &TForm_Glavn::ComboBoxГрафФормулChange);
    connect(m_saved->SpeedButton14, &QToolButton::clicked, this, [this] {
        const BusyCursor wait;
        run([this] { SpeedButton7Click(m_saved->SpeedButton14); });
    });
    on(m_formula->Switch2, &Switch::toggled, &TForm_Glavn::Switch2Switch);
    on(m_formula->TrackBar2, &QSlider::valueChanged, &TForm_Glavn::TrackBar2Change);
    busy(m_formula->Button1, &QPushButton::clicked, &TForm_Glavn::Button7Click);
    on(m_formula->ComboBoxFun, &QComboBox::currentIndexChanged, &TForm_Glavn::ComboBoxFunChange);
    on(m_formula->ВклВыклТочкиФормулы, &QCheckBox::clicked, &TForm_Glavn::ВклВыклТочкиФормулыClick);
    busy(m_formula->SpeedButton1, &QToolButton::clicked, &TForm_Glavn::SpeedButton1Click);
    on(m_formula->SpeedButton8, &QToolButton::clicked, &TForm_Glavn::SpeedButton4Click);
    on(m_formula->SpeedButton9, &QToolButton::clicked, &TForm_Glavn::SpeedButton6Click);
    busy(m_formula->ПостроитьЭвольвенту, &QToolButton::clicked, &TForm_Glavn::ПостроитьЭвольвентуClick);
    busy(m_formula->ПостроитьСвоюФормулу, &QToolButton::clicked, &TForm_Glavn::ПостроитьСвоюФормулуClick);
    on(m_formula->ComboBoxВидФормулы, &QComboBox::currentIndexChanged, &TForm_Glavn::ComboBoxВидФормулыChange);
    on(m_formula->SpeedButton16, &QToolButton::clicked, &TForm_Glavn::SpeedButton16Click);
    on(m_formula->SpeedButton17, &QToolButton::clicked, &TForm_Glavn::SpeedButton17Click);

    // a graph loaded or deleted through the lists of saved graphs
    connect(m_saved, &SavedGraphsPanel::graphLoaded, this, [this](GraphKind kind, const GraphHeader &header) {
        m_currentGraph = header;
        if (kind == GraphKind::Formula)
            m_formula->showLoaded(header);
        else
            m_freeForm->showLoaded(header);
    });
    connect(m_saved, &SavedGraphsPanel::graphDeleted, this, [this](qint64 id) {
        if (m_currentGraph && m_currentGraph->id == id)
            m_currentGraph.reset();
    });

    // undo and redo
    on(Увеличить, &QAction::triggered, &TForm_Glavn::УвеличитьClick);
    on(Уменьшить, &QAction::triggered, &TForm_Glavn::УменьшитьClick);
    on(ПоказатьВесь, &QAction::triggered, &TForm_Glavn::ПоказатьВесьClick);
    connect(Chart1, &GraphChart::hovered, this, &TForm_Glavn::Chart1Hovered);
    on(Отменить, &QAction::triggered, &TForm_Glavn::ОтменитьClick);
    on(Повторить, &QAction::triggered, &TForm_Glavn::ПовторитьClick);
    QUndoStack &history = m_document->undoStack();
    connect(&history, &QUndoStack::indexChanged, this, &TForm_Glavn::showUndoState);
    connect(&history, &QUndoStack::undoTextChanged, this, &TForm_Glavn::showUndoState);
    connect(&history, &QUndoStack::redoTextChanged, this, &TForm_Glavn::showUndoState);
    showUndoState();

    // the chart
    connect(Chart1, &GraphChart::pointPressed, this,
            [this](GraphKind graph, qsizetype index, Qt::MouseButton button) {
                run([&] { Chart1ClickSeries(graph, index, button); });
            });
    connect(Chart1, &GraphChart::pointDragged, this,
            [this](GraphKind graph, qsizetype index, QPointF value) {
                run([&] { Chart1MouseMove(graph, index, value); });
            });
    connect(Chart1, &GraphChart::mouseReleased, this, [this] { run([this] { Chart1MouseUp(); }); });
}

void TForm_Glavn::FormCreate()
{
    // Data files are looked for in the current directory as it is now, even
    // if it changes later.
    AppDir = QDir::currentPath();
}

void TForm_Glavn::FormShow()
{
    const QString tune = AppFiles::startTune(AppDir);
    // The tune starts once the window has been painted, so that the window
    // shows at once; it then plays alongside everything else.
    if (QFileInfo::exists(tune))
        m_tuneAfterPaint = tune;
    RedrawGraph1();
    RedrawGraph2();
}

void TForm_Glavn::afterFirstPaint()
{
    startTune();
}

void TForm_Glavn::startTune()
{
    const QString tune = std::exchange(m_tuneAfterPaint, QString());
    if (tune.isEmpty())
        return;
    if (!MediaPlayer1) {
        MediaPlayer1 = new TunePlayer(this);
        MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
        // A tune that cannot be played is reported like any other error.
        connect(MediaPlayer1, &TunePlayer::failed, this, [this](const QString &text) { showError(text); });
    }
    MediaPlayer1->play(tune);
}

void TForm_Glavn::Timer1Timer()
{
    Image1->hide();
    // The splash never shows again: its picture (1.5 MB as pixels) goes.
    Image1->clear();
    Timer1->stop();
}

void TForm_Glavn::FormKeyDown(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return;
    // Escape is "Отмена" while a job runs.
    if (JobStatus1->cancelShown())
        return;
    Chart1->setFocus(Qt::ShortcutFocusReason);
}

bool TForm_Glavn::hasUnsavedChanges() const
{
    return !m_document->undoStack().isClean();
}

bool TForm_Glavn::mayEnd()
{
    if (m_leaveAgreed || !hasUnsavedChanges())
        return true;
    m_leaveAgreed
        = m_prompts->leaveUnsaved(QStringLiteral("Графики изменены и не сохранены в базе данных. Выйти без сохранения? "
                                                 "Изменения будут потеряны."));
    return m_leaveAgreed;
}

void TForm_Glavn::closeEvent(QCloseEvent *event)
{
    bool leave = true;
    run([&] { leave = mayEnd(); });
    if (!leave) {
        event->ignore();
        return;
    }
    // A running job is cancelled and waited for: it undoes what it began
    // (a transaction, a partial copy) before the window goes.
    m_jobs->shutdown();
    if (m_store)
        m_store->giveBack();
    m_backupRunning = false;
    ProgressBar1->hide();
    QMainWindow::closeEvent(event);
}

void TForm_Glavn::centreOverlays()
{
    // The splash picture and the progress bar stand in the window's middle.
    const QRect area = centralWidget()->rect();
    Image1->move(area.center() - QPoint(Image1->width() / 2, Image1->height() / 2));
    ProgressBar1->move(area.center() - QPoint(ProgressBar1->width() / 2, ProgressBar1->height() / 2));
    Image1->raise();
    ProgressBar1->raise();
}

void TForm_Glavn::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    centreOverlays();
}

void TForm_Glavn::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    centreOverlays();
    if (!m_shownOnce) {
        m_shownOnce = true;
        run([this] { FormShow(); });
    }
}

bool TForm_Glavn::eventFilter(QObject *watched, QEvent *event)
{
    // Every key pressed in this window reaches FormKeyDown first, whichever
    // control has the focus; the key goes on to that control unconsumed.
    // A key the focus widget ignores travels on to its parents as the same
    // event: only its first receiver counts, so each press is seen once.
    if (event->type() == QEvent::Paint && !m_painted) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] { run([this] { afterFirstPaint(); }); });
        }
    }
    // Back in this window: the user may have saved or deleted graphs in
    // another copy of the program meanwhile.
    if (event->type() == QEvent::WindowActivate && watched == this && m_store)
        m_store->lookForChanges();
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        if (widget && widget == first && widget->window() == this)
            run([this, event] { FormKeyDown(static_cast<QKeyEvent *>(event)); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm_Glavn::MenuItem_SaveClick()
{
    // The heading of the menu does nothing of its own.
}
