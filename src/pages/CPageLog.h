#pragma once
#include <string>
#include <vector>

#include "pages/CPropertyPage.h"

class QComboBox;
class QListWidget;

namespace corvane {

// The event-log page: the downloaded event lists, one shown at a time.
class CPageLog : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int IDD = 155;
    static constexpr int IDC_LIST_CHOOSER = 2501;
    static constexpr int IDC_EVENT_LIST = 2502;

    explicit CPageLog(QWidget* parent = nullptr);

    // The chooser gets the lists' names with item 0 selected, the list the
    // lines of that list. Without any list both stay empty.
    void ShowEventLists(const std::vector<std::string>& names, const std::vector<std::string>& firstList);
    // The lines of the list on screen, top to bottom.
    std::vector<std::string> ListedLines() const;

    QComboBox* m_listChooser;
    QListWidget* m_eventList;
};

} // namespace corvane
