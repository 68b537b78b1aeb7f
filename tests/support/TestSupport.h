#pragma once
// Helpers shared by the test programs: scripted answers for the modal boxes
// and a main window made in a temporary folder that plays AppDir.

#include "app/Form_Glavn.h"
#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "app/controls/Switch.h"
#include "app/panels/FormulaPanel.h"
#include "app/panels/FreeFormPanel.h"
#include "app/panels/SavedGraphsPanel.h"
#include "common/Prompts.h"
#include "plot/GraphChart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// Answers every modal box from a script and records what was shown.
class ScriptedPrompts : public Prompts {
public:
    QStringList informations;       // information messages, in order
    QStringList errors;             // error boxes, in order
    QStringList errorDetails;       // what each error box keeps under "Подробности" (or "")
    QStringList questions;          // confirmations asked
    QList<bool> confirmAnswers;     // answers to the next confirmations (none left: No)
    QList<std::optional<QString>> openAnswers; // files chosen in the next open dialogs
    QList<std::optional<QString>> saveAnswers; // files chosen in the next save dialogs
    QList<FileDialog> openDialogs;
    QList<FileDialog> saveDialogs;
    QList<std::optional<PictureChoice>> pictureAnswers; // answers to the next picture save dialogs
    QList<PictureDialog> pictureDialogs;

    // The application's override cursor when each message or error box came
    // up (Qt::ArrowCursor when there was none).
    QList<Qt::CursorShape> cursorsShown;

    void information(const QString &text) override;
    void error(const QString &text) override;
    void error(const QString &text, const QString &detail) override;
    bool confirm(const QString &question) override;
    std::optional<QString> openFile(const FileDialog &dialog) override;
    std::optional<QString> saveFile(const FileDialog &dialog) override;
    std::optional<PictureChoice> savePicture(const PictureDialog &dialog) override;
};

// A main window whose AppDir is a fresh temporary folder (also the current
// directory while the fixture lives), with scripted prompts. Its handlers
// wait for the jobs they start (TForm_Glavn::setHandlersWaitForJobs).
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();
    TForm_Glavn &window() { return *m_window; }
    ScriptedPrompts &prompts() { return *m_prompts; }
    QString appDir() const { return m_dir.path(); }
    // Shows the window (runs FormShow) and waits until it is exposed.
    void show();
    // The database file of AppDir.
    QString databasePath() const { return m_dir.path() + QStringLiteral("/DB_Grafiki.mdb"); }
    // Makes an empty database in AppDir with the current password.
    void createDatabase();
    // Makes the database and chooses "Соединить"; fails the test on an error.
    // When testOnServer() (TestServer.h) the database is a fresh one on the
    // test server, named by GRAFIKI_DB_URL while the fixture lives.
    void connectDatabase();
    // The database on the test server that connectDatabase() made, else empty.
    QString serverDatabase() const { return m_serverDatabase; }

private:
    QTemporaryDir m_dir;
    QString m_oldCurrent;
    std::unique_ptr<TForm_Glavn> m_window;
    ScriptedPrompts *m_prompts = nullptr;
    QString m_serverDatabase;
};

// Adds a point to graph 1 or 2 the way the user does: the two number boxes of
// that graph, then its "Добавить точку" button.
void addPoint(TForm_Glavn &w, int graph, double x, double y);
// Shows the window with its work area, as after connecting.
void showChart(WindowFixture &f);
// The X of every entry of a point list, in order.
QList<double> xsOf(const PointList &list);
// The items of a drop-down list, in order.
QStringList itemsOf(const QComboBox *list);
// Presses and releases the left button on point `index` of a graph: selects it.
void selectPoint(TForm_Glavn &w, ChartGraph *graph, qsizetype index);
// The SHA-256 of a file's bytes, or an empty array when it cannot be read.
QByteArray fileHash(const QString &path);
// Overwrites 100 bytes inside the page in the middle of a database file;
// false when the file could not be written.
bool damageMiddlePage(const QString &path);
