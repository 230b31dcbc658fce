// The character body's records: the categories of its parts and a
// description's part list, the body parameters (bfsmBODY_PARAMS), the change
// the body hands its collision parts (bfsmBODY_SET_CHANGE); the body built
// from a description (bfsmBODY), which holds its body record
// (bfsmBODY_DATA, bsm_body_data.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/actor/gs_obj_path.h"
#include "engine/anim/anm_body_set_change.h"
#include "engine/body/bsm_body_data.h"
#include "engine/body/bsm_body_layers.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/physactor/cdt_char.h"
#include "engine/physactor/cdt_char_params.h"

class bfsmANIM_PART;
class bfsmCS_PART;
class bfsmMOVER;
class bfsmPART_SET;
class bfsmRAG_PART;
class iaOBJECT;
class m3dOBJECT;
class objBODY_SET;
class objINSTANCE;
class osCRITICAL_SECTION;
class propBODY_FSM_DESC;
class propFLOOR_INFO;
class propFSM;
class propBASE;
class psSECTION;

// The four categories of a body's parts, with the group names a body
// description lists them under.
enum bfsmPART_CATEGORY : int32_t {
    bfsmPART_ANIM,        // "anim": animation ("anim_simple", ...)
    bfsmPART_COLLISION,   // "cdt": collision ("cdt_sphere", ...)
    bfsmPART_MOVEMENT,    // "cs": character movement ("cs_phys", ...)
    bfsmPART_RAGDOLL,     // "rag": ragdoll ("rag_simple", ...)
    bfsmPART_CATEGORY_COUNT
};

// The group name of a category; the null id for a value out of range.
dsSTRID bfsmPartGroupName(int32_t category);
// The category of a group name; -1 for any other name.
int32_t bfsmPartCategoryOfGroup(dsSTRID group);

// The body's character and collision parameters, its behaviour flags,
// skeleton nodes, capsule, ragdoll and foot values. Every collision part of a
// body copies `cdt` when it is made (read from the body section's keys, then
// from its sub-section "cdtParams"); `refine` names the refine filters
// (cdt_char_filters.h) of the parts' floor probe, sphere, body contacts and
// colouring, in cdtCHAR_FILTER_SLOT order (keys "refineFloor",
// "refineSphere", "refineBodies", "refineColorize"; a body naming none has
// the AI's: "refine_floor_ai", "refine_sphere_ai", "refine_bodies_ai",
// "refine_colorize_ai", so its collision parts find the floor and keep out
// of walls and other characters). The flags byte's bits
// come from the booleans "isProcAnimRot" (kProcAnimRot) and
// "isMovingHitPart" (kMovingHitPart); the behaviour byte's from the keys of
// kBehaviourKeys. A key the section lacks keeps the value the record has
// (an inherited one, for a derived class), flag bits too.
struct bfsmBODY_PARAMS {
    // The flags byte's bit that has the body update raise the entity state
    // "PROC_ANIM_ROT" (propBODY_FSM::BodyUpdate).
    static constexpr uint8_t kProcAnimRot = 0x10;
    // The bit that has the body's init set bfsmCONTROL_MOVING_PART: hits on
    // a moving character may react by body part.
    static constexpr uint8_t kMovingHitPart = 0x40;

    cdtCHAR_PARAMS cdt;
    uint8_t flags = 0;
    dsSTRID refine[cdtCHAR_FILTER_COUNT] = {dsSTRID("refine_floor_ai"), dsSTRID("refine_sphere_ai"),
                                            dsSTRID("refine_bodies_ai"), dsSTRID("refine_colorize_ai")};
    // The animated ragdoll part's proxy capsules (bsm_rag_parts.h): the
    // outer and inner radii ("radProxyOuter", "radProxyInner"; 0 or less:
    // from the collision radius), their bottom and top heights
    // ("proxyBottom", "proxyTop") and whether they touch the world
    // ("proxyTouch").
    float proxyRadiusOuter = 0.0f;
    float proxyRadiusInner = 0.0f;
    float proxyBottom = 0.3f;
    float proxyTop = 1.6f;
    bool proxyTouch = false;

    // The behaviour byte's bits (8 is not used).
    enum : uint8_t {
        kOffStartMove = 1,       // "isOffStartMove"
        kProcSpeedReduced = 2,   // "isProcSpeedReduced": slower procedural speed
        kPassAim2Dir = 4,        // "isPassAim2Dir"
        kNotHumanoid = 16,       // "isNotHumanoid": no humanoid pose, the aim origin at the fallback frame
        kSlideMinizoom = 32,     // "isSlideMinizoom"
        kStrongRun = 64,         // "isStrongRun"
        kSpecAim = 128,          // "isSpecAim": the aim frame rebuilt every update
    };
    struct BEHAVIOUR_KEY {
        const char* key;
        uint8_t bit;
    };
    // In the order they are read.
    static constexpr BEHAVIOUR_KEY kBehaviourKeys[] = {
        {"isOffStartMove", kOffStartMove},         {"isPassAim2Dir", kPassAim2Dir}, {"isNotHumanoid", kNotHumanoid},
        {"isSlideMinizoom", kSlideMinizoom},       {"isStrongRun", kStrongRun},     {"isSpecAim", kSpecAim},
        {"isProcSpeedReduced", kProcSpeedReduced},
    };
    // The skeleton node of pivot turns: fixed, no key names it.
    static constexpr const char* PIVOT_TURN_NODE = "PIVOT_TURN";

    uint8_t behaviour = 0;
    dsSTRING aimPivot;                   // "aimPivot": the aiming pivot node
    dsSTRING legLeft;                    // "legLeft": the left foot's node
    dsSTRING legRight;                   // "legRight"
    dsSTRING orgCdt = DefaultOrgCdt();   // "orgCdt": the node the collision volume is centred at
    dsSTRING nameRag;                    // "nameRag": the ragdoll's name
    float accFoot = 0.000001f;           // "accFoot": a leg node this high or less over the origin is on the ground
    float coefDamagePhysDestr = 4.0f;    // "coefDamagePhysDestr": the physical destruction damage factor
    // Section "capsule": "hDown", "hUp", "radiusSmall", "radiusBig"; a
    // radius below 0 is unset (the collision layer's radii).
    struct CAPSULE {
        float hDown = -0.5f;
        float hUp = 0.2125f;
        float radiusSmall = -1.0f;
        float radiusBig = -1.0f;
    } capsule;

    // Section "hideouts": the body's own cover dimensions by hideout kind
    // (hoReadHideoutList), ahead of the hideout system's.
    dsVECTOR<hoPARAMS> hideouts;

    // The keys of the body section; a missing key keeps its value.
    void Read(const psSECTION& body);
    // "CENTRE", shared: a new record makes no text of its own.
    static const dsSTRING& DefaultOrgCdt();
};

// One body state's settings, from its "body" section: the part of each
// category it runs with (by part name: "anim", "cdt", "cs", "rag"; none
// keeps the body's current part; the text "empty" means none, also over an
// inherited name), the procedural animation mode ("proc", "OFF"), "isClear"
// and the collision sphere ("isSetCdtSphere", "cdtSpherePos").
struct bfsmBODY_SETTINGS {
    dsSTRID parts[bfsmPART_CATEGORY_COUNT];
    dsSTRID proc = dsSTRID("OFF");
    bool isClear = false;
    bool isSetCdtSphere = false;
    m3dV cdtSpherePos = {0.0f, 0.9f, 0.0f};

    // A missing key keeps its value.
    void Read(const psSECTION& body);
    // Nothing to apply: not "isClear" and no part named.
    bool IsEmpty() const;
};

// The change the body hands every part of its collision part set.
class bfsmBODY_SET_CHANGE final : public objBODY_SET_CHANGE {
public:
    bfsmBODY_SET_CHANGE() : objBODY_SET_CHANGE(objBODY_SET_ALL_PARTS) {}
    uint16_t GetKind() const override { return objBodySetChangeKind<bfsmBODY_SET_CHANGE>(); }
};

// A part of the animation, movement or ragdoll category. The As...
// answers are what a dynamic_cast to the category's base would answer (the
// part itself, or null), at the price of one virtual call: the mover and the
// states ask them every frame.
class bfsmPART {
public:
    virtual ~bfsmPART() = default;

    virtual bfsmANIM_PART* AsAnimPart() { return nullptr; }
    virtual bfsmCS_PART* AsMoverPart() { return nullptr; }
    virtual bfsmRAG_PART* AsRagdollPart() { return nullptr; }
    const bfsmANIM_PART* AsAnimPart() const { return const_cast<bfsmPART*>(this)->AsAnimPart(); }
    const bfsmCS_PART* AsMoverPart() const { return const_cast<bfsmPART*>(this)->AsMoverPart(); }
    const bfsmRAG_PART* AsRagdollPart() const { return const_cast<bfsmPART*>(this)->AsRagdollPart(); }
};

// The same through a part pointer that may be null.
inline bfsmANIM_PART* bfsmAnimPartOf(bfsmPART* part) { return part ? part->AsAnimPart() : nullptr; }
inline bfsmCS_PART* bfsmMoverPartOf(bfsmPART* part) { return part ? part->AsMoverPart() : nullptr; }
inline bfsmRAG_PART* bfsmRagdollPartOf(bfsmPART* part) { return part ? part->AsRagdollPart() : nullptr; }
inline const bfsmANIM_PART* bfsmAnimPartOf(const bfsmPART* part) { return part ? part->AsAnimPart() : nullptr; }
inline const bfsmCS_PART* bfsmMoverPartOf(const bfsmPART* part) { return part ? part->AsMoverPart() : nullptr; }
inline const bfsmRAG_PART* bfsmRagdollPartOf(const bfsmPART* part) { return part ? part->AsRagdollPart() : nullptr; }

// The body's pose record: the bone matrices of the previous frame (one per
// ragdoll bone), whether they are there and whether the ragdoll is to take
// the animation's motion over when it starts.
struct bfsmPOSE_RECORD {
    std::vector<m3dMATR> previous;
    bool hasPrevious = false;
    bool transfer = false;
};

// The skeleton nodes a body looks up: the collision origin ("orgCdt"), the
// head ("HEAD"; the collision origin on a skeleton without one), the
// camera ("CAM"), the legs ("legLeft", "legRight"), the aim pivot
// ("aimPivot") and the pivot of pivot turns (PIVOT_TURN_NODE).
enum bfsmBODY_NODE : int32_t {
    bfsmNODE_ORG_CDT,
    bfsmNODE_HEAD,
    bfsmNODE_CAMERA,
    bfsmNODE_LEG_LEFT,
    bfsmNODE_LEG_RIGHT,
    bfsmNODE_AIM_PIVOT,
    bfsmNODE_PIVOT_TURN,
    bfsmNODE_COUNT
};

// The movement status of the interaction animation playing now
// (bfsmBODY::GetMoveStatus): two modes, the inherited linear and turn
// speeds, the speed, the length of the animation in steps; the pivot
// node's world matrix in pivot mode.
struct bodyMOVE_STATUS {
    uint8_t mode[2] = {1, 1};
    float linearSpeed = 0.0f;
    float turnSpeed = 0.0f;
    float speed = 0.0f;
    float length = 0.0f;
    bool hasPivot = false;
    m3dMATR pivot;
};

// What ApplySettings changed, in the word it answers, and the bits of the
// request it takes.
enum : uint32_t {
    bfsmBODY_CHANGED_CDT = 0x1,
    bfsmBODY_CHANGED_ANIM = 0x2,
    bfsmBODY_CHANGED_CS = 0x4,
    bfsmBODY_REQUEST_FLOOR_LINK = 0x8,       // a new collision part stands on the floor link's target
    bfsmBODY_REQUEST_RAISED_SPHERE = 0x10,   // a new collision part is placed 0.6 above the character
};

// The object the character stands on, followed from frame to frame: the
// reference, the character's world matrix in the reference's frame when it
// was attached; fresh until the first attachment after a clear.
struct bfsmFLOOR_LINK {
    gsOBJ_PATH target;
    m3dMATR offset;
    bool attached = false;
    bool fresh = true;
    int32_t counter = 0;
};

// The offset the root moves by (SetRootOffset): the last one set, and the
// last one that was not zero with its negation (the move that takes it back).
struct bfsmROOT_OFFSET {
    m3dV offset{0.0f, 0.0f, 0.0f};
    m3dV undo{0.0f, 0.0f, 0.0f};
    m3dV last{0.0f, 0.0f, 0.0f};
};

// A point and a direction of the aim frame (bfsmBODY::GetAimFrame), with
// the limits of the aim about it (degrees: the origin's pan, the up ray's
// tilt; 0 and 0 without a procedural set).
struct bodyAIM_RAY {
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV direction{0.0f, 0.0f, 1.0f};
    float limitMin = 0.0f;
    float limitMax = 0.0f;
};

// The body built from a body description: it points at the description's
// body parameters, starts with every collision-mode bit set (floor, sphere,
// bodies) and makes the parts its description's part table names into its
// part set (bsm_part_set.h), each under its part name. Each kind name is
// looked up in the table of its group's category (bsm_part_kinds.h); a
// name the table does not hold, or a group of no category, makes no part.
// The body's mover (bsm_part_lists.h) is built over the part set with the
// first part of each category current. The body's end releases the mover,
// then every part.
class bfsmBODY final : public cdtCHAR_OWNER {
public:
    // `owner`: the object that owns the body (null for none). The
    // description outlives the body.
    bfsmBODY(const propBODY_FSM_DESC& description, const iaOBJECT* owner);
    bfsmBODY(const bfsmBODY&) = delete;
    bfsmBODY& operator=(const bfsmBODY&) = delete;
    ~bfsmBODY() override;

    uint32_t GetCollisionMode() const override { return m_collisionMode; }
    void SetCollisionMode(uint32_t bits) { m_collisionMode = bits; }
    // The body's collision parameters: the description's until changed.
    const cdtCHAR_PARAMS& GetCdtParams() const override { return m_cdt; }
    // They become the body's and every collision part's.
    void SetCdtParams(const cdtCHAR_PARAMS& params);
    // Flag 0x4000 of the owning object.
    bool KeepsBodiesOut() const override;
    // The filters the parameters' refine names make (the body owns them),
    // each ignoring the owning entity's instance; null for a slot without a
    // name or with a name no factory answers. The sphere's goes through the
    // held cover's refinement (hoINTERACTION::RefineSphereFilter).
    cdtFILTER* GetCdtFilter(int32_t slot) const override;
    // Notifies the handlers of the owning object's state-machine property
    // (the first of its property tree, looked up at the first notice);
    // nothing without one.
    void NotifyStateMachine(dsSTRID eventId, void* record) override;
    // The switch and the question go to that property too; without one the
    // switch does nothing and pushing is allowed.
    void SetBodyCollisionOff(bool off) override;
    bool AllowsBodyPushing() const override;
    // The team of the owner's game-info property; the null id without one.
    dsSTRID GetTeamId() const override;
    // The push record of the body's first collision part, its owner the
    // body's owner; false without a collision part.
    bool FillPushRecord(cdtPUSH_BODY& out) const;

    // The part of a category registered under the name; for a name never
    // registered, the category's default part (never null): the shared
    // animation part that does nothing (chrDefaultAnimPart), and this
    // body's own movement, collision and ragdoll parts of the bases, made
    // on first use (a collision part over this body with the radii 0.3,
    // animated radius 0.3, safe radius 0.2 and physics weight 20).
    // A category out of range (or collision, for GetNamedPart) answers the
    // animation part.
    dsSHARED_PTR<bfsmPART> GetNamedPart(bfsmPART_CATEGORY category, dsSTRID name) const;
    dsSHARED_PTR<cdtCHAR> GetNamedCollisionPart(dsSTRID name) const;

    // The cover query the body answers ("bfsm__get_ho_enter_param"): its
    // dimensions for the query's kind from the description's "hideouts",
    // else the hideout system's, else the defaults (hoFillBodyCoverParams;
    // a local player's query gets the player flag).
    void FillCoverParams(hoEDGE_QUERY& query, bool localPlayer) const;

    // The node of the instance the description names for the slot; null
    // without an instance or such a node. Looked up at each call: the
    // instance's node tree may change under the body.
    m3dOBJECT* GetNode(bfsmBODY_NODE node) const;
    // Whether the foot is on the ground: the left leg node (the right one
    // without it) lies between 0 and "accFoot" above the instance's origin
    // along the instance's up axis; false without either node.
    bool IsFootOnGround() const;
    // The head node's up axis and position; false, the outputs untouched,
    // without it.
    bool GetHeadFrame(m3dV& up, m3dV& position) const;

    // --- the animation layers (bsm_body_layers.cpp) -------------------------
    // Layer n is part n of the instance's animation set; the current layer
    // is the main one, 0. Queries of a layer that plays nothing answer
    // false, 0, the null id, bodyTPL_UNSET.
    const objBODY_SET* GetAnimSet() const;
    bodyLAYER GetLayer(int32_t layer = 0) const;
    // Template parameters by their schema positions (animTPL_FLAGS).
    bool GetLayerBool(int32_t slot, int32_t layer = 0) const;
    float GetLayerFloat(int32_t slot, int32_t layer = 0) const;
    dsSTRID GetLayerId(int32_t slot, int32_t layer = 0) const;
    uint8_t GetLayerEnum(bodyTPL_ENUM type, int32_t layer = 0) const;
    float GetLayerWeight(int32_t layer = 0) const { return GetLayer(layer).weight; }
    // 64 when the current template has "STEP_TURNS", else 0.
    uint32_t GetStepTurns() const;
    // Over the layers that play: some (every) layer's bool equals value;
    // some layer's enumeration equals value; with every set, every layer's
    // id equals value, else some layer's does.
    bool AnyLayerBool(int32_t slot, bool value) const;
    bool EveryLayerBool(int32_t slot, bool value) const;
    bool AnyLayerEnum(bodyTPL_ENUM type, uint8_t value) const;
    bool LayersIdEqual(int32_t slot, dsSTRID value, bool every) const;
    // The velocity the looping layers move the character at: for each
    // layer whose MOTION is LOOP, the direction its DIRECTION gives (FRONT
    // and PAN_360 forward, BACK its negation, LEFT up x forward, RIGHT
    // forward x up; others add nothing) times its LINEAR_SPEED and weight,
    // summed, times the instance's mean scale.
    m3dV GetAnimVelocity(const m3dV& forward, const m3dV& up) const;
    // The shooting state of the layers that play, by their SHOOTING_TYPE
    // (bfsmMOVER_SHOOT_..., bsm_part_lists.h): UNDEFINED 0x21, DISABLED
    // 0x22, FREE, AIMED and SHOOTING_LIMITED 0x1, ACTION_FRAME 0x211,
    // SHOOTING 0x1 and its weight into a total; 0x10 once the total passes
    // 0.7.
    uint32_t GetShootingFlags() const;
    // The movement status of the current template by its ITRC_TYPE, dt
    // the frame's step: none, no template or no ITRC_TYPE mode 1, speed 0;
    // LOCKED mode 1 and TURN_SPEED; CONSTRAINED 2; FREE_CORRECTOR 3; FREE
    // 0; PIVOT 4 and TURN_SPEED with the pivot node's frame; ROOTED_ANIM_AF
    // modes (1, 0); INHERIT_SPEED modes (1, 1), LINEAR_SPEED times the mean
    // scale times dt, TURN_SPEED, the length over dt; UNDEFINED mode 1.
    bodyMOVE_STATUS GetMoveStatus(float dt) const;

    // --- the running body (bsm_body_object.cpp) ------------------------------
    // A state's settings become the body's: each category whose part name
    // is set and differs from the current settings' gets the part of that
    // name (GetNamedPart) as the mover's current part; a name not set keeps
    // the part. The new animation part is bound to the instance's animation
    // set when its kind hosts one. Then the left hand goes to the weapon's
    // holder (a new animation part), the collision parts are placed at the
    // character (a new collision part; `request`'s bfsmBODY_REQUEST_...
    // bits raise them and stand them on the floor link's target) and the
    // mover part starts afresh (a new one). The collision part given up
    // may keep a frame for the next (cdtCHAR::GetStoredFrame): the body
    // record keeps it under bfsmBODY_CDT_FRAME, a part keeping none clears
    // that flag. A ragdoll part given up stops (bfsmRAG_PART::Stop) and the
    // new one reads this body's pose. The settings become the current
    // ones. Answers what changed (bfsmBODY_CHANGED_...); 0 for settings
    // naming the current parts.
    uint32_t ApplySettings(const bfsmBODY_SETTINGS& settings, dsSTRID weaponType, uint32_t request = 0);
    // The settings applied last; defaults (no part named) at first.
    const bfsmBODY_SETTINGS& GetSettings() const { return m_settings; }
    // One frame: the floor link brought to the owner's floor property
    // (UpdateFloorLink()); when the instance is animated (has an animation
    // set), every node's world matrix as the frame found them into the
    // bone buffer (node-index order, marked filled); the mover's update
    // (its state word into the record); the root matrices stored. The
    // buffer keeps its storage from frame to frame.
    void Update(float dt);
    const std::vector<m3dMATR>& GetBones() const { return m_bones; }
    bool AreBonesFilled() const { return m_bonesFilled; }
    // The offset stored; one that is not zero also becomes the last offset,
    // its negation the undo.
    void SetRootOffset(const m3dV& offset);
    const bfsmROOT_OFFSET& GetRootOffset() const { return m_rootOffset; }
    // A reference that is set (a kind, and no weak target or a live one)
    // becomes the floor link's target, the character's world matrix kept in
    // its frame (attached, not fresh, the counter counting the attachments).
    // Otherwise a link that is not done is cleared: no target, not attached,
    // fresh, its counter 0. Nothing without an instance.
    void UpdateFloorLink(const gsOBJ_PATH& reference);
    // The same with the object under the character as the owning entity's
    // floor property ("prop_floor_info") last accepted it (no floor: cleared).
    void UpdateFloorLink();
    // Marks the link done: a reference that is not set leaves it alone.
    void SetFloorLinkDone(bool done) { m_floorLinkDone = done; }
    const bfsmFLOOR_LINK& GetFloorLink() const { return m_floorLink; }
    // Where the floor link puts the character now: its world matrix from
    // the target and the kept offset; false when not attached or the target
    // gives no frame.
    bool GetFloorLinkMatrix(m3dMATR& out);
    // The owning entity's floor property; null without one.
    propFLOOR_INFO* GetFloorInfo() const;

    // The frame the character aims from, out of its frame m: the origin
    // takes m's position and forward axis, the up ray m's up axis (m first
    // turned about its up axis by angleDegrees when that is above 1e-6 in
    // magnitude). A body with "isNotHumanoid" starts from the fallback's
    // position. Both positions go up the up axis by the height: kAimHeight,
    // unless procSet (set and not "OFF") names an entry of the animation
    // set's procedural table (objBODY_SET::FindProcAnim), which gives the
    // origin its pan limits, the up ray its tilt limits and, when not
    // negative, the height. With a current template: WLN_MODE puts both
    // back at m's position; DIRECTION PAN_360 turns the origin's direction
    // about the up axis by the main layer's pan (f its time over its
    // sequence's duration: -360 f degrees below 0.5, 360 (1 - f) from
    // there, within +-180); AIM_PIVOT puts both at the aim pivot node, and
    // with WLN_MODE or "isNotHumanoid" the up ray takes the node's up axis.
    static constexpr float kAimHeight = 1.35f;
    void GetAimFrame(bodyAIM_RAY& origin, bodyAIM_RAY& up, dsSTRID procSet, const m3dMATR& fallback, const m3dMATR& m,
                     float angleDegrees) const;

    // The object that owns the body; null for none.
    const iaOBJECT* GetOwner() const { return m_owner; }
    const bfsmBODY_PARAMS& GetParams() const { return *m_params; }
    // The parts of one category in part-name order.
    int32_t PartCount(bfsmPART_CATEGORY category) const;
    bfsmPART* GetPart(bfsmPART_CATEGORY category, int32_t index) const;
    cdtCHAR* GetCollisionPart(int32_t index) const;
    bfsmPART_SET& GetPartSet() const { return *m_partSet; }
    bfsmMOVER& GetMover() const { return *m_mover; }

    // The instance the body animates: the one set, else the owning
    // entity's; null without either.
    objINSTANCE* GetInstance() const { return m_instance ? m_instance : OwnInstance(); }
    // The instance set (null: the owning entity's again); the part set
    // works on it too.
    void SetInstance(objINSTANCE* instance);
    // A direction in the instance's frame turned into the world's; as it
    // is without an instance.
    m3dV DirectionToWorld(const m3dV& direction) const;

    // The root matrices: the instance's world matrix and the collision
    // origin node's ("orgCdt"; the instance's without that node), which the
    // body update stores and the collision threads read. Both are copied
    // under the shared matrix lock (bfsmSharedMatrixLock), so a reader
    // sees the two of one store.
    void SetRootMatrices(const m3dMATR& instance, const m3dMATR& origin);
    // False, the outputs untouched, before the first store.
    bool GetRootMatrices(m3dMATR& instance, m3dMATR& origin) const;
    // Stores the instance's two matrices as they are now; nothing without
    // an instance.
    void StoreRootMatrices();

    // The body record, the first member of a body.
    bfsmBODY_DATA state;
    // The previous frame's pose its ragdoll parts read.
    bfsmPOSE_RECORD pose;
    // The value the body's physics objects carry for their owner (the
    // ragdoll's collision layer, the proxies' owner value).
    int32_t physicsValue = 0;

private:
    // The owner's state-machine property, looked up again while there is none.
    propFSM* FindFsm() const;
    // The instance of the owning entity; null when the owner is no entity or has none.
    objINSTANCE* OwnInstance() const;

    const bfsmBODY_PARAMS* m_params;
    cdtCHAR_PARAMS m_cdt;
    const iaOBJECT* m_owner;
    objINSTANCE* m_instance = nullptr;
    uint32_t m_collisionMode = cdtCHAR_MODE_ALL;
    dsSHARED_PTR<bfsmPART_SET> m_partSet;
    dsSHARED_PTR<bfsmMOVER> m_mover;
    std::unique_ptr<cdtFILTER> m_filters[cdtCHAR_FILTER_COUNT];
    // Weak: the owner's state-machine property may go before the body.
    mutable dsWEAK_REF<propFSM> m_fsm;
    // Weak, as the state machine; asked for the team once per collected neighbour and per move.
    mutable dsWEAK_REF<propBASE> m_gameInfo;   // its game-information property
    // The default parts of the categories that belong to a body.
    mutable dsSHARED_PTR<bfsmPART> m_defaultParts[bfsmPART_CATEGORY_COUNT];
    mutable dsSHARED_PTR<cdtCHAR> m_defaultCollision;
    // Under the shared matrix lock.
    m3dMATR m_rootMatrices[2];
    bool m_rootMatricesFilled = false;
    bfsmBODY_SETTINGS m_settings;
    std::vector<m3dMATR> m_bones;
    bool m_bonesFilled = false;
    bfsmROOT_OFFSET m_rootOffset;
    bfsmFLOOR_LINK m_floorLink;
    bool m_floorLinkDone = false;
};

// The engine's lock of the matrices that other threads read (a body's root
// matrices).
osCRITICAL_SECTION& bfsmSharedMatrixLock();
