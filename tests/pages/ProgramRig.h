#pragma once
// The running program on a new document, with the gestures the user makes on
// its programming pages.
#include <netinet/in.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QToolBar>
#include <QtTest/QtTest>

#include "../app/ShellTestSupport.h"
#include "PageTestSupport.h"
#include "app/CLogView.h"
#include "app/CMainFrame.h"
#include "app/CSheetMain.h"
#include "app/CUploadApp.h"
#include "document/AddressMap.h"
#include "document/CUploadDoc.h"
#include "document/FactoryDefaults.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageInst.h"
#include "pages/CPageMaster.h"
#include "pages/CReportDlg.h"
#include "widgets/InPlaceEditors.h"

namespace corvane::testing {

// The program started on a new document of one model.
struct Program {
    shelltest::Sandbox sandbox;
    CUploadApp app;
    CMainFrame* frame = nullptr;
    CSheetMain* sheet = nullptr;

    explicit Program(uint8_t code = kDefaultModelCode)
    {
        app.m_socketAddress = INADDR_LOOPBACK;
        if (!app.InitInstance({QStringLiteral("CorvaneRPS")}))
            return;
        frame = app.MainFrame();
        sheet = frame->GetSheet();
        SetModel(code);
    }
    CUploadDoc& Doc() { return app.Document(); }
    CUploadData& Data() { return app.Document().m_data; }
    CPageInst* Inst() { return sheet->m_pageInst; }
    CPageMaster* Master() { return sheet->m_pageMaster; }
    CReportDlg* Report() { return sheet->m_pageInst->m_pReportDlg; }

    // A new document of `code` with its factory defaults, shown by the pages.
    void SetModel(uint8_t code)
    {
        ProgramContext& ctx = app.Context();
        ctx.g_PanelModel.SetModel(code);
        BuildEepromMap(ctx.g_PanelModel, Data());
        ResetToDefaults(ctx.g_PanelModel, Data());
        frame->CheckModelChange();
        ImageToPages(sheet, &Doc(), frame->GetFormView());
    }
    void Show(int page)
    {
        QWidget* button = frame->PageBar()->widgetForAction(frame->Action(ID_PAGE_ONLINE + page));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(frame->GetActivePageIndex(), page);
    }
    bool Store() { return PagesToImage(frame->GetFormView(), &Doc()); }
    void Load() { ImageToPages(sheet, &Doc(), frame->GetFormView()); }
    uint8_t& Byte(int entry) { return Data().m_image[Data().m_eepromMap[entry].address]; }
};

// Replaces an edit's text as the user does.
inline void Type(QWidget* page, int id, const QString& text)
{
    auto* edit = GetDlgItemAs<QLineEdit>(page, id);
    QVERIFY(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

inline void Click(QWidget* page, int id)
{
    auto* check = GetDlgItemAs<QCheckBox>(page, id);
    QVERIFY(check);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
}

// Types into a cell of a grid list through its in-place editor.
inline void TypeCell(CListCtrlEx* list, int row, int column, const QString& text)
{
    ClickCell(list, row, column);
    auto* edit = qobject_cast<QLineEdit*>(list->OpenEditor());
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace corvane::testing
