#include "pages/CPageLog.h"

#include <QComboBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace corvane {

CPageLog::CPageLog(QWidget* parent)
    : CPropertyPage(IDD, parent)
    , m_listChooser(new QComboBox(this))
    , m_eventList(new QListWidget(this))
{
    m_listChooser->setObjectName(QString::number(IDC_LIST_CHOOSER));
    m_eventList->setObjectName(QString::number(IDC_EVENT_LIST));
    m_eventList->setMinimumSize(640, 420);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_listChooser);
    layout->addWidget(m_eventList, 1);
}

void CPageLog::ShowEventLists(const std::vector<std::string>& names, const std::vector<std::string>& firstList)
{
    m_listChooser->clear();
    for (const std::string& name : names)
        m_listChooser->addItem(QString::fromStdString(name));
    m_eventList->clear();
    if (names.empty())
        return;
    m_listChooser->setCurrentIndex(0);
    for (const std::string& line : firstList)
        m_eventList->addItem(QString::fromStdString(line));
}

std::vector<std::string> CPageLog::ListedLines() const
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(m_eventList->count()));
    for (int i = 0; i < m_eventList->count(); ++i)
        lines.push_back(m_eventList->item(i)->text().toStdString());
    return lines;
}

} // namespace corvane
