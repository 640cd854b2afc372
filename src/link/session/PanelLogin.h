#pragma once
#include <cstdint>

#include "link/wire/CCommBuff.h"
#include "link/session/CUploadData.h"

namespace corvane {

struct ProgramContext;

// The panel's 16-bit challenge answered with the PC ID as the key.
uint16_t ChallengeResponse(uint16_t challenge, uint16_t pcId);

// At most this many challenges are answered in one login.
constexpr int kMaxChallengeAnswers = 6;

// What one login keeps between frames.
struct LoginState {
    int attempts = 0;          // challenges answered so far
    bool modelChanged = false; // the panel reported another model than the document's
    // The IDs this login answers with (the session's copy of the settings).
    uint16_t panelId = 0;
    uint16_t pcId = 0;
};

// The login, called by the worker for every frame while OP_LOGIN runs, with
// the session block's m_step (1 at the start). Leaves its next frame in
// toSend (unchanged: the same request again). `failed` ends the session at
// once without a further frame; `endRequested` ends it at the panel's next
// frame.
void CmdLogin(ProgramContext& ctx, CUploadData& data, LoginState& login, const CCommBuff& received,
              CCommBuff& toSend, bool& failed, bool& endRequested);

} // namespace corvane
