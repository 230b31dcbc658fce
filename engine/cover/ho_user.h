// hoUSER: the cover user of one character, the record the hideout system
// keeps while the character is in cover (or entering it): its owner, its
// ready flag and its cover frame (rows x, y (the cover's up), z (the cover's
// facing) and the position).
//
// hoHIDEOUT_SYS::GetCoverUser finds the user of an owner. A user is listed
// from its construction to its destruction, so the list never holds a
// destroyed one. The entry search and the rest of the hideout system come
// with the cover code; this is what the player's controls read.
//
// Main thread only.
#pragma once

#include "engine/m3d/m3d_matrix.h"

class iaIACTOR;

class hoUSER {
public:
    // Listed under the owner (only compared, never used).
    explicit hoUSER(const iaIACTOR* owner);
    ~hoUSER();
    hoUSER(const hoUSER&) = delete;
    hoUSER& operator=(const hoUSER&) = delete;

    const iaIACTOR* GetOwner() const { return m_owner; }
    // Whether the user holds its cover (its frame is valid).
    bool IsReady() const { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }
    const m3dMATR& GetFrame() const { return m_frame; }
    void SetFrame(const m3dMATR& frame) { m_frame = frame; }

private:
    const iaIACTOR* m_owner;
    m3dMATR m_frame;
    bool m_ready = false;
};

class hoHIDEOUT_SYS {
public:
    // The owner's cover user (the latest listed); null when it has none.
    static hoUSER* GetCoverUser(const iaIACTOR* owner);
};
