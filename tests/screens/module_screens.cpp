// The communicator-module page without a module, and after the device
// information of three module types (the first with its settings read, and
// so again while a firmware update runs: the PGM buttons greyed).
#include <QCoreApplication>
#include <QTemporaryDir>

#include "ScreenRegistry.h"
#include "document/ConfigPath.h"
#include "widgets/WindowMessageTarget.h"
#include "link/module/KestrinDeviceInfo.h"
#include "link/session/ProgramContext.h"
#include "pages/CPageKestrin.h"
#include "platform/Messages.h"

namespace corvane::screens {
namespace {

// One context for every state, as the program has one; never opened.
ProgramContext& Context()
{
    static ProgramContext* ctx = [] {
        static QTemporaryDir dir; // no "Kestrin.def" there: the built-in record
        g_ConfigPath = dir.filePath("ZoduzARA.cfg").toStdString();
        return new ProgramContext;
    }();
    return *ctx;
}

KestrinDeviceInfo Info(uint8_t type)
{
    KestrinDeviceInfo info;
    info.deviceClass = 1;
    info.typeCode = type;
    info.hardwareMajor = 2;
    info.hardwareMinor = 1;
    info.firmware = {7, 0, 3, 1};
    info.account = 0x1234;
    info.localPort = 51069;
    info.password = {'5', '9', '3', '7'};
    info.deviceId = 0x00A1B2C3;
    info.serialNumber = 4711;
    info.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    info.input1 = 1;
    info.pgm = {1, 0, 1, 0};
    info.linkType = KestrinDeviceInfo::kLinkEthernet;
    info.fromAddress = 0x7F000001;
    return info;
}

Screen ModulePage(std::optional<uint8_t> type, bool read = false, bool updating = false)
{
    ProgramContext& ctx = Context();
    ctx.kestrin.g_FirmwareUpdating = updating ? 1 : 0;
    // Capabilities as the device information leaves them (the defaults before any).
    const KestrinModuleType t = type ? Info(*type).Type() : KestrinModuleType{"", 4, true, true, false};
    ctx.kestrin.g_KestrinPgmCount = t.pgmCount;
    ctx.kestrin.g_KestrinHasInputs = t.hasInputs;
    ctx.kestrin.g_KestrinHasTamper = t.hasTamper;
    ctx.kestrin.g_KestrinHasGprs = t.hasGprs;
    auto page = std::make_unique<CPageKestrin>();
    page->SetContext(ctx);
    page->OnSetActive();
    if (type)
        page->ShowKestrinDeviceInfo(Info(*type));
    if (read) {
        KestrinSettings k = KestrinDefaultSettings;
        k.SetWord(KestrinSettings::kAccount, 0x1234);
        k.SetText(KestrinSettings::kServer1 + KestrinSettings::kServerAddress, KestrinSettings::kServerAddressSize,
                  "monitoramento.exemplo");
        k.SetWord(KestrinSettings::kServer1, 0x0025); // in use, host name, KestrinCom, encrypted
        k.SetWord(KestrinSettings::kPgmTimes, 120);
        k.SetWord(KestrinSettings::kPgmTimes + 2, 90);
        page->Serialize(k, false);
    }
    if (type)
        page->SetKestrinIoStates(0x05, 0);
    page->UpdateCommandButtons();
    return Screen{std::move(page), {}};
}

const bool kDisconnected = RegisterScreen("module-disconnected", [] { return ModulePage(std::nullopt); });
const bool kType0Read = RegisterScreen("module-type0-read", [] { return ModulePage(0, true); });
const bool kUpdating = RegisterScreen("module-updating", [] { return ModulePage(0, true, true); });
const bool kType8 = RegisterScreen("module-type8", [] { return ModulePage(8); });
const bool kType17 = RegisterScreen("module-type17", [] { return ModulePage(17); });

} // namespace
} // namespace corvane::screens
