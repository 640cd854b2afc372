#pragma once
#include <QMainWindow>

namespace corvane {

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
};

} // namespace corvane
