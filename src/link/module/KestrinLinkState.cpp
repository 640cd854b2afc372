#include "link/module/KestrinLinkState.h"

namespace corvane {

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
