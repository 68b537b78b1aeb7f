#pragma once

#include "app/jobs/JobRunner.h"
#include "export/ChartPicture.h"
#include "export/Report.h"
#include "model/GraphDocument.h"
#include "storage/GraphStorage.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QKeyEvent;
class QEvent;
class QLabel;
class TunePlayer;
class QMenu;
class QProgressBar;
class QScrollArea;
class QShortcut;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class GraphChart;
class RefreshThrottle;
class Prompts;
class FormulaPanel;
class FreeFormPanel;
class SavedGraphsPanel;
class TForm_Versii;
class TForm_o_prilojenii;
class JobStatus;

// The main window: a switchboard. It holds the menus, the chart, the graph
// document, the connection and three panels that own their controls: the
// free-form tab (FreeFormPanel), the formula tab (FormulaPanel) and the lists
// of saved graphs (SavedGraphsPanel, whose lists stand on the two tabs). It
// has one handler per control event; a handler hands the work to a panel,
// the document, storage/ or export/ and shows the result; the chart follows
// the document. An error that reaches a handler's edge is shown in the error
// box.
class TForm_Glavn : public QMainWindow {
    Q_OBJECT
public:
    // `appDir` is the folder the data files are looked for in; by default the
    // process's current directory when the window is made.
    explicit TForm_Glavn(QWidget *parent = nullptr, const QString &appDir = QString());
    ~TForm_Glavn() override;

    // Shows the window maximised; restored, it has the designed client size
    // of 1145 x 900 clipped to the screen's free area, centred on it.
    void showOnScreen();

    // ---- long work -------------------------------------------------------------
    // Connecting, the lists, saving, loading, deleting and the backup run as
    // jobs on a worker (JobRunner), shown in the status bar with "Отмена";
    // the window stays alive meanwhile.
    JobRunner &jobs() const { return *m_jobs; }
    JobStatus *JobStatus1 = nullptr; // the status bar's part that shows the running job
    // Runs the event loop until every job has ended and its result has been
    // shown (and the jobs that result started).
    void waitForJobs();
    // With true, a handler that starts a job returns only once it has ended
    // and its result has been shown, the event loop running meanwhile: for
    // tests written against handlers that did their work before returning,
    // and scripts. Off by default.
    void setHandlersWaitForJobs(bool wait) { m_handlersWait = wait; }

    // Replaces the modal boxes (tests answer them with a script).
    void setPrompts(std::unique_ptr<Prompts> prompts);
    Prompts &prompts() const { return *m_prompts; }

    // Runs one handler: an error that reaches its edge is shown in the error
    // box, a silent abort ends it quietly. No exception leaves it.
    template <typename F> void run(F &&handler);

    // ---- state --------------------------------------------------------------
    QString AppDir;
    // The two graphs, the captions, the looks, the selection and the undo history.
    GraphDocument &document() const { return *m_document; }
    // The connection, null until "Соединить" has succeeded.
    GraphStorage *storage() const { return m_store.get(); }
    // The word processor and the document of the last report.
    const WordSession &reportSession() const { return m_word; }
    // Makes the word processor of a report (tests put in a fake).
    void setWordFactory(WordFactory factory) { m_wordFactory = std::move(factory); }

    // ---- controls -----------------------------------------------------------
    QLabel *Image1 = nullptr;
    QLabel *Text1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QTimer *Timer3 = nullptr;
    static constexpr int SlideTick = 16; // ms between two steps of a slide
    TunePlayer *MediaPlayer1 = nullptr; // made when the tune is first played
    QProgressBar *ProgressBar1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QLabel *LabelСостояния = nullptr; // the status bar's line: what the last build did
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton15 = nullptr;

    QMenu *MenuItem_DB = nullptr;
    QAction *Соединить = nullptr;
    QMenu *MenuItem_Save = nullptr;
    QAction *СохрВBMP = nullptr;
    QAction *СохрКопиюБазы = nullptr;
    QAction *MenuItem_save_1_v_bd = nullptr;
    QAction *MenuItem_save_2_v_bd = nullptr;
    QAction *MenuItem_save_formula_v_bd = nullptr;
    QAction *СохрВWordПроизв = nullptr;
    QAction *СохрВWordФормула = nullptr;
    // "Правка": undo and redo of the document's edits, each naming its command.
    QMenu *MenuItem_Pravka = nullptr;
    QAction *Отменить = nullptr;
    QAction *Повторить = nullptr;
    // "Вид": the chart's zoom, the same three also in its context menu.
    QMenu *MenuItem_Vid = nullptr;
    QAction *Увеличить = nullptr; // Ctrl++
    QAction *Уменьшить = nullptr; // Ctrl+-
    QAction *ПоказатьВесь = nullptr; // Home, Ctrl+0
    // The X and Y under the mouse while it is over the plot, in the status bar.
    QLabel *ChartPosition = nullptr;
    QMenu *MenuItem_prilojenie = nullptr;
    QAction *MenuItem_o_prilojenii = nullptr;
    QAction *MenuItem_versii = nullptr;

    QScrollArea *ChartArea = nullptr; // scrolls the chart when it is wider than its room
    GraphChart *Chart1 = nullptr;

    QTabWidget *Закладки = nullptr;
    QWidget *TabItem_grafik_proizvolnyi = nullptr;
    QWidget *TabItem_grafik_formula = nullptr;

    // The tabs' panels and the lists of saved graphs: each builds and owns
    // its controls (found by their objectNames as ever).
    FreeFormPanel &freeForm() const { return *m_freeForm; }
    FormulaPanel &formula() const { return *m_formula; }
    SavedGraphsPanel &savedGraphs() const { return *m_saved; }

    // the information windows, made on first use (null until then)
    TForm_Versii *Form_Versii = nullptr;
    TForm_o_prilojenii *Form_o_prilojenii = nullptr;
    TForm_Versii *versionsWindow();
    TForm_o_prilojenii *aboutWindow();

    // ---- handlers: program start and main window ---------------------------
    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void FormKeyDown(QKeyEvent *event);
    // Whether a graph, its captions or looks changed since the graphs were
    // last saved or loaded (the history is not at its saved step).
    bool hasUnsavedChanges() const;
    // Before the program ends (the window closed, the desktop's logout):
    // with unsaved changes asks whether to leave without saving; true: the
    // program may end. Once agreed, not asked again.
    bool mayEnd();

    // ---- handlers: undo and redo ------------------------------------------------
    void ОтменитьClick();
    void ПовторитьClick();

    // ---- handlers: information windows -------------------------------------
    void MenuItem_versiiClick();
    void MenuItem_o_prilojeniiClick();
    void Timer2Timer();
    void Timer3Timer();

    // ---- point lists, free-form editing, selection and dragging ------------
    void RedrawGraph1();
    void RedrawGraph2();
    void SpeedButton3Click();
    void SpeedButton10Click();
    void SpeedButton6Click();
    void SpeedButton11Click();
    void SpeedButton4Click();
    void SpeedButton12Click();
    void Chart1ClickSeries(GraphKind graph, qsizetype valueIndex, Qt::MouseButton button);
    void Chart1MouseMove(GraphKind graph, qsizetype valueIndex, QPointF value);
    void Chart1MouseUp();

    // ---- chart captions, looks and field width ------------------------------
    void НазвГраф1Change();
    void EditНазГрафФорChange();
    void ПояснениеГраф1Change();
    void ПояснКГрафФорChange();
    void ОсьХChange();
    void ОсьYChange();
    void ColorComboBox1Change();
    void TrackBar1Change();
    void TrackBar2Change();
    void Switch2D_3DSwitch();
    void Switch2Switch();
    void ВклВыклТочкиПроизвClick();
    void ВклВыклТочкиФормулыClick();
    void Button7Click();
    void SpeedButton2Click();
    void SpeedButton5Click();
    void SpeedButton15Click();
    void УвеличитьClick();
    void УменьшитьClick();
    void ПоказатьВесьClick();
    void Chart1Hovered(bool onPlot, QPointF value);
    // The width beside which the chart field is laid out: the window's.
    int roomWidth() const;

    // ---- formula graphs and the involute ------------------------------------
    void SpeedButton1Click();
    void ComboBoxFunChange();
    void ПостроитьЭвольвентуClick();
    void ПостроитьСвоюФормулуClick();
    void ComboBoxВидФормулыChange();
    void SpeedButton16Click();
    void SpeedButton17Click();

    // ---- database -------------------------------------------------------------
    void СоединитьClick();
    void FillGraphList(GraphKind kind);
    void MenuItem_save_1_v_bdClick();
    void MenuItem_save_2_v_bdClick();
    void MenuItem_save_formula_v_bdClick();
    void ComboBoxГр1Change();
    void ComboBoxГр2Change();
    void ComboBoxГрафФормулChange();
    void SpeedButton13Click();
    void SpeedButton7Click(QObject *sender);
    void MenuItem_SaveClick();
    void СохрКопиюБазыClick();
    // Starts the copy as a job, ProgressBar1 showing how far it got;
    // `copied` runs once it has succeeded.
    void CopyFileWithProgressBar1(const QString &source, const QString &destination,
        const std::function<void()> &copied = {});

    // ---- export ---------------------------------------------------------------
    void СохрВWordПроизвClick();
    void СохрВWordФормулаClick();
    void СохрВBMPClick();

    // ---- points as text (CSV) -------------------------------------------------
    // "Экспорт точек в CSV…" and "Импорт точек из CSV…", each a submenu with
    // one item per graph; Ctrl+V pastes the clipboard's text into graph 1.
    QMenu *MenuItem_csv_export = nullptr;
    QAction *MenuItem_csv_export_1 = nullptr;
    QAction *MenuItem_csv_export_2 = nullptr;
    QMenu *MenuItem_csv_import = nullptr;
    QAction *MenuItem_csv_import_1 = nullptr;
    QAction *MenuItem_csv_import_2 = nullptr;
    QShortcut *PastePoints = nullptr;
    void MenuItem_csv_export_1Click();
    void MenuItem_csv_export_2Click();
    void MenuItem_csv_import_1Click();
    void MenuItem_csv_import_2Click();
    void PastePointsActivated();
    // Adds the points of a text (CSV, or columns copied from a spreadsheet) to
    // graph 1 or 2 as one change; a bad line changes nothing and is shown in
    // the error box (nothing is thrown).
    void pastePointsFromText(GraphKind graph, const QString &text);

    // ---- the chart as a picture ---------------------------------------------
    // "Сохранить график как…" (PNG, JPEG, BMP at a scale, SVG, PDF) beside
    // "Сохранить в bmp", "Печать…" (Ctrl+P) in the same menu; on the chart's
    // context menu also "Копировать график" (Ctrl+C on the chart) and
    // "Вставить точки" (the clipboard's text into graph 1, as Ctrl+V).
    QAction *SaveChartAs = nullptr;
    QAction *PrintChart = nullptr;
    QAction *CopyChart = nullptr;
    QAction *PasteChartPoints = nullptr;
    void SaveChartAsClick();
    void PrintChartClick();
    void CopyChartClick();
    void PasteChartPointsClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void centreOverlays();
    void buildMenus();
    void buildPictureActions();
    void buildStatusBar();
    void connectHandlers();
    void showError(const QString &message, const QString &detail = QString());
    std::unique_ptr<GraphDocument> m_document;
    // The menu's texts as the history now stands.
    void showUndoState();
    std::unique_ptr<Prompts> m_prompts;
    bool m_leaveAgreed = false;
    bool m_shownOnce = false;
    QString m_tuneAfterPaint; // the tune to start once the window has been painted
    bool m_painted = false;
    void afterFirstPaint();
    void startTune();

    FreeFormPanel *m_freeForm = nullptr;
    FormulaPanel *m_formula = nullptr;
    SavedGraphsPanel *m_saved = nullptr;

    // database
    // The connection, before anything is written through it: throws when
    // there is none, and when its file was moved or replaced since connecting
    // drops the connection (the user connects again) and throws.
    GraphStorage &writableDatabase();
    // Forgets the connection and the lists of its graphs; "Соединить" works
    // again. Points on the chart stay.
    void dropConnection();
    // export: the report on the job runner, the picture of the chart as it
    // is now saved on a worker.
    void startReport(std::function<void(WordSession &, const ReportHooks &)> write);
    void savePictureInBackground(const ChartPicture::Target &target, int scale);

    // ---- database state (storage/) --------------------------------------------
    // The connection: the encrypted file or a PostgreSQL server
    // (GRAFIKI_DB_URL); null until "Соединить" has succeeded.
    std::unique_ptr<GraphStorage> m_store;
    // The lists refreshed after other programs' changes, coalesced (made on
    // the first connect).
    RefreshThrottle *m_listRefresh = nullptr;
    // A modal box, a popup, a pressed mouse button, a busy handler or a
    // database job.
    bool busy() const;
    // ---- jobs ---------------------------------------------------------------------
    JobRunner *m_jobs = nullptr;
    bool m_handlersWait = false;
    // Starts `work(GraphStorage &)` as a database job with the connection
    // lent to it (the connection must be there); `done(result)` runs on this
    // thread through run(), so a failure is told once and a cancel not at all.
    template <typename Work, typename Done> void databaseJob(const QString &title, Work work, Done done);
    // A handler that started a job waits for it when asked to (tests).
    void afterStart();
    // The lists of every kind read again on a worker, each keeping its choice.
    void refreshLists();
    // A graph a list showed is gone: the lists are read again and the user told.
    void graphGone(const QString &name);
    // Damage the full check found while a job had the connection, told now.
    void tellUntoldDamage();
    // The connection opened on a worker: the window connects it up.
    struct Connected;
    void connected(Connected &result);
    // The work of the database handlers, each a job.
    void saveToDatabase(GraphKind kind);
    void loadFromDatabase(GraphKind kind);
    void removeFromDatabase(GraphKind kind, const QList<GraphKind> &lists);
    // A backup is being made (one at a time); the full check found damage
    // meanwhile, which is told once the backup has ended.
    bool m_backupRunning = false;
    int m_backupJob = 0;
    void showBackupProgress(int job);
    bool m_damageUntold = false;
    // The full check of the storage ended: damage found is told at once.
    void checkFinished(const QString &damage);
    // The master row of the graph loaded or saved last: the report prints its date.
    std::optional<GraphHeader> m_currentGraph;

    // ---- export state (export/) ---------------------------------------------
    // The word processor and the document of the last report (WordApp, WordDoc).
    WordSession m_word;
    // What the running report has started and opened so far, the window's
    // when the report ends, or when the window goes during it.
    std::shared_ptr<WordSession> m_reportRunning;
    // Makes the word processor of a report.
    WordFactory m_wordFactory;
};

#include "common/Errors.h"

#include <exception>

template <typename Work, typename Done> void TForm_Glavn::databaseJob(const QString &title, Work work, Done done)
{
    GraphStorage *store = m_store.get();
    if (!store)
        throw NotConnectedError();
    m_jobs->start(
        JobKind::Database, title, [store, work = std::move(work)]() mutable { return work(*store); },
        [this, store, done = std::move(done)](auto &outcome) mutable {
            if (m_store.get() == store)
                store->giveBack();
            run([&] { done(outcome); });
            tellUntoldDamage();
        });
    store->lendToWorker();
    afterStart();
}

template <typename F> void TForm_Glavn::run(F &&handler)
{
    try {
        handler();
    } catch (const SilentAbort &) {
    } catch (const FileReplacedError &e) {
        // The connection no longer reaches the user's file (replaced, or its
        // password changed): it goes, and the message says how to connect again.
        // A backup still copying on its thread drops it when it fails itself.
        if (!m_backupRunning)
            dropConnection();
        showError(e.message());
    } catch (const AppError &e) {
        showError(e.message(), e.detail());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
}
