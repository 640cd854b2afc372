/*
 * Runs the panel login as a state machine that the worker calls once per received frame, with
 * data.m_step choosing the stage. Step 1 checks the panel's model report and answers its
 * challenges until a frame starting with 0x13 arrives. Step 2 waits for a fixed four-byte request
 * to be echoed. Step 3 compares the Panel ID and PC ID read from the panel with the session's
 * copies. Step 4 reads a session flag byte and either goes online or moves to step 5, which writes
 * a flag and then asks for the session's end; while a reply does not match, each step resends its
 * own request.
 */
#include "link/session/PanelLogin.h"

#include <mutex>

#include "link/wire/FrameBuilders.h"
#include "link/operations/OperationFinish.h"
#include "link/session/ProgramContext.h"
#include "platform/Messages.h"

namespace corvane {

namespace {

// Text ids posted to the main window: the first as panel status, the rest through Fail as
// WM_SHOW_MESSAGE.
constexpr uint32_t kCheckingIdsText = 20;
constexpr uint32_t kWrongPanelIdText = 8;
constexpr uint32_t kWrongPcIdText = 9;
constexpr uint32_t kNewerPanelText = 5184;
constexpr uint32_t kUnknownPanelText = 5185;
constexpr uint32_t kCountsTooLargeText = 5912;
constexpr uint32_t kWriteDroppedText = 5913;

// Reported model codes accepted, inclusive; above the range is a newer panel, below it an unknown
// one.
constexpr uint8_t kLowestModelCode = 0x21;
constexpr uint8_t kHighestModelCode = 0x29;

// RAM location table positions used here.
constexpr size_t kSessionFlagAddress = 48; // read at the end of the login
constexpr size_t kSessionFlagBit = 49;     // the bit tested in it
constexpr size_t kSetFlagAddress = 39;     // written when that bit is set
constexpr size_t kSetFlagBit = 41;         // the bit set there

// Low byte of the Panel ID address in memory page 4: the four-byte read
// returns Panel ID and PC ID, high bytes first.
constexpr uint8_t kIdReadOffset = static_cast<uint8_t>(ee_panel_id.address & 0xFF);

// The length test comes first, so a short frame is never read past its end.
bool Starts(const CCommBuff& f, size_t minLength, uint8_t first)
{
    return f.length >= minLength && f.bytes[0] == first;
}

// Returns void so that a step can end with `return Fail(...)` and send nothing more.
void Fail(CUploadData& data, uint32_t text, bool& failed)
{
    PostToMainWindow(data, WM_SHOW_MESSAGE, text, 0);
    failed = true;
}

} // namespace

// Each of 16 rounds shifts right once: an odd value first has the PC ID's high byte XORed in and
// gets bit 15 set, an even value has the low byte XORed into its high byte; e.g. challenge 1 with
// PC ID 0 becomes 0x8000, and the next fifteen shifts bring it back to 1.
uint16_t ChallengeResponse(uint16_t challenge, uint16_t pcId)
{
    uint16_t h = challenge;
    for (int round = 0; round < 16; ++round) {
        if (h & 1)
            h = static_cast<uint16_t>(((h ^ (pcId & 0xFF00)) >> 1) | 0x8000);
        else
            h = static_cast<uint16_t>((h ^ ((pcId & 0x00FF) << 8)) >> 1);
    }
    return h;
}

void CmdLogin(ProgramContext& ctx, CUploadData& data, LoginState& login, const CCommBuff& rx, CCommBuff& toSend,
              bool& failed, bool& endRequested)
{
    SetPanelStatus(data, kCheckingIdsText);
    const auto& ram = data.m_ramLocations;
    const uint8_t flagAddress = ram[kSessionFlagAddress];
    const uint8_t flagBit = ram[kSessionFlagBit];
    const uint8_t setAddress = ram[kSetFlagAddress];
    const uint8_t setBit = ram[kSetFlagBit];
    // A bit number of 8 or more gives mask 0; e.g. bit 3 gives 0x08.
    const uint8_t setMask = setBit < 8 ? static_cast<uint8_t>(1u << setBit) : 0;

    switch (data.m_step.load()) {
    case 1:
        if (Starts(rx, 7, 0x05)) {
            const uint8_t code = rx.bytes[1];
            const int users = rx.bytes[2], zones = rx.bytes[3], pgms = rx.bytes[4];
            // Model code is checked before the counts, so a panel outside the range fails with the
            // model text even when its counts are too large.
            if (code > kHighestModelCode)
                return Fail(data, kNewerPanelText, failed);
            if (code < kLowestModelCode)
                return Fail(data, kUnknownPanelText, failed);
            if (users > kMaxUsers || zones > kMaxZones || pgms > kMaxPgms)
                return Fail(data, kCountsTooLargeText, failed);
            // Kept for FinishLogin, which then holds a queued code for AcknowledgeModel or drops a
            // queued write.
            if (code != ctx.g_PanelModel.Code())
                login.modelChanged = true;
            {
                // A save meanwhile writes the model code with the image it belongs to.
                std::lock_guard<std::mutex> lock(data.m_imageLock);
                ctx.g_PanelModel.SetReportedModel(code, users, zones, pgms);
            }
            PostToMainWindow(data, WM_PANEL_STATUS, STATUS_MODEL, 0);
            // The challenge is frame bytes 5 and 6, high byte first.
            const uint16_t answer =
                ChallengeResponse(static_cast<uint16_t>(rx.bytes[5] << 8 | rx.bytes[6]), login.pcId);
            // Counted after the answer is computed: the seventh challenge in one login fails
            // instead of being answered.
            if (++login.attempts > kMaxChallengeAnswers)
                return Fail(data, kWrongPcIdText, failed);
            make_packet(toSend, 4, 0x05, answer >> 8, answer & 0xFF, 0x10);
        } else if (Starts(rx, 2, 0x13)) {
            data.m_step = 2;
            make_packet(toSend, 4, 0xE5, 0x88, 0x6F, 0x04);
        }
        break;

    case 2:
        // Only an exact echo of the request advances; anything else repeats it.
        if (rx.length >= 4 && MatchFrameBytes(4, rx.bytes, 0xE5, 0x88, 0x6F, 0x04)) {
            data.m_step = 3;
            make_packet(toSend, 2, 0x73, kIdReadOffset);
        } else {
            make_packet(toSend, 4, 0xE5, 0x88, 0x6F, 0x04);
        }
        break;

    case 3:
        if (rx.length >= 6 && MatchFrameBytes(2, rx.bytes, 0x77, kIdReadOffset)) {
            const uint16_t panelId = login.panelId;
            const uint16_t pcId = login.pcId;
            // Both IDs are compared high byte first, Panel ID before PC ID.
            if (rx.bytes[2] != (panelId >> 8) || rx.bytes[3] != (panelId & 0xFF))
                return Fail(data, kWrongPanelIdText, failed);
            if (rx.bytes[4] != (pcId >> 8) || rx.bytes[5] != (pcId & 0xFF))
                return Fail(data, kWrongPcIdText, failed);
            data.m_step = 4;
            make_packet(toSend, 4, 0xE5, 0x90, flagAddress, 0x00);
        } else {
            make_packet(toSend, 2, 0x73, kIdReadOffset);
        }
        break;

    case 4:
        if (rx.length >= 4 && MatchFrameBytes(3, rx.bytes, 0xE5, 0x90, flagAddress)) {
            const uint8_t value = rx.bytes[3];
            // With a bit number of 8 or more the test is false and the login goes online.
            if (flagBit < 8 && ((value >> flagBit) & 1)) {
                data.m_step = 5;
                make_packet(toSend, 4, 0xE5, 0x82, setAddress, setMask);
                break;
            }
            // Online. Returning to idle and taking up a queued operation is
            // one step, so a code given meanwhile is not lost; a write queued
            // for another model is dropped (it would send that model's
            // factory defaults to the panel).
            ctx.g_Online = 1;
            int dropped = OP_NONE;
            data.FinishLogin(login.modelChanged, &dropped);
            NotifyOperationFinished(ctx, data);
            make_packet(toSend, 2, 0xE3, 0x01);
            if (dropped != OP_NONE)
                PostToMainWindow(data, WM_SHOW_MESSAGE, kWriteDroppedText, 0);
        } else {
            make_packet(toSend, 4, 0xE5, 0x90, flagAddress, 0x00);
        }
        break;

    case 5:
        if (rx.length >= 4 && MatchFrameBytes(3, rx.bytes, 0xE5, 0x82, setAddress)) {
            ctx.g_Online = 1;
            // Online, but the operation is finished and the session ends at the panel's next frame
            // instead of going idle.
            FinishOperation(ctx, data);
            endRequested = true;
        } else {
            make_packet(toSend, 4, 0xE5, 0x82, setAddress, setMask);
        }
        break;

    default:
        break;
    }
}

} // namespace corvane
