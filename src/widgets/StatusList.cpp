/*
 * Turns a QTreeWidget into a flat, read-only report list. The delegate asks CellColor for each
 * cell's text colour, and CellColor asks the window's hook. A right-click and Shift+F10 both go
 * through customContextMenuRequested, so the popup menu opens only while the list is enabled. The
 * style's per-cell focus frame is suppressed, and paintEvent draws a dotted frame around the whole
 * viewport while the list has focus. SetColumns must come before AddRow, because rows take their
 * alignment from the stored columns.
 */
#include "StatusList.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

namespace zx {

class StatusListDelegate : public QStyledItemDelegate {
public:
    explicit StatusListDelegate(StatusList* list) : QStyledItemDelegate(list), List_(list) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // With the focus state cleared, the style draws no focus frame on the current cell;
        // paintEvent draws the list's own frame instead.
        option->state &= ~QStyle::State_HasFocus;
        const QColor color = List_->CellColor(index.row(), index.column());
        // The same colour for normal, selected and disabled text keeps the hook's colour visible
        // on a selected row and in a disabled list.
        option->palette.setColor(QPalette::Text, color);
        option->palette.setColor(QPalette::HighlightedText, color);
        option->palette.setColor(QPalette::Disabled, QPalette::Text, color);
    }

private:
    StatusList* List_;
};

StatusList::StatusList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    setItemDelegate(new StatusListDelegate(this));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A disabled list gets no right-click at all, so it never opens its menu.
        if (PopupMenu_ != nullptr && isEnabled()) {
            // The position comes in viewport coordinates, hence the mapping from the viewport.
            PopupMenu_->popup(viewport()->mapToGlobal(at));
        }
    });
}

void StatusList::keyPressEvent(QKeyEvent* event) {
    if (event->keyCombination() == MenuKeys) {
        const QModelIndex current = currentIndex();
        // visualRect is in viewport coordinates, as the lambda expects, so the menu opens over the
        // current row or, without one, in the middle of the list.
        const QRect at = current.isValid() ? visualRect(current) : viewport()->rect();
        // The menu is opened through the same signal, so the enabled check in the lambda applies
        // to the keyboard too.
        emit customContextMenuRequested(at.center());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void StatusList::SetColumns(const std::vector<Column>& columns) {
    // AddRow uses the stored columns; rows added before this call keep their old alignment.
    Columns_ = columns;
    setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const Column& c : columns) {
        captions << c.Caption;
    }
    setHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        header()->setSectionResizeMode(i, QHeaderView::Fixed);
        header()->resizeSection(i, columns[static_cast<std::size_t>(i)].Width);
        headerItem()->setTextAlignment(i, columns[static_cast<std::size_t>(i)].Alignment |
                                              Qt::AlignVCenter);
    }
}

void StatusList::AddRow(const QString& caption, const QString& sub0, const QString& sub1) {
    // The item is appended at the end, with text in the first three columns only.
    auto* item = new QTreeWidgetItem(this, QStringList{caption, sub0, sub1});
    for (int i = 0; i < static_cast<int>(Columns_.size()); ++i) {
        item->setTextAlignment(i,
                               Columns_[static_cast<std::size_t>(i)].Alignment | Qt::AlignVCenter);
    }
}

QString StatusList::SubItem(int row, int index) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    // Sub-item index 0 is column 1; a missing row reads as an empty string, and SetSubItem ignores
    // it.
    return item != nullptr ? item->text(index + 1) : QString();
}

void StatusList::SetSubItem(int row, int index, const QString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        item->setText(index + 1, text);
    }
}

QColor StatusList::CellColor(int row, int column) const {
    QColor color = palette().color(QPalette::Text);
    // Column 0 always keeps the palette's text colour; the hook is given the column itself, so its
    // sub-item numbers start at 1.
    if (column >= 1 && OnDraw_) {
        OnDraw_(const_cast<StatusList*>(this), row, column, color);
    }
    return color;
}

void StatusList::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    // A dotted rectangle inside the border, as lists show the focus where no row is current
    // (the style draws a focus frame only for rows).
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    // The pen draws one pixel past the rectangle's right and bottom, so shrinking those sides by 2
    // keeps the frame inside: a 200×100 viewport gets a frame from 1,1 to 198,98.
    painter.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
}

void StatusList::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    // The whole viewport is repainted, because the dotted frame lies outside every row's area.
    viewport()->update();
}

void StatusList::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

} // namespace zx
