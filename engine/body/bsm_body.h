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

#include "engine/anim/anm_body_set_change.h"
#include "engine/body/bsm_body_data.h"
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
class objINSTANCE;
class osCRITICAL_SECTION;
class propBODY_FSM_DESC;
class propFSM;
class propGAME_INFO;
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
    mutable dsWEAK_REF<propGAME_INFO> m_gameInfo;
    // Under the shared matrix lock.
    m3dMATR m_rootMatrices[2];
    bool m_rootMatricesFilled = false;
};

// The engine's lock of the matrices that other threads read (a body's root
// matrices).
osCRITICAL_SECTION& bfsmSharedMatrixLock();
