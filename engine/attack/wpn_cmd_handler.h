// The weapon's state kind "wpn_cmd" of the weapon's state factory
// "weapon": a table-driven reaction for named events, for the activation,
// deactivation and update of its state, and for the animation events of
// the weapon model's body set.
//
//   fire {
//       type = "wpn_cmd"
//       attack = 1                       // the attack its weapon events carry
//       event { shot_done = ["reload", "sml__empty"] }
//       func { activate = ["shoot"]; deactivate = ["setseq__slide:0"] }
//       af { eject = ["setseq__shell:4"] }
//   }
//
// Each key of "event", "af" and "func" whose value is an array is one
// reaction, keyed by the key's name (a key read again replaces its
// reaction). Its string elements, in order (others are skipped): "sml__FLAG" raises the action flag
// FLAG on the weapon's machine property (fsm_action_flags.h: the first 64
// flags of the property have a bit, later ones are only registered),
// "setseq__TEXT" sets sequences of the weapon model's body set
// (fsmParseSetSequence: each named animation the set knows is played from
// its value, held there, on the layer that plays it); any other non-empty
// element is a weapon event raised on the weapon (wpnSendCommand with
// {attack}). A prefix alone adds nothing.
//
// The state: on "ent_hld" it finds the entity's "fsm" property (the
// weapon) and instance; "wpn__init" gives it an attached object (kept, not
// owned). Enter runs the "func" reaction "activate" (and clears the
// body-set mark when there are "af" reactions), Exit "deactivate", Update
// the "af" reaction of each animation event current on the body set
// (setting the body-set mark when one ran), then "update". Every event
// first runs the common handlers, then the "event" reaction of its name.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/fsm/fsm_state.h"

class entENTITY;
class objINSTANCE;
class propFSM;
class fsmSTATE_FACTORY;

// One reaction: what a key raises, the flags it sets, the sequence
// commands it runs.
struct wpnCMD_REACTION {
    dsSTRID key;
    std::vector<dsSTRID> events;
    std::vector<dsSTRID> flags;
    std::vector<dsSTRING> sequences;
};

// Reactions sorted by key.
class wpnCMD_TABLE {
public:
    // Reads every key of the section whose value is an array of strings.
    void Read(const psSECTION& section);
    // Replaces the reaction of its key, or inserts it in key order.
    void Put(wpnCMD_REACTION reaction);
    const wpnCMD_REACTION* Find(dsSTRID key) const;
    bool IsEmpty() const { return m_reactions.empty(); }
    int32_t Count() const { return int32_t(m_reactions.size()); }

private:
    std::vector<wpnCMD_REACTION> m_reactions;
};

class WPN_CMD_DESC : public fsmSTATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    int32_t attack = 0;
    wpnCMD_TABLE events;
    wpnCMD_TABLE bodySet;
    wpnCMD_TABLE lifecycle;
};

class WPN_CMD : public fsmSTATE_BASE {
public:
    WPN_CMD() { UseEventHook(); }

    void Enter() override;
    void Exit() override;
    void Update(float dt) override;

    // "ent_hld": the entity's "fsm" property and instance.
    void OnEntityHolder(entENTITY* entity);
    // "wpn__init": the attached object.
    void OnAttach(void* object) { m_attached = object; }

    // Runs the table's reaction of the key; false when it has none.
    bool RunReaction(const wpnCMD_TABLE& table, dsSTRID key);

    void SetWeapon(propFSM* weapon, objINSTANCE* instance)
    {
        m_weapon = weapon;
        m_instance = instance;
    }
    void* GetAttached() const { return m_attached; }
    uint8_t GetBodySetMark() const { return m_bodySetMark; }

protected:
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;

private:
    const WPN_CMD_DESC* Desc() const { return static_cast<const WPN_CMD_DESC*>(GetDescription()); }

    propFSM* m_weapon = nullptr;
    objINSTANCE* m_instance = nullptr;
    void* m_attached = nullptr;
    uint8_t m_bodySetMark = 1;
};

// Enters "wpn_cmd" in the factory (replacing a kind of that name).
void wpnAddCmdKind(fsmSTATE_FACTORY& factory);
// The weapon's state factory "weapon": the common kinds and "wpn_cmd",
// made on the first call and kept in the description library.
fsmSTATE_FACTORY& wpnGetStateFactory();
