// The move controller "move_ctrl" and the move follower "move_sync".
//
// "move_ctrl" walks a character to a target with direction-dependent
// animations in three phases: 0 start, 1 loop, 2 stop. Its "dirMap" names
// entries (a section of entry sections, in order, or a list of sections
// with "name"): an entry is the group of its animations in "animation" (a
// variant table with the keys "start", "loop" and "stop"), chosen by the
// angle to the goal within its "bounds" and "eps" (as the goal
// controllers', bsm_goal_ctrl.h) or, with "isEvent", by its "id" event
// (default: its name). The angle is the move direction's to the facing
// ("isAimed": to the look direction; a local player's: its wanted
// orientation's to world forward). "isAnyLast": every move request is the
// last one (the stop distance is always published); "isPropRot": the body
// turns proportionally while the state runs.
//
// Entry: the phase the body remembers of a move controller left this
// frame, else loop when the character's current animation is a START
// one, else start. Each frame: the current target becomes the body's move
// target; the entry's animation of the phase plays (an entry without
// start animations goes to the loop phase); the animation's DIRECTION
// turns the aim direction (FRONT along the move, BACK against it, LEFT
// and RIGHT across); the stop distance (the stop animation's LINEAR_DIST
// times the instance's mean scale) is published while the move is the
// last. The sequence of a phase is drawn uniformly from its list when the
// phase or entry changes (bfsmMoveCtrlPick) and kept while the list holds
// it. After the frame: the mover's stop request starts the stop phase; a
// stop that has played through ends the move when the body arrived or a
// stay was asked ("move__stay"), else the controller starts again towards
// the pending target; arrival raises the property `move_stop`. A move
// request in the stop phase only changes the pending target.
//
// Records: the change {entry index (8 bits), description id (32)}, sent
// when an event selects an entry on the machine that owns the state's
// synchronisation (entries past 255 are not sent); an index at or past
// the entry count, or another description's, is dropped. The update {move target from the instance
// (packed vector, at most 40), last move (1 bit)}; a received target
// outside the level's box is clamped to it.
//
// "move_sync" makes a remote character follow its owner's move target and
// wanted orientation (the floor state's update record, bfsmFLOOR_SYNC_REC:
// the offset clamped to 40, the orientation for a local player). A zero,
// NaN or infinite received orientation keeps the previous one; a target
// outside the level's box is clamped to it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/body/bsm_state_base.h"
#include "engine/body/bsm_variant_table.h"
#include "engine/ds/ds_vector.h"
#include "engine/fsm/fsm_sync.h"

namespace ds {
class BIT_STREAM;
}
class fsmSTATE_FACTORY;
struct bfsmMOVE_REQUEST;

// The phases of a move controller.
enum : int32_t {
    bfsmMOVE_CTRL_START = 0,
    bfsmMOVE_CTRL_LOOP = 1,
    bfsmMOVE_CTRL_STOP = 2,
};

// The unset target.
inline constexpr float bfsmMOVE_UNSET = 2000000.0f;
// The longest target offset the update record carries.
inline constexpr float bfsmMOVE_OFFSET_MAX = 40.0f;

// A uniform draw of one of `count` entries (0 for fewer than two) with the
// shared random generator.
int32_t bfsmMoveCtrlPick(int32_t count);

struct bfsmMOVE_CTRL_ENTRY {
    dsSTRID name;
    dsSTRID id;
    float low = -2000000.0f;
    float high = 2000000.0f;
    float eps = 10.0f;
};

class bfsmMOVE_CTRL_CHANGE : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    // False for an index at or past the owner's entry count, or another
    // description's id.
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    int32_t entry = 0;
    uint32_t descId = 0;
};

class bfsmMOVE_CTRL_SYNC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    m3dV offset{0.0f, 0.0f, 0.0f};
    bool lastMove = false;
};

class bfsmMOVE_CTRL_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    void CollectAnimationNames(dsVECTOR<dsSTRID>& names) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsVECTOR<bfsmMOVE_CTRL_ENTRY> dirMap;
    animVARIANT_TABLE animation;
    bool isAimed = false;
    bool isEvent = false;
    bool isAnyLast = false;
    bool isPropRot = false;
};

class bfsmMOVE_CTRL_STATE : public bfsmBODY_STATE {
public:
    bfsmMOVE_CTRL_STATE() { UseEventHook(); }
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    // What the frame's animation and motion tell: the phase changes.
    void ApplyFrame() override;
    bool IsFinished() override { return m_canLeave; }
    void BindAnimations(const objBODY_SET& set) override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override;

    void OnMoveSet(bfsmMOVE_REQUEST* request);
    void OnStay();
    void OnChangeApply(fsmSYNC_RECORD* record);
    void OnSyncUpdate(fsmSYNC_RECORD* record);
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);

    // The description's name as the change record carries it.
    uint32_t DescriptionId() const;
    int32_t EntryCount() const;

    int32_t GetPhase() const { return m_phase; }
    int32_t GetEntry() const { return m_entry; }
    const animSEQ_REF& GetSequence() const { return m_sequence; }
    const m3dV& GetPendingTarget() const { return m_pending; }
    const m3dV& GetCurrentTarget() const { return m_current; }
    bool IsStayRequested() const { return m_stay; }

protected:
    // The handlers, then (with "isEvent") the entry the event selects.
    void ReceiveEvent(fsmEVENT_ID eventId, void* data) override;

private:
    const bfsmMOVE_CTRL_DESC* Desc() const { return static_cast<const bfsmMOVE_CTRL_DESC*>(GetDescription()); }
    void ChooseEntry(const LOOK_FRAME& frame);
    // The phase's animations of the current entry; null when none.
    const dsVECTOR<animSEQ_REF>* Animations(int32_t phase) const;
    void SetTarget(const m3dV& target);

    int32_t m_phase = bfsmMOVE_CTRL_START;
    int32_t m_entry = -1;
    // The phase and entry the sequence was drawn for.
    int32_t m_drawnPhase = -1;
    int32_t m_drawnEntry = -1;
    animSEQ_REF m_sequence;
    bool m_canLeave = false;
    bool m_stay = false;
    bool m_bound = false;
    m3dV m_pending{bfsmMOVE_UNSET, bfsmMOVE_UNSET, bfsmMOVE_UNSET};
    m3dV m_current{bfsmMOVE_UNSET, bfsmMOVE_UNSET, bfsmMOVE_UNSET};
    animVARIANT_REFS m_animation;
};

class bfsmMOVE_SYNC_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
};

class bfsmMOVE_SYNC_STATE : public bfsmBODY_STATE {
public:
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override;
    void OnSyncUpdate(fsmSYNC_RECORD* record);
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);
};

void bfsmAddMoveCtrlKind(fsmSTATE_FACTORY& registry);
void bfsmAddMoveSyncKind(fsmSTATE_FACTORY& registry);
