// The tool states: behaviour that depends on the character's current tool
// (the kind of weapon the body holds: "HOLSTER", "GRENADE", ...). For both
// the tool "HOLSTER" counts as "HOLSTER_STEALTH" while the body is in
// stealth and, failing that, as "HOLSTER_WOUNDED" while it is wounded
// (bfsmToolStateTool).
//
// "tool_event_translator" re-raises the events it gets as the events the
// current tool's section of "toolTable" lists for them (each key an event,
// its value the target names; the single name "~clear~" removes what a
// parent description gave the event). An event is first dispatched as
// usual; then the tool's section, else the "COMMON" section, is searched,
// and an event missing there is looked up in "COMMON" too. "isOffRandom"
// raises every target in list order with the event's data; otherwise one
// target, chosen by the entry's cycle chooser (bfsmRANDOM_CYCLE: two
// targets alternate, one never follows itself). "isEventOnActivate" raises
// "tool_event_translator__activate" on entry; leaving always raises
// "tool_event_translator__deactivate". An event that reaches the state
// while it raises targets (a target naming its own event, or a ring of
// them) is dispatched but not translated again, so no table loops.
//
// "tool_action" plays the action of the current tool's section of
// "animation" (else of "COMMON"): "nameSeq" the variants ("nameSeqCommon"
// is added to every section's), "isPose" always the first variant through
// the pose blend, else the one the entry's cycle chooser gives next;
// "propAnimPlaying" raised each frame while the sequence plays;
// "isChooseOnce" is kept and changes nothing. While a weapon switch is
// pending the tool switched to is taken, as it stands. A tool change while
// the state runs switches to the new tool's action. The state may be left
// when its sequence loops or has played through. It answers the
// playing-sequence query (bfsmPLAYING_QUERY).
//
// The cycle choosers live in the description: every state of one
// description shares them. Every section name is taken as a tool.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_state_base.h"
#include "engine/ds/ds_flags.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_names.h"

class fsmSTATE_FACTORY;

// The tool the tool states look their sections up with.
dsSTRID bfsmToolStateTool(dsSTRID tool, uint32_t bodyFlags);

// "tool_event_translator__activate" and "tool_event_translator__deactivate".
const dsSTRID& bfsmGetToolTranslatorActivateEventId();
const dsSTRID& bfsmGetToolTranslatorDeactivateEventId();

struct bfsmTOOL_EVENT {
    dsSTRID event;
    dsVECTOR<dsSTRID> targets;
    mutable bfsmRANDOM_CYCLE cycle;
};

struct bfsmTOOL_SECTION {
    dsSTRID tool;
    dsVECTOR<bfsmTOOL_EVENT> events;   // sorted by event id value

    const bfsmTOOL_EVENT* Find(dsSTRID event) const;
};

class bfsmTOOL_EVENT_TRANSLATOR_DESC : public bfsmBODY_STATE_DESC {
public:
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    const bfsmTOOL_SECTION* Find(dsSTRID tool) const;
    // The "COMMON" section; null without one.
    const bfsmTOOL_SECTION* Default() const { return defaultSection >= 0 ? &toolTable[defaultSection] : nullptr; }

    bool isEventOnActivate = false;
    bool isOffRandom = false;
    dsVECTOR<bfsmTOOL_SECTION> toolTable;   // sorted by tool id value
    int32_t defaultSection = -1;
};

class bfsmTOOL_EVENT_TRANSLATOR_STATE : public bfsmBODY_STATE {
public:
    bfsmTOOL_EVENT_TRANSLATOR_STATE() { UseEventHook(); }
    void Enter() override;
    void Exit() override;

protected:
    // The body state's handlers, then the event translated for the current
    // tool (not those it raises itself).
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;

private:
    const bfsmTOOL_EVENT_TRANSLATOR_DESC* Desc() const
    {
        return static_cast<const bfsmTOOL_EVENT_TRANSLATOR_DESC*>(GetDescription());
    }

    bool m_translating = false;
};

struct bfsmTOOL_ACTION_ENTRY {
    dsSTRID tool;
    dsVECTOR<dsSTRID> nameSeq;
    STRID_FLAGS propAnimPlaying;
    bool isPose = false;
    bool isChooseOnce = false;
    mutable bfsmRANDOM_CYCLE cycle;
};

class bfsmTOOL_ACTION_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    // The entry of the tool; -1 when none.
    int32_t Find(dsSTRID tool) const;

    dsSTRID nameSeqCommon;
    dsVECTOR<bfsmTOOL_ACTION_ENTRY> animation;
};

class bfsmTOOL_ACTION_STATE : public bfsmBODY_STATE {
public:
    void Enter() override;
    void Update(float dt) override;
    // The entry's "propAnimPlaying" while the sequence plays.
    void ApplyFrame() override;
    // True when the sequence cannot end or has ended.
    bool IsFinished() override { return !m_canEnd || m_ended; }
    void BindAnimations(const objBODY_SET& set) override;

    bool OnPlayingQuery(bfsmPLAYING_QUERY* query);

    const animSEQ_REF& GetSequence() const { return m_sequence; }
    int32_t GetEntry() const { return m_entry; }

private:
    const bfsmTOOL_ACTION_DESC* Desc() const { return static_cast<const bfsmTOOL_ACTION_DESC*>(GetDescription()); }
    void ChooseByTool();

    animSEQ_REF m_sequence;
    int32_t m_entry = -1;
    bool m_ended = false;
    bool m_canEnd = false;
    bool m_resolved = false;
    dsVECTOR<dsVECTOR<animSEQ_REF>> m_variants;   // per entry of the description
};

void bfsmAddToolEventTranslatorKind(fsmSTATE_FACTORY& registry);
void bfsmAddToolActionKind(fsmSTATE_FACTORY& registry);
