// hoUSER: the cover user of one character, the record the hideout system
// keeps while the character is in cover (or entering it): its owner, its
// state (active, ready, in cover, leaving), the side it faces along the edge
// (right or left), the hideout it uses (enabled and high-cover flags, the
// edge's length and usable bounds, the current position on the edge, the
// name of the object that carries the edge), what remains of its way to its
// target, and the edge frame: rows x (along the edge, toward the right
// end), y (the cover's up), z (the cover's facing) and the origin at the
// edge's left end. GetFrame gives the frame at the current edge point.
//
// hoHIDEOUT_SYS::GetCoverUser finds the user of an owner. A user is listed
// from its construction to its destruction, so the list never holds a
// destroyed one. The entry search and the rest of the hideout system come
// with the cover code; this is what the player's controls read.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"

class iaIACTOR;

enum hoUSER_STATE : int32_t {
    hoUSER_STATE_NONE = 0,
    hoUSER_STATE_ENTERING = 1,
    hoUSER_STATE_IN_COVER = 2,
    hoUSER_STATE_LEAVING = 3,
};

class hoUSER {
public:
    // Listed under the owner (only compared, never used).
    explicit hoUSER(const iaIACTOR* owner);
    ~hoUSER();
    hoUSER(const hoUSER&) = delete;
    hoUSER& operator=(const hoUSER&) = delete;

    const iaIACTOR* GetOwner() const { return m_owner; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    // Whether the user holds its cover (its frame is valid).
    bool IsReady() const { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }
    hoUSER_STATE GetState() const { return m_state; }
    void SetState(hoUSER_STATE state) { m_state = state; }
    // Active, in cover, on an enabled hideout.
    bool IsValidCover() const { return m_active && m_state == hoUSER_STATE_IN_COVER && hideoutEnabled; }
    bool IsRight() const { return m_right; }
    void SetSide(bool right) { m_right = right; }

    // The edge frame with its origin at the current edge point.
    m3dMATR GetFrame() const;
    // The edge frame, origin at the edge's left end.
    const m3dMATR& GetEdgeFrame() const { return m_frame; }
    void SetFrame(const m3dMATR& frame) { m_frame = frame; }

    // The current position on the edge, clamped into the usable bounds.
    float GetEdgePosition() const { return m_edgePosition; }
    void SetEdgePosition(float position);
    // The distances from the current point to the left and right edge
    // ends, or with the offsets to the usable bounds.
    void GetEdgeDistances(float& left, float& right, bool withOffsets) const;

    // The hideout.
    bool hideoutEnabled = true;
    bool high = true;
    float edgeLength = 0.0f;
    float usableLeft = 0.0f;
    float usableRight = 0.0f;
    dsSTRING objectName;   // "parent/object" or "object"
    // The way to the target.
    float remainingDistance = 0.0f;
    float remainingAngle = 0.0f;

private:
    const iaIACTOR* m_owner;
    m3dMATR m_frame;
    float m_edgePosition = 0.0f;
    hoUSER_STATE m_state = hoUSER_STATE_NONE;
    bool m_active = false;
    bool m_ready = false;
    bool m_right = false;
};

class hoHIDEOUT_SYS {
public:
    // The owner's cover user (the latest listed); null when it has none.
    static hoUSER* GetCoverUser(const iaIACTOR* owner);
};
