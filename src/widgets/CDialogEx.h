#pragma once
#include <QDialog>

#include "widgets/DataExchange.h"

namespace corvane {

// The dialog base: a QDialog whose members are exchanged with its controls
// through DoDataExchange / UpdateData.
class CDialogEx : public QDialog, public DataExchangeHost {
    Q_OBJECT
public:
    explicit CDialogEx(QWidget* parent = nullptr)
        : QDialog(parent)
    {
    }
    QWidget* ExchangeWidget() override { return this; }
};

} // namespace corvane
