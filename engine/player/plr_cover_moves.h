// The cover movement triggers and checks that search for other covers or
// send the body events of a move: leave by rolling, jump over, change to the
// neighbouring cover, along the wall or round the outer corner. The search
// is the hideout system's (hoHIDEOUT_SYS, engine/cover/ho_user.h); the
// events go to the user's body machine (plrSendBodyEvent), the cover users
// concerned in a hoHANDLE_LIST.
//
//   ho_leave_roll            "move_floor__roll" with the target position (an
//                            m3dV): the user's position plus the input, or
//                            the edge's axis when the input points behind
//                            the cover (beyond 90 degrees either way);
//   ho_jump_over             "jumpType" "short", "long" or "auto" (by the
//                            land ratio of two rays across the cover: 0.7 or
//                            more jumps long), "enterAfterJump" (enters the
//                            cover behind: "..._ho" events, the link
//                            "action__attach_itrc" onto the cover's frame
//                            turned 182 degrees about its up, moving and
//                            turning at up to 30 units and 320 degrees a
//                            second, and "floor_hideout__set_itrc");
//   try_change_hideout       finds the neighbour along the edge on "side"
//                            and caches it ("hoChangeCtrlCache") when its
//                            free-space test passes and nothing lies between;
//   change_hideout_is_high   takes the side's cached neighbour out; true
//                            when none or not low;
//   ho_change_floor          takes it out and sends "hideout__change";
//   ho_change_floor_along_wall  "distMax" along the wall: the turn event and
//                            "hideout__change_along"; true in every case;
//   try_ho_change_out        caches the outer-corner cover on "side"
//                            ("hoChangeOutCtrlCache");
//   ho_change_out            takes it out, faces it the other way and sends
//                            "hideout__change_side".
//
// Everything needs valid cover (active, in cover, enabled hideout) except
// the cache takers; a missing cover, item or candidate answers false.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/cover/ho_interaction.h"
#include "engine/fsm/ctrl_desc.h"
#include "engine/nav/nav_obj_link.h"

class ctrlCONTEXT;
class hoCANDIDATE;

// The neighbour caches: one candidate a side, owned.
struct plrCHANGE_CACHE {
    plrCHANGE_CACHE() = default;
    plrCHANGE_CACHE(const plrCHANGE_CACHE&) = delete;
    plrCHANGE_CACHE& operator=(const plrCHANGE_CACHE&) = delete;
    ~plrCHANGE_CACHE();
    // Replaces the side's candidate (the older one released).
    void Store(bool right, hoCANDIDATE* candidate);
    // Takes the side's candidate out (the slot empty); the caller owns it.
    hoCANDIDATE* Take(bool right);

    hoCANDIDATE* slots[2] = {nullptr, nullptr};   // left, right
};
// The context's neighbour cache ("hoChangeCtrlCache"), made on first use;
// null when it cannot be made.
plrCHANGE_CACHE* plrChangeCache(ctrlCONTEXT& context);

class plrTRIG_HO_LEAVE_ROLL : public ctrlDESC {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

// The navigation link a jump over the cover hands the body
// ("action__attach_itrc") when it enters the cover behind: the body holds
// it as its interaction, and each frame's hold moves and turns the body
// toward the target placement. The link is made with the blend weight 0.5.
class plrJUMP_LINK final : public hoINTERACTION {
public:
    explicit plrJUMP_LINK(const navPLACE_DESC& desc) : m_link(desc) { m_link.SetBlend(0.5f); }
    bool IsValid() const override { return m_link.IsValid(); }
    void Start() override { m_link.Start(); }
    bool HasReached() const override { return m_link.HasReached(); }
    bool Hold(m3dMATR& placement, float dt) override { return m_link.Step(placement, dt); }
    const navOBJ_LINK& GetLink() const { return m_link; }

private:
    navOBJ_LINK m_link;
};

class plrTRIG_HO_JUMP_OVER : public ctrlDESC {
public:
    enum JUMP : uint8_t { JUMP_SHORT = 0, JUMP_LONG = 1, JUMP_AUTO = 2 };
    static constexpr float kLongRatio = 0.7f;

    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;

    bool enterAfterJump = false;
    JUMP jumpType = JUMP_SHORT;
};

// The side-reading classes.
class plrCOND_TRY_CHANGE_HIDEOUT : public ctrlCONDITION_DESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Evaluate(ctrlCONTEXT& context) override;
    bool right = false;
};
class plrCOND_CHANGE_HIDEOUT_IS_HIGH : public plrCOND_TRY_CHANGE_HIDEOUT {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};
class plrCOND_TRY_HO_CHANGE_OUT : public plrCOND_TRY_CHANGE_HIDEOUT {
public:
    bool Evaluate(ctrlCONTEXT& context) override;
};
class plrTRIG_HO_CHANGE_FLOOR : public ctrlDESC {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;
    bool right = false;
};
class plrTRIG_HO_CHANGE_FLOOR_ALONG_WALL : public plrTRIG_HO_CHANGE_FLOOR {
public:
    void DeclareFields(const psSECTION& section, const char* context) override;
    bool Execute(ctrlCONTEXT& context) override;
    float distMax = 0.0f;
};
class plrTRIG_HO_CHANGE_OUT : public plrTRIG_HO_CHANGE_FLOOR {
public:
    bool Execute(ctrlCONTEXT& context) override;
};

// Registers the classes above (kept when registered already); false when a
// parent is missing.
bool plrRegisterCoverMoves();
