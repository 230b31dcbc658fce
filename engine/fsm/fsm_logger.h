// The kind "logger": a state that keeps two texts, "activateMsg" and
// "deactivateMsg", for tools and reports; entering and leaving it do
// nothing else.
//
// Main thread.
#pragma once

#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_state.h"

class fsmLOGGER_DESC : public fsmSTATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsSTRING activateMsg;
    dsSTRING deactivateMsg;
};

class fsmLOGGER : public fsmSTATE_BASE {
public:
    void Enter() override {}
    void Exit() override {}
};

// Enters the kind "logger" in `factory`.
void fsmAddLoggerKind(fsmSTATE_FACTORY& factory);
