// The kind "prop_list": while it is active its state answers the property
// query with a list of flags.
//
// Description keys: "properties" (names, kept sorted by id and without
// duplicates; empty names skipped) and "onActivate" (one name). The query
// fsmNOTIFY_GET_PROPS receives the flags of "properties" on every ask, and
// the flag of "onActivate" on the first ask after each Enter only. A name
// whose number in the name list lies beyond a flag set (512 and above) has
// no flag and is left out.
//
// Main thread.
#pragma once

#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_state.h"

// The property query: each answering state ORs its flags in.
struct fsmNOTIFY_GET_PROPS {
    STRID_FLAGS flags;
};

class fsmPROP_LIST_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<dsSTRID> properties;   // sorted by id, unique
    dsSTRID onActivate;
    // The flags of `properties` that fit in a set.
    STRID_FLAGS propertyFlags;
};

class fsmPROP_LIST : public fsmSTATE_BASE {
public:
    void Update(float dt) override;
    void Enter() override;
    void Exit() override;

    bool OnGetProps(fsmNOTIFY_GET_PROPS* query);

    bool IsJustActivated() const { return m_justActivated; }
    // Flags other states may add while this one is active; emptied on
    // Enter and at every update.
    STRID_FLAGS& ExtraFlags() { return m_extra; }

private:
    bool m_justActivated = false;
    STRID_FLAGS m_extra;
};

// Enters the kind "prop_list" in `factory`.
void fsmAddPropListKind(fsmSTATE_FACTORY& factory);
