/*
 * Lays out at most two owned items, either of which may be missing. The size hint and the placing
 * both take their widths from widthOf(), so they agree, while the heights follow the row.
 */
#include "app/DockRow.h"

#include <QWidget>
#include <algorithm>

namespace {

// The width the program gave the widget: its fixed width, else its preferred one.
int widthOf(const QLayoutItem *item)
{
    if (!item || item->isEmpty())
        return 0;
    // A fixed width has equal minimum and maximum, so the clamp returns it whatever the hint:
    // limits of 300 and 300 turn a hint of 250 into 300.
    return std::clamp(item->sizeHint().width(), item->minimumSize().width(), item->maximumSize().width());
}

} // namespace

DockRow::DockRow(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

DockRow::~DockRow()
{
    delete m_left;
    delete m_right;
}

void DockRow::setLeft(QWidget *widget)
{
    addChildWidget(widget);
    // Deletes only the layout item; the widget it wrapped lives on under its parent.
    delete m_left;
    m_left = new QWidgetItem(widget);
    invalidate();
}

void DockRow::setRight(QWidget *widget)
{
    addChildWidget(widget);
    delete m_right;
    m_right = new QWidgetItem(widget);
    invalidate();
}

void DockRow::addItem(QLayoutItem *item)
{
    QLayoutItem *&place = m_left ? m_right : m_left;
    delete place;
    place = item;
}

int DockRow::count() const
{
    return (m_left ? 1 : 0) + (m_right ? 1 : 0);
}

QLayoutItem *DockRow::itemAt(int index) const
{
    // Indexes have no gaps: a lone right item is index 0, so walking up to the first null finds
    // it.
    if (index == 0)
        return m_left ? m_left : m_right;
    if (index == 1 && m_left)
        return m_right;
    return nullptr;
}

QLayoutItem *DockRow::takeAt(int index)
{
    QLayoutItem *item = itemAt(index);
    if (item == m_left)
        m_left = nullptr;
    else if (item == m_right)
        m_right = nullptr;
    // The place is emptied but the item is not deleted: it now belongs to the caller.
    return item;
}

QSize DockRow::sizeHint() const
{
    int height = 0;
    for (const QLayoutItem *item : {m_left, m_right})
        if (item && !item->isEmpty())
            height = std::max(height, item->sizeHint().height());
    return QSize(widthOf(m_left) + widthOf(m_right), height);
}

QSize DockRow::minimumSize() const
{
    // Overlapping is allowed, so only the height is a minimum.
    int height = 0;
    for (const QLayoutItem *item : {m_left, m_right})
        if (item && !item->isEmpty())
            height = std::max(height, item->minimumSize().height());
    return QSize(0, height);
}

void DockRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (m_right && !m_right->isEmpty()) {
        const int width = widthOf(m_right);
        // QRect::right() is left + width - 1, hence the + 1: in a row from 0, 1000 wide, an item
        // 300 wide starts at 700.
        m_right->setGeometry(QRect(rect.right() + 1 - width, rect.top(), width, rect.height()));
    }
    if (m_left && !m_left->isEmpty())
        m_left->setGeometry(QRect(rect.left(), rect.top(), widthOf(m_left), rect.height()));
}
