#pragma once

#include <QDoubleSpinBox>
#include <optional>

// A number box that holds a single-precision value inside its range. A value
// typed or set outside the range becomes the nearest bound ("150" in 0..100
// gives 100); text that is not a number leaves the previous value and the box
// shows that it was refused (the "refused" property, drawn as a red frame)
// until the next valid entry. An action that reads a box holding refused
// text does nothing but bring the user back to it (acceptedValue()).
//
// Typing is free: "." and "," are both decimal separators whatever the
// locale, exponents ("1e38") are taken, digit grouping never is. The value
// always follows what the box shows: reading it takes the typed text first,
// so a button clicked without leaving the box acts on what the user typed.
class NumberBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    NumberBox(const QString &name, double minimum, double maximum, int decimals,
              QWidget *parent = nullptr);

    // The value as the single-precision number the box holds, after taking
    // any text typed since the box was last read or left.
    float floatValue() const;
    // That number converted exactly to double precision.
    double exactValue() const { return double(floatValue()); }
    // The value for an action that reads the box: when the text typed was
    // refused, the box takes the focus, keeps its red frame, shows why in
    // its tooltip, and the action ends here (SilentAbort).
    double acceptedValue();
    // Stores a value as single precision, clamped to the range.
    void setFloatValue(double v);
    // Takes the typed text now: a number becomes the value (clamped), other
    // text is refused and the value stays.
    void commitText();
    // The edit the text is typed into.
    QLineEdit *editor() const { return lineEdit(); }
    // True while the last entry was refused as not a number.
    bool refused() const { return m_refused; }

    // A number as typed: one optional sign, digits with at most one decimal
    // separator ("." or ","), an optional exponent; no grouping, no inf/nan.
    static std::optional<double> parse(const QString &text);

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    void fixup(QString &text) const override;
    double valueFromText(const QString &text) const override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setRefused(bool refused, const QString &text = QString());
    bool m_refused = false;
    bool m_committing = false; // taking the typed text, not stepping
};
