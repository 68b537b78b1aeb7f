#include "app/controls/ChangeEdit.h"

ChangeEdit::ChangeEdit(const QString &name, const QString &text, QWidget *parent)
    : QLineEdit(text, parent), m_reported(text)
{
    setObjectName(name);
    setCursor(Qt::IBeamCursor);
    connect(this, &QLineEdit::editingFinished, this, &ChangeEdit::userFinished);
}

void ChangeEdit::setEditText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    m_reported = text;
    emit changed();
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

void Memo::appendLine(const QString &line)
{
    // A new last line, whatever the memo holds; no change is reported. An
    // empty memo has no lines, so the line becomes its first and only one
    // (not an empty line and then the text, which a save would then keep).
    QString all = text();
    if (!all.isEmpty())
        all += QLatin1Char('\n');
    all += line;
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
