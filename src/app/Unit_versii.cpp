#include "app/Unit_versii.h"

#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

static void initVersionsResources()
{
    Q_INIT_RESOURCE(grafiki);
}

TForm_Versii::TForm_Versii(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint)
{
    initVersionsResources();
    setObjectName(QStringLiteral("Form_Versii"));
    setWindowTitle(QStringLiteral("Окно версий приложения"));
    // Open or not, it does not keep the program running once the main
    // window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_background.load(QStringLiteral(":/grafiki/info_background.png"));
    QFile style(QStringLiteral(":/grafiki/green.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WordWrap);
    QFont font = Memo1->font(); // the family is the style's
    font.setPixelSize(20);
    font.setBold(true);
    font.setStyle(QFont::StyleOblique);
    Memo1->setFont(font);
    QPalette palette = Memo1->palette();
    palette.setColor(QPalette::Text, Qt::blue);
    Memo1->setPalette(palette);
    Memo1->setPlainText(QStringList({
        QStringLiteral("Версия:"),
        QStringLiteral("1: Выпуск приложения."),
        QString(17, QLatin1Char(' ')) + QStringLiteral("08.02.2016г."),
        QStringLiteral("2.Введён 2-й график."),
        QString(16, QLatin1Char(' ')) + QStringLiteral("10.09.2024г."),
        QStringLiteral("3.Введены гиперболы и параболы."),
        QString(16, QLatin1Char(' ')) + QStringLiteral("23.09.2024г."),
        QStringLiteral("4.Добавлена эвольвента"),
        QString(16, QLatin1Char(' ')) + QStringLiteral("26.09.2024г."),
    }).join(QLatin1Char('\n')));
    layout->addWidget(Memo1);

    // A single fixed border around a client area of 640 x 595, centred on
    // the screen until the slide places it.
    setFixedSize(640, 595);
    if (const QScreen *s = screen())
        move(s->geometry().center() - rect().center());
}

void TForm_Versii::paintEvent(QPaintEvent *)
{
    QPainter(this).drawPixmap(rect(), m_background); // stretched over the window
}
