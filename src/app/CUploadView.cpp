/*
 * Shows the link traffic as four text lines: a timer owned by the widget asks for a repaint every
 * refreshMs, and each repaint takes a fresh copy of the lines from the shared upload data and
 * draws them one per 20-pixel row.
 */
#include "app/CUploadView.h"

#include <mutex>

#include <QPainter>
#include <QTimer>

#include "link/session/CUploadData.h"

namespace corvane {

CUploadView::CUploadView(CUploadData& data, int refreshMs, QWidget* parent)
    : QWidget(parent)
    , m_data(data)
    , m_font(QStringLiteral("Courier New"))
{
    // The monospace hint lets Qt pick another fixed-width font when Courier New is not installed.
    m_font.setStyleHint(QFont::Monospace);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer->start(refreshMs);
}

QStringList CUploadView::TrafficLines() const
{
    // Both locks are held for the whole copy, queue first, so the received and sent lines come
    // from one moment.
    std::lock_guard<std::mutex> queueLock(m_data.m_queueLock);
    std::lock_guard<std::mutex> trafficLock(m_data.m_trafficLock);
    return {
        QStringLiteral("RxB:") + QString::fromStdString(m_data.m_rxHistory.Dump()),
        QStringLiteral("RxC:") + QString::fromStdString(m_data.m_rxText),
        QStringLiteral("TxB:") + QString::fromStdString(m_data.m_txHistory.Dump()),
        QStringLiteral("TxC:") + QString::fromStdString(m_data.m_txText),
    };
}

void CUploadView::paintEvent(QPaintEvent*)
{
    const QStringList lines = TrafficLines();
    QPainter painter(this);
    painter.setFont(m_font);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(0, 20 * i, width(), 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lines[i]);
}

} // namespace corvane
