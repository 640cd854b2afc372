#pragma once
// Clicks on the grid lists of the programming pages, as the user makes them.
#include <QHeaderView>
#include <QtTest/QtTest>

#include "widgets/CListCtrlEx.h"

namespace corvane::testing {

inline QPoint CellCenter(CListCtrlEx* list, int row, int column)
{
    return list->visualRect(list->model()->index(row, column)).center();
}

// A click on a cell of another row first makes that row current.
inline void ClickCell(CListCtrlEx* list, int row, int column)
{
    list->scrollTo(list->model()->index(row, column));
    if (list->currentRow() != row)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, row, column));
}

inline void ClickHeader(CListCtrlEx* list, int column)
{
    QHeaderView* header = list->horizontalHeader();
    QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

} // namespace corvane::testing
