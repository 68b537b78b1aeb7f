#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

// True when the text holds a UTF-16 surrogate that is not part of a pair.
bool hasLoneSurrogate(const QString &text);
// True when no database could keep the text as it is: a lone surrogate (it
// came back as "?") or a NUL character (a server refuses it).
bool hasUnkeepableCharacter(const QString &text);

// The text with `line` as a new last line; an empty text has no lines, so
// the line becomes its first and only one.
QString withLine(const QString &text, const QString &line);

// A one-line edit that reports a change when the user leaves or confirms it
// after changing its text, and whenever the program sets a different text.
// Like the memo below it refuses a half of a UTF-16 surrogate pair or a NUL
// character typed or pasted: no database or document could keep it.
class ChangeEdit : public QLineEdit {
    Q_OBJECT
public:
    ChangeEdit(const QString &name, const QString &text, QWidget *parent = nullptr);
    // Sets the text from the program; reports a change when it differs.
    void setEditText(const QString &text);
    // Sets the text from the program without reporting a change; the same
    // text leaves the box (and its cursor) alone.
    void setQuietText(const QString &text);

signals:
    void changed();

private:
    void userFinished();
    QString m_reported;
};

// A multi-line memo with the same change reporting. Appending a line from the
// program reports nothing.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    Memo(const QString &name, const QString &text, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    void setMemoText(const QString &text);
    void setQuietText(const QString &text);
    void appendLine(const QString &line);

signals:
    void changed();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    QString m_reported;
};
