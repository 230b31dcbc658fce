// The kind "anim": the sequence player, which plays animation sequences of
// its entity's 3D instance while it is active.
//
// Description keys: "nameSeq" (sequence names; a name with "*" stands for
// every sequence whose name begins with the text before the star, in the
// set's order; a list given replaces the inherited one), "playRate" (the
// speed, one number or a range drawn at each play; 1 without one),
// "isClamp" (keep the sequence at its end rather than play another),
// "isAlwaysSkippable" (always finished), "isManualUpdate" (the time moves
// only by "anim_manual__set_fraction").
//
// On "ent_hld" the player takes the animation set of the entity's instance
// and resolves its names there (names the set lacks are skipped). Enter
// plays one of the resolved sequences, drawn at random; an update plays
// another once the sequence has ended (unless clamped or manual) or is no
// longer active. The player is finished when nothing plays or its sequence
// has reached its end.
//
// Main thread.
#pragma once

#include "engine/anim/anm_body_set.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_event_id.h"
#include "engine/fsm/fsm_rand_value.h"
#include "engine/fsm/fsm_state.h"

class entENTITY;

class fsmANIM_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<dsSTRING> sequenceNames;
    fsmRAND_VALUE playRate;
    bool clamp = false;
    bool alwaysSkippable = false;
    bool manualUpdate = false;
};

class fsmANIM : public fsmSTATE_BASE {
public:
    void Update(float dt) override;
    void Enter() override;
    bool IsFinished() override;

    // "ent_hld": the entity's animation set, and the list resolved in it.
    void OnEntityHolder(entENTITY* entity);
    // Resolves the description's names in `set` (null: an empty list).
    void UseBodySet(objBODY_SET* set);
    // "anim_manual__set_fraction": moves the playing sequence to the
    // fraction (0..1) of its length.
    void SetFraction(float* fraction);

    const dsVECTOR<anmSEQ_KEY>& GetSequences() const { return m_sequences; }
    anmSEQ_KEY GetCurrent() const { return m_current; }

private:
    const fsmANIM_DESC* Desc() const { return static_cast<const fsmANIM_DESC*>(GetDescription()); }
    void Play();

    dsVECTOR<anmSEQ_KEY> m_sequences;
    anmSEQ_KEY m_current;
    objBODY_SET* m_set = nullptr;
};

// "ent_hld": the entity (entENTITY*) is handed to the states of a machine.
const fsmKEPT_EVENT_ID& fsmGetEntHolderEventId();

// Enters the kind "anim" in `factory`.
void fsmAddAnimKind(fsmSTATE_FACTORY& factory);
