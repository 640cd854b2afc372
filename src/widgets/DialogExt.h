#pragma once
#include "widgets/CDialogEx.h"

namespace corvane {

// Common base of the connection and firmware-update dialogs; adds nothing.
class DialogExt : public CDialogEx {
    Q_OBJECT
public:
    explicit DialogExt(QWidget* parent = nullptr)
        : CDialogEx(parent)
    {
    }
};

} // namespace corvane
