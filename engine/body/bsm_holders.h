// The holder states: states that keep the character placed by an
// interaction, the placement constraint the body holds as its current
// interaction (its mover's; GetDefaultHoldTarget, bsm_support.h, when none). Four kinds
// here over the holder base bfsmHOLDER_STATE:
//
// - "place_hld" (bfsmPLACE_HLD_STATE): snaps the character to its start
//   placement ("nameStartPoint" on the object of
//   "smt__cmd_update_place_hld") through an object link
//   (bfsmLINK_INTERACTION over navOBJ_LINK) with the descriptor's speeds;
//   without constraintOrient and constraintPos it holds the empty
//   interaction and moves nothing. "isInstantSnap" places the body at once
//   ("bfsm__set_pos_dir"). "action__attach" (bfsmATTACH_RECORD) snaps to a
//   new placement, "action__attach_itrc" (bfsmATTACH_ITRC_RECORD),
//   "hideout__enter" and "floor_hideout__set_itrc" (hoHANDLE_LIST) hold a
//   given interaction or cover; "hideout__store_ho_itrc" keeps the current
//   one for the next entry; "hideout__leave" drops the body's shared cover.
//   With "waitReached" it is finished only once the link has arrived. Its
//   exit hands the requested cover to the body's shared slot. With
//   "isRideable" the mover rides the start placement while an interaction
//   is held (bfsmMOVER::StartRide: the character is carried with it), and
//   the exit ends the ride.
// - "radial_hld" (bfsmRADIAL_HLD_STATE): snaps the character onto the
//   circle of "radiusSnap" around the object's point "nameStartPoint",
//   toward its own point "nameTargetPoint", facing out of the circle when
//   the target point's forward is not against the radius
//   ("bfsm__radial_hld_dir_out"), else into it ("bfsm__radial_hld_dir_in").
//
// - "line_hld" (bfsmLINE_HLD_STATE): holds the character on the line
//   between the owner object's points "nameBegin" and "nameEnd"
//   (bfsmLINE_INTERACTION, with "isProjected", "marginBegin",
//   "marginEnd"; none unless both resolve, again on
//   "smt__cmd_update_place_hld", data: the owner entity). Its transition
//   check raises "eventLimBegin" at the start limit (with "checkDir" only
//   while the character faces away from the end), "eventLimEnd" at the end
//   limit (with "checkDir" only while it faces the end), and
//   "line_hld__inside_margin" or "line_hld__outside_margin" when its side
//   of the margins changes; it reports a transition when a limit event was
//   raised.
// - "pos_sync" (bfsmPOS_SYNC_STATE): a remote character follows its
//   owner's placement: the owner's update record (bfsmPOS_SYNC_REC) carries
//   the instance's position (ranged in the level's box), forward and up;
//   "sync__update" turns the body to it. "sync__client_start" and
//   "sync__client_stop" mark the placement dirty: the next entry holds the
//   body where its instance is.
//
// The base's entry creates the interaction and installs it as the body's
// current one; each update, while the body holds the state's own, applies
// it (hoINTERACTION::Hold on the instance's placement, else the record's
// motion block): a link snaps, a line projects, a held placement places;
// its exit, when the body still holds the state's own, releases it and
// installs the empty interaction, so an interaction another state
// installed meanwhile stays.
//
// The place holder keeps its interactions in step over the network
// (bfsmPLACE_HLD_SYNC): the interaction goes as the network id of its
// entity (hoINTERACTION::GetEntity) and is found again on the other side
// through the resolver (bfsmSetInteractionResolver; the entity's cover by
// default). A record whose entity is unknown, or has no interaction, is
// refused (Read answers false) and the local interaction stays. A remote
// request sets the body's second shared interaction and, with
// "isUseUpdateItrc2Snap", while the body holds no valid interaction,
// enters the character as occupant of the requested cover.
//
// Main thread only.
#pragma once

#include <memory>

#include "engine/actor/gs_obj_path.h"
#include "engine/body/bsm_state_base.h"
#include "engine/body/bsm_support.h"
#include "engine/cover/ho_interaction.h"
#include "engine/fsm/fsm_sync.h"
#include "engine/nav/nav_obj_link.h"

class entENTITY;
class navOBJ_LINK;
struct hoHANDLE_LIST;

// The interaction of a line between two placements. Its limit bits at a
// point: 1 within marginBegin of the start (along the line), 2 within
// marginEnd of the end, 4 between the two margins, 8 outside them.
class bfsmLINE_INTERACTION final : public hoINTERACTION {
public:
    enum : uint32_t { LIMIT_BEGIN = 1, LIMIT_END = 2, INSIDE = 4, OUTSIDE = 8 };

    bfsmLINE_INTERACTION(const m3dV& begin, const m3dV& end, bool projected, float marginBegin, float marginEnd);
    bool IsValid() const override { return true; }
    uint32_t GetLimitBits(const m3dV& point) const;
    // The point moved onto the segment (unchanged when not projected).
    m3dV Place(const m3dV& point) const;
    // Projected: the placement's position moved onto the segment.
    bool Hold(m3dMATR& placement, float dt) override;

private:
    m3dV m_begin;
    m3dV m_end;
    bool m_projected;
    float m_marginBegin;
    float m_marginEnd;
};

// The body as the object link's mover: its instance's placement, else the
// record's motion block. The body and its record outlive its interactions.
class bfsmLINK_MOVER final : public navLINK_MOVER {
public:
    bfsmLINK_MOVER(bfsmBODY* body, bfsmBODY_DATA* data) : m_body(body), m_data(data) {}
    m3dMATR GetPlacement() const override;
    void SetPlacement(const m3dMATR& placement) override;

private:
    bfsmBODY* m_body;
    bfsmBODY_DATA* m_data;
};

// An object link as the body's interaction: it moves the body on Update.
class bfsmLINK_INTERACTION final : public hoINTERACTION {
public:
    bfsmLINK_INTERACTION(const navPLACE_DESC& desc, const bfsmBODY_STATE& state);
    bfsmLINK_INTERACTION(const bfsmLINK_INTERACTION&) = delete;
    bfsmLINK_INTERACTION& operator=(const bfsmLINK_INTERACTION&) = delete;
    bool IsValid() const override { return m_link.IsValid(); }
    void Start() override { m_link.Start(); }
    bool HasReached() const override { return m_link.HasReached(); }
    bool Hold(m3dMATR& placement, float dt) override { return m_link.Step(placement, dt); }
    // The interaction the link snaps to (its entity names the link to the
    // other machines); may be null.
    void SetOwner(std::shared_ptr<hoINTERACTION> owner) { m_owner = std::move(owner); }
    const entENTITY* GetEntity() const override { return m_owner ? m_owner->GetEntity() : nullptr; }
    navOBJ_LINK& GetLink() { return m_link; }
    const navOBJ_LINK& GetLink() const { return m_link; }

private:
    bfsmLINK_MOVER m_mover;
    navOBJ_LINK m_link;
    std::shared_ptr<hoINTERACTION> m_owner;
};

// A placement the body is held at: the body record's held placement
// (bfsmSTATE_BLOCK::placement), or, once given one, its own (a synchronised
// owner's). The record outlives its interactions.
class bfsmPLACEMENT_INTERACTION final : public hoINTERACTION {
public:
    explicit bfsmPLACEMENT_INTERACTION(const bfsmBODY_DATA* data) : m_data(data) {}
    bool IsValid() const override { return true; }
    bool Hold(m3dMATR& placement, float dt) override;
    void SetPlacement(const m3dMATR& placement) override
    {
        m_own = placement;
        m_hasOwn = true;
    }

private:
    const bfsmBODY_DATA* m_data;
    m3dMATR m_own;
    bool m_hasOwn = false;
};

// The interaction of an entity named by another machine; null when it has
// none. The cover of the entity's cover user unless set otherwise (null:
// back to that).
using bfsmINTERACTION_RESOLVER = std::shared_ptr<hoINTERACTION> (*)(const entENTITY* entity);
void bfsmSetInteractionResolver(bfsmINTERACTION_RESOLVER resolver);
std::shared_ptr<hoINTERACTION> bfsmResolveInteraction(const entENTITY* entity);

class bfsmHOLDER_STATE : public bfsmBODY_STATE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    // Makes the state's interaction (none: keeps what it has).
    virtual void CreateInteraction() {}
    // The state's interaction becomes the empty interaction.
    virtual void ReleaseInteraction() { m_interaction = GetDefaultHoldTarget(); }

    const std::shared_ptr<hoINTERACTION>& GetInteraction() const { return m_interaction; }

protected:
    // The body's current interaction slot; null without a mover.
    std::shared_ptr<hoINTERACTION>* BodySlot() const;
    // The body's world placement: its instance's, else the record's motion
    // block; and back.
    m3dMATR BodyPlacement() const;
    void SetBodyPlacement(const m3dMATR& placement);

    std::shared_ptr<hoINTERACTION> m_interaction;
};

class bfsmLINE_HLD_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsSTRING nameBegin;
    dsSTRING nameEnd;
    bool checkDir = false;
    bool isProjected = true;
    float marginBegin = 0.0f;
    float marginEnd = 0.0f;
    dsSTRID eventLimBegin;
    dsSTRID eventLimEnd;
};

class bfsmLINE_HLD_STATE : public bfsmHOLDER_STATE {
public:
    void CreateInteraction() override;
    bool Poll() override;
    void OnUpdatePlace(entENTITY* owner);
    // The two placements directly (a tool's or a test's).
    void SetPlacements(const gsOBJ_PATH& begin, const gsOBJ_PATH& end);

private:
    const bfsmLINE_HLD_DESC* Desc() const { return static_cast<const bfsmLINE_HLD_DESC*>(GetDescription()); }

    gsOBJ_PATH m_begin;
    gsOBJ_PATH m_end;
    int32_t m_marginSide = 0;
};

// The update record of "pos_sync".
class bfsmPOS_SYNC_REC : public fsmSYNC_RECORD {
public:
    // Position ranged over the level's box (a unit box around the origin
    // without one), then forward and up as packed unit vectors.
    void Write(ds::BIT_STREAM& stream) const override;
    // A zero or NaN direction read keeps the previous one (the record's
    // defaults); the position is clamped into the level's box.
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV forward{0.0f, 0.0f, 1.0f};
    m3dV up{0.0f, 1.0f, 0.0f};
};

class bfsmPOS_SYNC_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    bool is3d = false;
    bool isSyncItrc = false;
};

class bfsmPOS_SYNC_STATE : public bfsmHOLDER_STATE {
public:
    void Enter() override;
    void CreateInteraction() override;
    void ReleaseInteraction() override { m_interaction.reset(); }
    std::unique_ptr<fsmSYNC_RECORD> CreateUpdateRecord() override { return std::make_unique<bfsmPOS_SYNC_REC>(); }

    // The record of the instance's placement; null when its forward or up
    // cannot be normalised.
    std::unique_ptr<bfsmPOS_SYNC_REC> MakeRecord() const;
    bool OnCollectUpdate(fsmUPDATE_COLLECTION* collection);
    void OnSyncUpdate(fsmSYNC_RECORD* record);
    void OnClientMark() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }

private:
    const bfsmPOS_SYNC_DESC* Desc() const { return static_cast<const bfsmPOS_SYNC_DESC*>(GetDescription()); }

    bool m_dirty = false;
};

// The data of "action__attach": a placement to snap to (through a new
// link), the interaction it belongs to, the link's snap flags, and whether
// the attachment is sent to the other machines.
struct bfsmATTACH_RECORD {
    gsOBJ_PATH placement;
    std::shared_ptr<hoINTERACTION> interaction;
    uint8_t snapFlags = 0;
    bool isSync = false;
};

// The place holder's flag word.
enum : uint32_t {
    bfsmHLD_CONSTRAINT_ORIENT = 0x1,
    bfsmHLD_CONSTRAINT_POS = 0x2,
    bfsmHLD_IGNORE_ANIM_TRAN = 0x4,
    bfsmHLD_SPECIAL_UPDATE = 0x10,
    bfsmHLD_SYNC = 0x40,
    bfsmHLD_USE_SHARED_ITRC = 0x80,
    bfsmHLD_POS_PROPORTIONAL = 0x100,
    bfsmHLD_ORIENT_PROPORTIONAL = 0x200,
};

class bfsmPLACE_HLD_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsSTRING nameStartPoint;
    uint32_t flags = 0;
    bool isRideable = false;
    bool isInstantSnap = false;
    bool isInstantSnapOnClient = false;
    bool canBeLocked = false;
    bool waitReached = false;
    bool isNeedShake = false;
    bool isMode2D = false;
    bool isUseUpdateItrc2Snap = false;
    // Loaded and kept; no operation reads the two reach limits.
    float distReach = 2000000.0f;
    float angleReach = 2000000.0f;
    float velLinearMin = 1.0f;
    float velLinearMax = 30.0f;
    float velAngularMin = 1.0f;
    float velAngularMax = 320.0f;
    float distProportionalTarget = 1.0f;
    float angleProportionalTarget = 180.0f;
};

// The network record of "place_hld": the interaction (its entity's
// network id), then whether it is attached through a new link and whether
// it is only requested, one bit each.
class bfsmPLACE_HLD_SYNC : public fsmSYNC_RECORD {
public:
    void Write(ds::BIT_STREAM& stream) const override;
    // False for a truncated record, or an entity that is unknown here or
    // has no interaction (bfsmResolveInteraction).
    bool Read(ds::BIT_STREAM& stream, fsmSTATE& owner) override;

    std::shared_ptr<hoINTERACTION> interaction;
    bool attach = false;
    bool request = false;
};

class bfsmPLACE_HLD_STATE : public bfsmHOLDER_STATE {
public:
    void Enter() override;
    void Exit() override;
    void Update(float dt) override;
    bool IsFinished() override;
    void CreateInteraction() override;
    std::unique_ptr<fsmSYNC_RECORD> CreateChangeRecord() override { return std::make_unique<bfsmPLACE_HLD_SYNC>(); }

    void SetStartPlacement(const gsOBJ_PATH& placement) { m_start = placement; }
    const std::shared_ptr<hoINTERACTION>& GetRequested() const { return m_requested; }

    void OnUpdatePlace(entENTITY* owner);
    void OnAttach(bfsmATTACH_RECORD* record);
    void OnAttachItrc(bfsmATTACH_ITRC_RECORD* record);
    void OnEnterCover(hoHANDLE_LIST* list);
    void OnSetItrc(hoHANDLE_LIST* list);
    void OnLeave();
    void OnStore() { m_stored = m_interaction; }
    void OnUpdateStatus();
    void OnChangeApply(fsmSYNC_RECORD* record);
    // Whether the character is a local player, for a record without a
    // body (a tool's or a test's); with a body its owner decides.
    void SetLocalPlayer(bool on) { m_localPlayer = on ? 1 : 0; }

private:
    const bfsmPLACE_HLD_DESC* Desc() const { return static_cast<const bfsmPLACE_HLD_DESC*>(GetDescription()); }
    bool LocalPlayer() const { return m_localPlayer >= 0 ? m_localPlayer == 1 : IsLocalPlayer(); }
    bool IsSync(bool recordSync) const;
    void SetCurrent(bool request, const std::shared_ptr<hoINTERACTION>& handle);
    void SendRecord(const std::shared_ptr<hoINTERACTION>& handle, bool attach, bool request);
    // A link to the placement with the descriptor's speeds.
    std::shared_ptr<bfsmLINK_INTERACTION> MakeLink(const gsOBJ_PATH& placement, uint8_t snapFlags);

    gsOBJ_PATH m_start;
    std::shared_ptr<hoINTERACTION> m_requested;
    std::shared_ptr<hoINTERACTION> m_stored;
    int32_t m_localPlayer = -1;   // -1: the body's owner decides
};

class bfsmRADIAL_HLD_DESC : public bfsmBODY_STATE_DESC {
public:
    const fsmEVENT_MAP* GetEventMap() const override { return ClassEventMap(); }
    static const fsmEVENT_MAP* ClassEventMap();
    void Load(psSECTION section, const char* label) override;
    static void Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

    dsSTRING nameStartPoint;
    dsSTRING nameTargetPoint;
    uint8_t flags = 0;   // bfsmHLD_CONSTRAINT_ORIENT, bfsmHLD_CONSTRAINT_POS
    // Loaded and kept; no operation reads distReach, angleReach, angleArc.
    float distReach = 0.0f;
    float angleReach = 0.0f;
    float velLinearMax = 100.0f;
    float velAngularMax = 3600.0f;
    float radiusSnap = 0.0f;
    float angleArc = 0.0f;
};

class bfsmRADIAL_HLD_STATE : public bfsmHOLDER_STATE {
public:
    void CreateInteraction() override;
    void OnUpdatePlace(entENTITY* owner);
    void SetPlacements(const gsOBJ_PATH& start, const gsOBJ_PATH& target);

private:
    const bfsmRADIAL_HLD_DESC* Desc() const { return static_cast<const bfsmRADIAL_HLD_DESC*>(GetDescription()); }

    gsOBJ_PATH m_start;
    gsOBJ_PATH m_target;
};

void bfsmAddPlaceHldKind(fsmSTATE_FACTORY& registry);
void bfsmAddRadialHldKind(fsmSTATE_FACTORY& registry);
void bfsmAddLineHldKind(fsmSTATE_FACTORY& registry);
void bfsmAddPosSyncKind(fsmSTATE_FACTORY& registry);
