// "mp_options": the multiplayer options actor class, whose description
// (mpOPTIONS_DESC) is an actor description with one flag of its own.
//
// isClassSetUp is false in a new description and true once its one-time
// script set-up has run; a copy (a derived description) takes it from its
// source. RegisterScriptMethods runs the actor description's binding and,
// when that succeeds, the set-up once.
//
// Main thread only.
#pragma once

#include "engine/actor/ia_desc.h"
#include "engine/os/ds_class_mask.h"

class mpOPTIONS_DESC : public iactor {
public:
    void GetClassMask(dsCLASS_MASK& out) const override;
    // The actor binding, then (once, when it succeeded) the set-up.
    bool RegisterScriptMethods() override;
    bool IsClassSetUp() const { return m_isClassSetUp; }

    static dsCLASS_MASK s_classMask;

private:
    // The class's own script functions and events.
    bool SetUpClass();

    bool m_isClassSetUp = false;
};

// Registers "mp_options" under "iactor" (once); true, nothing done, without
// the actor registry; false without "iactor".
bool mpOptionsRegister();
