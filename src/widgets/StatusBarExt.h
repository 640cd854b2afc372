#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QColor>
#include <QLabel>
#include <QStatusBar>

namespace corvane {

class StatusBarExt;

// The handle an update handler gets for one pane.
class StatusExtCmdUI {
public:
    StatusExtCmdUI(StatusBarExt* bar, int index);
    virtual ~StatusExtCmdUI() = default;

    uint32_t m_nID;
    int m_nIndex;
    StatusBarExt* m_pOther;
    int m_nIndexMax;
    bool m_bEnableChanged = false;

    virtual void Enable(bool on = true);
    // Sets the pane's text (a coloured pane keeps its colours) and fits the
    // pane's width to it; the same text again repaints nothing.
    virtual void SetText(const QString& text);
    virtual void SetWidth(int width);
};

// Status bar with label panes; a pane given a back colour shows its text in
// that colour for the bar's life.
class StatusBarExt : public QStatusBar {
    Q_OBJECT
public:
    struct PaneRecord {
        int pane;
        QColor textColour;
        QColor backColour;
        QString text;
    };
    using UpdateHandler = std::function<void(StatusExtCmdUI&)>;

    explicit StatusBarExt(QWidget* parent = nullptr);
    ~StatusBarExt() override;

    // One pane per id (its objectName), showing the string-table text of the
    // id; id 0 is the stretching message pane with no text.
    bool SetIndicatorsEx(const uint32_t* ids, int count);
    void SetPaneBkColor(int pane, const QColor& colour);

    int PaneCount() const { return static_cast<int>(m_panes.size()); }
    QLabel* Pane(int index) const;
    uint32_t GetItemID(int index) const;
    int CommandToIndex(uint32_t id) const;
    QString GetPaneText(int index) const;
    void SetPaneText(int index, const QString& text);
    const PaneRecord* Record(int pane) const;

    // Handlers by pane id, run for each pane in index order by OnUpdateCmdUI.
    void SetUpdateHandler(uint32_t paneId, UpdateHandler handler);
    void OnUpdateCmdUI();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class StatusExtCmdUI;
    class PaneLabel;
    PaneRecord* RecordOf(int pane);
    void ApplyRecord(const PaneRecord& record);
    void RefreshColouredPanes();

    std::vector<QLabel*> m_panes;
    std::vector<uint32_t> m_ids;
    std::vector<std::unique_ptr<PaneRecord>> m_records;
    std::map<uint32_t, UpdateHandler> m_handlers;
};

} // namespace corvane
