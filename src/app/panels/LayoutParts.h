// The small makers of the main window's controls, shared by its panels:
// each control with its objectName and its look.
#pragma once

#include "app/Icons.h"
#include "app/controls/WheelGuard.h"
#include "app/controls/WrapButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace LayoutParts {

using Icons::Glyph;

template <typename W> inline W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

inline QLabel *label(const QString &name, const QString &text)
{
    auto *l = named(new QLabel(text), name);
    l->setProperty("role", "label");
    return l;
}

inline QGroupBox *groupBox(const QString &name, const QString &title, bool outer = false)
{
    auto *g = named(new QGroupBox(title), name);
    g->setProperty("role", outer ? "outer" : "inner");
    return g;
}

inline QToolButton *glyphButton(const QString &name, Glyph glyph, const QString &hint, int size = 40)
{
    auto *b = named(new QToolButton, name);
    b->setIcon(Icons::glyph(glyph));
    b->setIconSize(QSize(size - 8, size - 8));
    b->setFixedSize(size, size);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    return b;
}

inline QSlider *trackBar(const QString &name)
{
    auto *t = named(new QSlider(Qt::Horizontal), name);
    t->setRange(0, 10);
    t->setValue(0);
    t->setTickPosition(QSlider::TicksBelow);
    return t;
}

inline QPushButton *pictureButton(const QString &name)
{
    auto *b = named(new WrapButton(QStringLiteral("Загрузить картинку за графиком")), name);
    b->setIcon(Icons::glyph(Glyph::Picture));
    b->setIconSize(QSize(28, 28));
    b->setMinimumHeight(44);
    return b;
}

inline QCheckBox *marksBox(const QString &name)
{
    return named(new QCheckBox(QStringLiteral("Вкл/Выкл цифры точек на графиках")), name);
}

inline QComboBox *savedList(const QString &name)
{
    auto *c = named(new QComboBox, name);
    c->setMinimumWidth(150);
    return c;
}

// A tab page whose content scrolls vertically when the window is too low
// for it; its width is the page's. The wheel scrolls it: a control inside
// takes the wheel only while it has the focus.
inline void fillScrollingPage(QWidget *page, const QString &name, QWidget *content)
{
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = named(new QScrollArea, name + QStringLiteral("_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    WheelGuard::guardAll(content);
    layout->addWidget(scroll);
}

inline QWidget *scrollingPage(const QString &name, QWidget *content)
{
    auto *page = new QWidget;
    fillScrollingPage(page, name, content);
    return page;
}

} // namespace LayoutParts
