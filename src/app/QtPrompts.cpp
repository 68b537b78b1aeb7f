#include "app/QtPrompts.h"

#include "app/BusyCursor.h"
#include "common/Errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {

void makeRoomForCaption(QMessageBox &box);

// A question box that only Yes or No can answer: Escape and the title bar's
// close button are ignored until one of the two buttons is clicked.
class YesNoBox : public QMessageBox {
public:
    YesNoBox(const QString &question, QWidget *parent)
        : QMessageBox(QMessageBox::Information, QStringLiteral("Information"), question,
                      QMessageBox::Yes | QMessageBox::No, parent)
    {
        setDefaultButton(QMessageBox::Yes);
        // These words stay as they are whatever language Qt's own texts speak.
        button(QMessageBox::Yes)->setText(QStringLiteral("Yes"));
        button(QMessageBox::No)->setText(QStringLiteral("No"));
        setEscapeButton(static_cast<QAbstractButton *>(nullptr));
        connect(this, &QMessageBox::buttonClicked, this, [this] { m_answered = true; });
        makeRoomForCaption(*this);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            event->ignore();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (!m_answered) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool m_answered = false;
};

// The caption of the program's message boxes: the application's title. It is
// not set as Qt's display name, which would be appended to every window's
// caption.
QString applicationTitle()
{
    return QStringLiteral("Построение графиков");
}

// Room in a message box for its caption: Qt sizes a box by its text, and a
// short text left the caption cut ("Постр…иков") between the title bar's
// icon and buttons. Room for the caption in the bold font title bars use,
// plus the icon, three buttons and the margins.
void makeRoomForCaption(QMessageBox &box)
{
    QFont bold = box.font();
    bold.setBold(true);
    const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + QtPrompts::CaptionDecorations;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
            grid->columnCount());
}

QString dialogTitle(const Prompts::FileDialog &dialog, const QString &fallback)
{
    return dialog.title.isEmpty() ? fallback : dialog.title;
}

QString startPath(const Prompts::FileDialog &dialog)
{
    if (dialog.fileName.isEmpty())
        return dialog.directory;
    return dialog.directory + QLatin1Char('/') + dialog.fileName;
}

} // namespace

void QtPrompts::information(const QString &text)
{
    const ArrowWhileAsking arrow;
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), text,
                    QMessageBox::Ok, m_parent);
    makeRoomForCaption(box);
    box.exec();
}

void QtPrompts::error(const QString &text)
{
    error(text, QString());
}

void QtPrompts::error(const QString &text, const QString &detail)
{
    const ArrowWhileAsking arrow;
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text,
                    QMessageBox::Ok, m_parent);
    const QString shown = readableDetail(detail);
    if (!shown.isEmpty())
        box.setDetailedText(shown);
    makeRoomForCaption(box);
    box.exec();
}

bool QtPrompts::confirm(const QString &question)
{
    const ArrowWhileAsking arrow;
    YesNoBox box(question, m_parent);
    return box.exec() == QMessageBox::Yes;
}

bool QtPrompts::leaveUnsaved(const QString &question)
{
    const ArrowWhileAsking arrow;
    QMessageBox box(QMessageBox::Warning, applicationTitle(), question, QMessageBox::NoButton, m_parent);
    QPushButton *stay = box.addButton(QStringLiteral("Остаться"), QMessageBox::RejectRole);
    QPushButton *leave = box.addButton(QStringLiteral("Выйти без сохранения"), QMessageBox::DestructiveRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    makeRoomForCaption(box);
    box.exec();
    return box.clickedButton() == leave;
}

std::optional<QString> QtPrompts::openFile(const FileDialog &dialog)
{
    const ArrowWhileAsking arrow;
    const QString name = QFileDialog::getOpenFileName(
        m_parent, dialogTitle(dialog, QObject::tr("Открыть")), startPath(dialog), dialog.filter);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> QtPrompts::saveFile(const FileDialog &dialog)
{
    const ArrowWhileAsking arrow;
    // No overwrite question: a file of the chosen name is replaced.
    const QString name = QFileDialog::getSaveFileName(
        m_parent, dialogTitle(dialog, QObject::tr("Сохранить")), startPath(dialog), dialog.filter,
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<Prompts::PictureChoice> QtPrompts::savePicture(const PictureDialog &dialog)
{
    const ArrowWhileAsking arrow;
    QFileDialog box(m_parent, dialogTitle(dialog.file, QObject::tr("Сохранить")), startPath(dialog.file),
        dialog.file.filter);
    box.setObjectName(QStringLiteral("PictureDialog"));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    // The scale box needs Qt's own dialog; no overwrite question, as elsewhere.
    box.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    if (!dialog.selectedFilter.isEmpty())
        box.selectNameFilter(dialog.selectedFilter);

    auto *scale = new QComboBox(&box);
    scale->setObjectName(QStringLiteral("PictureScale"));
    for (int s : dialog.scales)
        scale->addItem(QStringLiteral("%1×").arg(s), s);
    scale->setCurrentIndex(std::max(0, scale->findData(dialog.scale)));
    auto *label = new QLabel(QStringLiteral("Масштаб:"), &box);
    label->setBuddy(scale);
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(scale, row, 1);
    }
    const auto follow = [&](const QString &filter) { scale->setEnabled(dialog.scaledFilters.contains(filter)); };
    follow(box.selectedNameFilter());
    QObject::connect(&box, &QFileDialog::filterSelected, scale, follow);

    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return std::nullopt;
    return PictureChoice { box.selectedFiles().constFirst(), box.selectedNameFilter(),
        scale->currentData().toInt() };
}
