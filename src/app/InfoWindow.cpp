#include "app/InfoWindow.h"

#include <QFile>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

static void initInfoResources()
{
    Q_INIT_RESOURCE(grafiki);
}

InfoWindow::InfoWindow(QWidget *owner, const QString &name, const QString &caption,
                       const QString &styleResource, const QStringList &lines)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                         | Qt::MSWindowsFixedSizeDialogHint)
{
    initInfoResources();
    setObjectName(name);
    setWindowTitle(caption);
    // Open or not, it does not keep the program running once the main
    // window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_background.load(QStringLiteral(":/grafiki/info_background.png"));
    QFile style(styleResource);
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
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    layout->addWidget(Memo1);

    // A single fixed border around a client area of 640 x 595, centred on
    // the screen until the slide places it.
    setFixedSize(640, 595);
    if (const QScreen *s = screen())
        move(s->geometry().center() - rect().center());
}

void InfoWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).drawPixmap(rect(), m_background); // stretched over the window
}
