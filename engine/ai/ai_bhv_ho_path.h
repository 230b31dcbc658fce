// The hideout path bhvHO_PATH (kind 6, descriptor type "d_ho_path"): moves
// a unit along a chain of hideouts without leaving cover. The pusher (as a
// rule the path behaviour, for a stretch of a route through hideouts) gives
// the list of hideout ids (navigation node ids) in travel order, the target
// position on the last one's cover line (end offset) and the cover path,
// the place on a cover line the unit is on.
//
// The behaviour walks the list: for each hideout it picks a target position
// on the current cover line (the exit of a plain change to the next
// hideout, the end of the line a link leaves from, or on the last hideout
// the end offset, each clamped into the usable range by the hideout agent),
// slides there ("move__move_left" toward lower positions,
// "move__move_right" toward higher ones) and goes on once the unit has
// arrived, or for a plain change once the unit is on the next hideout. A
// link that needs a jump or a flip is a special transition: the side change
// goes through the hideout agent (FindHideout, SendChangeSide) and the
// behaviour waits while the body shows "flip". It finishes when the list
// is done (aim-word bit 0x2000), when the cover path is finished or when
// the unit does not advance (the stuck test: "enableStuckDetection",
// "timeStuckDetection" seconds without a change of at least
// "precisionStuckDetection" along the line while it tries to move); it
// fails when the agent gives no cover path within 10 frames, when a link
// cannot be classified or when a side change yields nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ai/ai_bhv_simple.h"
#include "engine/cover/ho_edge.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_vector.h"

// The aim-word bit a hideout path sets when its list is done.
inline constexpr uint32_t bhvHO_PATH_DONE = 0x2000;
// The state-word bits the stuck test reads: the navigation code blocks the
// unit; the unit tries to move.
inline constexpr uint32_t aiSTATE_NAV_BLOCKED = 0x200;
inline constexpr uint32_t aiSTATE_TRIES_TO_MOVE = 0x1000;
// The frames the behaviour waits for the hideout agent's cover path.
inline constexpr int32_t bhvHO_PATH_RETRIES = 10;

// The modes of a hideout path.
enum bhvHO_PATH_MODE : int32_t {
    bhvHO_PATH_IDLE = 0,
    bhvHO_PATH_LOWER = 1,        // sliding toward lower positions
    bhvHO_PATH_HIGHER = 2,       // sliding toward higher positions
    bhvHO_PATH_PENDING = 3,      // a special transition is to start
    bhvHO_PATH_TRANSITION = 4,   // the transition runs
    bhvHO_PATH_CHOOSE = 5,       // the direction is to be chosen
};

// The place on a cover line a hideout path walks from: the unit's hideout
// reference, with the id of its hideout. The base is the place it was
// given (a stand-in of the body's cover movement, which moves it along the
// line as the body slides and finishes it when the body leaves the line).
class bhvHO_COVER_PATH {
public:
    bhvHO_COVER_PATH() = default;
    bhvHO_COVER_PATH(const hoEDGE_REF& where, int32_t id) : place(where), hideoutId(id) {}
    virtual ~bhvHO_COVER_PATH() = default;
    // A place on an edge.
    virtual bool IsValid() const { return !place.IsEmpty(); }
    // Whether the unit has left the place.
    virtual bool IsFinished() const;
    virtual int32_t HideoutId() const { return hideoutId; }
    // The distance along the cover line.
    virtual float Position() const { return place.GetDistance(); }

    hoEDGE_REF place;
    int32_t hideoutId = -1;
};

// What a hideout path asks beyond the hideout agent.
struct bhvHO_PATH_SERVICES {
    // The cover edge of the hideout (navigation node) id; null for none.
    // By default the hideout the unit's hideout agent finds for the node.
    const hoEDGE* (*edgeOf)(aiUNIT& unit, int32_t hideoutId);
    // A plain change from one hideout's edge to the next one's: its exit
    // position on the first, and whether it needs a jump or a flip. The
    // game's agent supplies it; by default there is none.
    bool (*linkChange)(aiUNIT& unit, const hoEDGE& from, const hoEDGE& to, float& exitPosition, bool& special);
};
// A null entry keeps the default of that entry.
void bhvSetHoPathServices(const bhvHO_PATH_SERVICES& services);

class bhvHO_PATH_PARAMS : public bhvSIMPLE_PARAMS {
public:
    bhvHO_PATH_PARAMS() { kind = bhvHO_PATH_KIND; }
    // The simple layer's keys, then the three stuck keys; a missing key
    // keeps its value.
    void ReadFromDesc(const psSECTION& section, aiUNIT* unit) override;
    dsVECTOR<int32_t> hideoutIds;
    float endOffset = 0.0f;
    dsSHARED_PTR<bhvHO_COVER_PATH> coverPath;   // may be empty
    // Do not wait for a target position on intermediate hideouts.
    bool freeTarget = false;
    bool stuckDetection = true;
    float stuckTime = 1.5f;
    float stuckPrecision = 0.2f;
};

class bhvHO_PATH : public bhvSIMPLE {
public:
    explicit bhvHO_PATH(aiUNIT* owner) : bhvSIMPLE(owner) {}

    bhvPARAMS& GetDefaultParams() override;
    // The block taken, the start position from the cover path, the first
    // advance.
    void ApplyParams(const bhvPARAMS& params) override;
    // The cover path awaited, finished or left; the flip waited for; the
    // stuck test; the arrival, then the next advance.
    void UpdateLate() override;
    void UpdateBackground() override {}
    // Counts the stuck timer down.
    void Tick(float dt) override;
    // The body regained control: stops; inside the list the body must have
    // a way to move, else the path fails.
    void TopSignalF(float time) override;
    // Stops, refreshes the unit's hideout; without a valid cover path it
    // fails, else the side flag, the weapon user stopped, the unit switched
    // into the cover path and the agent's path awaited.
    void Activate() override;
    // Stops the movement.
    void Deactivate() override;
    const char* DescTypeName() const override { return "d_ho_path"; }
    // Slides (modes 1, 2) or starts a special transition (mode 3), then no
    // aim.
    void PoseStep() override;
    // The request, then shooting phase 3.
    void ShootStep() override;
    // The mode choice toward the target.
    void LookStep() override;

    // The next hideout of the list: its target position and mode, or the
    // end of the list (finished, path done).
    void Advance();

    int32_t Index() const { return m_index; }
    int32_t Mode() const { return m_mode; }
    float Target() const { return m_target; }
    float StartPosition() const { return m_startPosition; }
    int32_t NextId() const { return m_nextId; }
    bool IsLast() const { return m_last; }
    bool IsSpecial() const { return m_special; }
    bool WaitsForPath() const { return m_waitingForPath; }
    const bhvHO_COVER_PATH* CoverPath() const { return m_coverPath.Get(); }

private:
    bool CoverPathValid() const { return m_coverPath.Get() && m_coverPath->IsValid(); }
    // The stuck test; true when the unit counts as stuck.
    bool Stuck();
    // The hideout agent's current hideout as the cover path.
    void TakeAgentPath();

    dsVECTOR<int32_t> m_ids;
    int32_t m_index = -1;
    float m_endOffset = 0.0f;
    dsSHARED_PTR<bhvHO_COVER_PATH> m_coverPath;
    bool m_waitingForPath = false;
    int32_t m_retries = 0;
    int32_t m_nextId = 0;
    bool m_last = false;
    bool m_special = false;
    float m_target = 0.0f;
    float m_startPosition = 0.0f;
    int32_t m_mode = bhvHO_PATH_IDLE;
    bool m_freeTarget = false;
    bool m_stuckDetection = true;
    float m_stuckTime = 1.5f;
    float m_stuckPrecision = 0.2f;
    float m_stuckTimer = 0.0f;
    int32_t m_lastId = -1;
    float m_lastPosition = -1.0f;
};
