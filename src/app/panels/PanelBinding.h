#pragma once

// A panel is a view of the document: the user's edit of a remembered control
// calls GraphDocument::setControl (through the window's handler), and the
// document's panelsChanged sets the widget back to the field, quietly (a
// widget set back is no new edit) and only when that field changed, so that
// a box the user is typing in elsewhere keeps its text and cursor.

#include "app/controls/ChangeEdit.h"
#include "app/controls/ColorComboBox.h"
#include "app/controls/NumberBox.h"
#include "model/GraphDocument.h"

#include <QAbstractButton>
#include <QSignalBlocker>
#include <QSlider>

namespace PanelBinding {

// Shows the field now, and again whenever the document changes it.
template <typename T, typename Show>
void bindField(GraphDocument &document, QObject *widget, T PanelState::*field, Show show)
{
    show(document.panels().*field);
    QObject::connect(
        &document, &GraphDocument::panelsChanged, widget, [&document, field, show](const PanelState &before) {
            if (before.*field != document.panels().*field)
                show(document.panels().*field);
        });
}

inline void bind(GraphDocument &document, ChangeEdit *edit, QString PanelState::*field)
{
    bindField(document, edit, field, [edit](const QString &text) { edit->setQuietText(text); });
}

inline void bind(GraphDocument &document, Memo *memo, QString PanelState::*field)
{
    bindField(document, memo, field, [memo](const QString &text) { memo->setQuietText(text); });
}

inline void bind(GraphDocument &document, QAbstractButton *button, bool PanelState::*field)
{
    bindField(document, button, field, [button](bool on) {
        const QSignalBlocker quiet(button);
        button->setChecked(on);
    });
}

inline void bind(GraphDocument &document, QSlider *slider, int PanelState::*field)
{
    bindField(document, slider, field, [slider](int value) {
        const QSignalBlocker quiet(slider);
        slider->setValue(value);
    });
}

inline void bind(GraphDocument &document, ColorComboBox *box, qint32 PanelState::*field)
{
    bindField(document, box, field, [box](qint32 argb) {
        const QSignalBlocker quiet(box);
        box->setColor(QRgb(argb));
    });
}

inline void bind(GraphDocument &document, NumberBox *box, double PanelState::*field)
{
    bindField(document, box, field, [box](double value) {
        if (box->value() == value)
            return; // the box keeps what is typed in it
        const QSignalBlocker quiet(box);
        box->setFloatValue(value);
    });
}

} // namespace PanelBinding
