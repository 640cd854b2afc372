/*
 * Tracks under one mutex whether a link opening is under way and whether it is cancelled, with
 * g_CancelWait and g_hCancelOpening as the signals its waits see. BeginOpening and EndOpening
 * bracket an opening, while CancelOpening and CancelForShutdown raise both signals. A cancel count
 * lets a cancel made before BeginOpening still cancel the opening that the same command started.
 */
#include "link/module/KestrinLinkState.h"

namespace corvane {

void KestrinLinkState::BeginOpening(std::optional<uint64_t> cancelsSeen)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_opening = true;
    // With cancelsSeen 3 and a disconnect since then raising m_cancels to 4, the opening starts
    // already cancelled.
    const bool cancelled = m_closing || (cancelsSeen && *cancelsSeen != m_cancels);
    g_CancelWait = cancelled ? 1 : 0;
    if (cancelled)
        g_hCancelOpening.Set();
    else
        g_hCancelOpening.Reset();
}

bool KestrinLinkState::EndOpening()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_opening = false;
    return g_CancelWait.load() != 0;
}

bool KestrinLinkState::CancelOpening()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Counted even with no opening under way, so BeginOpening's count check can catch it later.
    ++m_cancels;
    if (!m_opening)
        return false;
    g_CancelWait = 1;
    g_hCancelOpening.Set();
    return true;
}

bool KestrinLinkState::Opening() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_opening;
}

uint64_t KestrinLinkState::Cancels() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cancels;
}

void KestrinLinkState::CancelForShutdown()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_closing = true;
    g_CancelWait = 1;
    g_hCancelOpening.Set();
}

std::string KestrinLinkState::KestrinVersion() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_version;
}

std::optional<KestrinDeviceInfo> KestrinLinkState::DeviceInfo() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_deviceInfo;
}

void KestrinLinkState::SetDeviceInfo(const KestrinDeviceInfo& info)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_deviceInfo = info;
    m_version = info.FirmwareVersion();
}

std::vector<uint8_t> KestrinLinkState::TakeReadSettings()
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint8_t> out;
    out.swap(m_readSettings);
    return out;
}

void KestrinLinkState::PutReadSettings(std::vector<uint8_t> settings)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_readSettings = std::move(settings);
}

} // namespace corvane
