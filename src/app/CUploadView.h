#pragma once
#include <QFont>
#include <QWidget>

namespace corvane {

class CUploadData;

// The traffic pane above the form view: the bytes and texts last received
// from and sent to the panel.
class CUploadView : public QWidget {
    Q_OBJECT
public:
    // Repaints every `refreshMs` while shown (no more often than the online
    // page's clock, so it never wakes an idle window more).
    CUploadView(CUploadData& data, int refreshMs = 1000, QWidget* parent = nullptr);

    // The four lines it shows: "RxB:", "RxC:", "TxB:", "TxC:" with their contents.
    QStringList TrafficLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CUploadData& m_data;
    QFont m_font;
};

} // namespace corvane
