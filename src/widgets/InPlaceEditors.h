#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "widgets/InPlaceEditor.h"

namespace corvane {

class CListCtrlEx;

// Edit box over one cell. Enter or a focus loss ends it with its text,
// Esc without; Tab ends it and moves the focus on. It ends once, then
// deletes itself.
class CInPlaceEdit : public QLineEdit, public InPlaceEditor {
    Q_OBJECT
public:
    // filter: the accepted characters (empty: any); upperCase shows letters
    // upper case.
    CInPlaceEdit(CListCtrlEx* list, int row, int column, const QString& initialText, const QString& filter,
        bool upperCase);
    void EndEdit() override;
    int Row() const { return m_row; }
    int Column() const { return m_column; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void GrowToText();

    QPointer<CListCtrlEx> m_list;
    int m_row;
    int m_column;
    QString m_initialText;
    bool m_cancelled = false;
    bool m_ended = false;
};

// Drop-down list over one cell. Choosing an item, closing the list, Enter
// or a focus loss ends it with the selected item's text (empty when none is
// selected), Esc without; every end also tells the list's owner.
class CInPlaceList : public QComboBox, public InPlaceEditor {
    Q_OBJECT
public:
    CInPlaceList(CListCtrlEx* list, int row, int column, const QStringList& items, int selection);
    void EndEdit() override;
    void showPopup() override;
    void hidePopup() override;
    int Row() const { return m_row; }
    int Column() const { return m_column; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<CListCtrlEx> m_list;
    int m_row;
    int m_column;
    QStringList m_items;
    int m_selection;
    bool m_popupOpen = false;
    bool m_cancelled = false;
    bool m_ended = false;
};

} // namespace corvane
