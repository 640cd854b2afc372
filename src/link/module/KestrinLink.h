#pragma once
// The module link as a whole: opening, link state, module commands,
// keep-alive and the module page's threads.
#include "link/module/ConnectMode.h"
#include "link/module/KeepAliveThread.h"
#include "link/module/KestrinCommands.h"
#include "link/module/KestrinConnect.h"
#include "link/module/KestrinDeviceInfo.h"
#include "link/module/KestrinLinkState.h"
#include "link/module/KestrinSettings.h"
#include "link/module/KestrinText.h"
#include "link/module/KestrinThreads.h"
#include "link/module/LinkDown.h"
