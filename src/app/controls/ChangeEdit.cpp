/*
 * Text boxes that tell of a change once per new text. Both classes keep in m_reported the text
 * last reported or set by the program, and compare with it when the user finishes, so leaving a
 * box unchanged emits nothing. The character checks at the top serve the validator of the one-line
 * box and the input handlers of the memo.
 */
#include "app/controls/ChangeEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QValidator>

bool hasLoneSurrogate(const QString &text)
{
    // A high half followed by a low half is stepped over as one pair; any other half is alone.
    // D83D DE00 passes, while DE00 D83D is caught at its first unit.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

bool hasUnkeepableCharacter(const QString &text)
{
    return text.contains(QChar(0)) || hasLoneSurrogate(text);
}

namespace {
// Refuses an edit that would leave a lone surrogate or a NUL in the text.
class WholeCharacters : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // The answer is never Intermediate: QLineEdit would then hold back editingFinished, and
        // with it the change report.
        return hasUnkeepableCharacter(input) ? Invalid : Acceptable;
    }
};
} // namespace

ChangeEdit::ChangeEdit(const QString &name, const QString &text, QWidget *parent)
    : QLineEdit(text, parent), m_reported(text)
{
    setObjectName(name);
    setCursor(Qt::IBeamCursor);
    setValidator(new WholeCharacters(this));
    // Return and loss of focus both emit this; the comparison in userFinished() keeps Return
    // followed by leaving the box to one report.
    connect(this, &QLineEdit::editingFinished, this, &ChangeEdit::userFinished);
}

void ChangeEdit::setEditText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    // Recorded before the signal, so a slot that takes the focus away does not cause a second
    // report.
    m_reported = text;
    emit changed();
}

void ChangeEdit::setQuietText(const QString &text)
{
    m_reported = text;
    if (text != this->text())
        setText(text);
}

void ChangeEdit::userFinished()
{
    if (text() == m_reported)
        return;
    m_reported = text();
    emit changed();
}

Memo::Memo(const QString &name, const QString &text, QWidget *parent)
    : QPlainTextEdit(text, parent), m_reported(text)
{
    setObjectName(name);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab leaves the memo, which brings focusOutEvent() and its report, and types no tab
    // character.
    setTabChangesFocus(true);
}

void Memo::setMemoText(const QString &text)
{
    if (text == this->text())
        return;
    setPlainText(text);
    m_reported = text;
    emit changed();
}

void Memo::setQuietText(const QString &text)
{
    m_reported = text;
    if (text != this->text())
        setPlainText(text);
}

QString withLine(const QString &text, const QString &line)
{
    // Not an empty line and then the text, which a save would then keep.
    return text.isEmpty() ? line : text + QLatin1Char('\n') + line;
}

void Memo::appendLine(const QString &line)
{
    // A new last line, whatever the memo holds; no change is reported.
    const QString all = withLine(text(), line);
    setPlainText(all);
    m_reported = all;
}

void Memo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (text() == m_reported)
        return;
    m_reported = text();
    emit changed();
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    // QPlainTextEdit takes no validator, so typing, input methods and pasting are each checked in
    // their own handler.
    if (hasUnkeepableCharacter(event->text())) {
        event->accept(); // refused
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text is checked; the text still being composed passes through.
    if (hasUnkeepableCharacter(event->commitString())) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool Memo::canInsertFromMimeData(const QMimeData *source) const
{
    return QPlainTextEdit::canInsertFromMimeData(source) && !hasUnkeepableCharacter(source->text());
}

void Memo::insertFromMimeData(const QMimeData *source)
{
    // The inserted text is refused whole, not stripped of the bad character.
    if (hasUnkeepableCharacter(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
