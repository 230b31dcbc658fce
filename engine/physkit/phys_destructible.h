// physDESTRUCTIBLE: the body set of an instance whose physics comes from a
// destruction asset (a ".hkx" physics asset, phys_asset.h). The kit-based
// system makes it (physSYSTEM_HK::CreateBreakableFrom): every body of the
// asset's systems becomes a rigid body of the instance placed by the
// instance's matrix, bound to the instance's nodes by name ("rb_NAME" and
// "ragdoll_NAME" bodies to the node NAME too), with the asset's
// constraints between them. A body with a breakable shape tree is a piece
// (its breakable body in the destruction layer, phys_breakable.h); every
// piece of its tree has a graphics shape (phys_breakable_graphics.h), a
// leaf over its node for a leaf piece, a compound over its children's for
// any other, and each piece body shows and moves the parts of its leaves.
//
// The pre-break (ApplyInitialRandomDestruction) breaks leaves off the
// pieces at random by the description's initRandomDestr: below 0 none,
// 0 keeps every leaf, 1 keeps only the leaves marked
// "physics_disable_break". Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/m3d/m3d_obox.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_breakable_graphics.h"
#include "engine/physkit/phys_snapshot.h"

class btRigidBody;
class fioFILE;
namespace ds {
class BIT_STREAM;
}
class m3dOBJECT;
class objINSTANCE;
class physCONSTRAINT;
class physSPRING_MOTOR;
class physRIGID_OBJECT;
class physSYSTEM_HK;
struct physDESTR_ASSET;

// What a breakable is made with: its asset's file name and the rigid-body
// description (its flags: bit 3 keeps the instance's move flag at the
// reset to the start, and noTranslate, noCheckAnimate, noAnyCollisions,
// noStatCollisions, isMPSyncUpdate, useSelfCollisionsAlways,
// hideWhenWatched; initRandomDestr, destrStrengthMult, the explosion
// filter's minParts2ExplFilter and filterExplParts, timeNoAnyActorCollision,
// timeLife and size2Hide).
struct physBREAKABLE_DESC {
    // Empty or "filename__hkx_act.hkx": the template's name decides.
    std::string hkxFileName;
    physRB_PARAMS set;
};

// The asset file name of a breakable: the description's file name when it
// is set and not "filename__hkx_act.hkx", else the template name without a
// final ".tpl" (only when the name is longer than 4 characters) followed by
// ".hkx".
std::string physBreakableAssetName(const std::string& templateName, const std::string& hkxFileName);

// The breakable's graphics flags.
enum : uint32_t {
    physDESTR_PIECES_CHANGED = 0x01,   // a piece was bound, moved or removed
    physDESTR_FLEXIBLE = 0x80,         // it has pieces of a flexible-joint tree
    physDESTR_MOVED = 0x2000,          // physics moved a piece
};

// The drive of a motorised constraint of an asset: a spring-damper back to
// the pose the constraint was made in.
inline constexpr float physMOTOR_SPRING = 100.0f;
inline constexpr float physMOTOR_DAMPING = 5.0f;

// The types of the asset's constraints as the breakable reports them.
enum : int32_t {
    physCONSTRAINT_TYPE_BALLANDSOCKET = 0,
    physCONSTRAINT_TYPE_HINGE = 1,
    physCONSTRAINT_TYPE_LIMITEDHINGE = 2,
    physCONSTRAINT_TYPE_GENERIC = 6,
    physCONSTRAINT_TYPE_RAGDOLL = 7,
    physCONSTRAINT_TYPE_FIXED = 9,
    physCONSTRAINT_TYPE_CONTACT = 11,
};
int32_t physConstraintTypeOf(uint8_t assetKind);
// A spring-damper motor's copy with that spring constant and damping; a
// motor of kind none for any other motor.
physASSET_MOTOR physCloneSpringMotor(const physASSET_MOTOR& motor, float spring, float damping);

// The box every synchronised body position is written in, by the
// destructible, the rigid-body link and the multiplayer body state alike:
// the physics world's broad-phase box (the level's static bounds, each
// minimum at most -500 and each maximum at least 500) while a world made
// with the level's static collision exists, else +-physSYNC_RANGE on each
// axis. Machines agree on it only when they have the same level loaded.
inline constexpr float physSYNC_RANGE = 1000.0f;
m3dBOX physSyncBox();

// The engine's constraint listener (phys_destructible_constraints.cpp),
// which world creation installs: a breakable constraint that broke between
// two pieces is recorded in the first piece's breakable
// (AddBrokenConstraint) and both bodies' breakables hear their constraints
// changed; a ball joint made between two pieces whose pair such a record
// names (either way round) is switched off at once, and other joints
// between pieces update both bodies' collision filters.
class physCONSTRAINT_LISTENER;
physCONSTRAINT_LISTENER* physEngineConstraintListener();

class physDESTRUCTIBLE : public physBODY_SET {
public:
    physDESTRUCTIBLE(objINSTANCE* instance, const physBREAKABLE_DESC& desc, physSYSTEM_HK* system,
                     physDESTR_ASSET* asset);
    // RemoveAllBodies, then the set goes from the system's list and from
    // its instance.
    ~physDESTRUCTIBLE() override;

    const physBREAKABLE_DESC& GetDesc() const { return m_desc; }
    physDESTR_ASSET* GetAsset() const { return m_asset; }

    // The pre-break of every piece (last to first) when initRandomDestr is
    // 0 or above; random answers uniform numbers in [0, 1] (null: the
    // engine's generator).
    void ApplyInitialRandomDestruction(const std::function<float()>& random = nullptr);
    // Breaks off the leaves of a piece the selection lets go: the piece is
    // replaced by a piece of the leaves that stay (when any) and one piece
    // for each leaf that goes, each added to the world awake. Only for a
    // tree whose controller (its own, else the destruction world's) is of
    // kind 1.
    void PreBreak(physBREAKABLE_BODY* breakable, float x, const std::function<float()>& random);
    // Breaks a piece (phys_breakage.cpp) below the lowest tree piece that
    // holds all its leaves: each child of it becomes a piece of its own
    // (at its place, bound to its nodes; fixed when its tree piece is),
    // the leaves marked "physics_disable_break" stay together in the old
    // body's frame, the explosion filter drops some of the others. The
    // impulse is applied at the point first. The pieces wake, but those of
    // a flexible-joint tree (controller kind 5) only when the body was
    // awake. The body's break observers hear the new pieces. False when
    // the piece cannot break (one leaf).
    // random: uniform in [0, 1) (null: the engine's generator).
    bool Break(physBREAKABLE_BODY* breakable, const m3dV& point, const m3dV& impulse,
               const std::function<float()>& random = nullptr);
    // Queues a break of the body's piece for the start of the next step
    // (nothing for a body that is not a piece here); it does nothing when
    // the breakable or the body has gone by then.
    void RequestBreak(physBODY* body, const m3dV& point, const m3dV& impulse);
    // RequestBreak at the point without an impulse for a piece that holds
    // more than one leaf; any other body breaks loose (Release).
    void BreakPiece(physBODY* piece, const m3dV& point) override;
    // The pieces broken off so far that were not fixed.
    int32_t CountBrokenOff() const { return m_brokenOff; }

    // The body-removal hook: its constraints, its actions and the body
    // leave the world (a piece's breakable body leaves the destruction
    // world and its node is hidden).
    void RemoveBody(physBODY* body) override;
    // Every constraint, then every body (last to first).
    void RemoveAllBodies();
    // A body deleted elsewhere: its record (and breakable body) goes too.
    void Forget(const physBODY* body) override;
    // Lists a body the set owns from then on.
    void AddBody(physRIGID_OBJECT* object, int32_t system, int32_t body, std::unique_ptr<physBREAKABLE_BODY> piece);
    // Keeps a constraint (the set owns the handle); source: the asset's
    // constraint it was made from, which is motorised at once (null: a
    // joint of the set's own, never motorised).
    void AddConstraint(physCONSTRAINT* constraint, const physASSET_CONSTRAINT* source = nullptr);

    // The asset's constraints (phys_destructible_constraints.cpp), by their
    // index k in the order kept. Motorising: a limited hinge's motor
    // becomes its spring-damper copy (spring physMOTOR_SPRING, damping
    // physMOTOR_DAMPING; none for any other motor) and drives it when it
    // has one; a ragdoll joint's motors that exist become their copies and
    // it is driven when any existed; other kinds are never driven.
    bool IsMotorized(int32_t k) const;
    // Motor m (0-2) of constraint k after motorising; null out of range.
    const physASSET_MOTOR* GetMotor(int32_t k, int32_t m) const;
    // In the world (enabled and not broken).
    bool IsConstraintEnabled(int32_t k) const;
    // The first constraint of that exact name not in the state asked for
    // is added to or taken out of the world; its bodies' collision filters
    // are updated and the system hears event 1031 for each. Nothing when
    // none.
    void EnableConstraintByName(const std::string& name, bool enable);
    // The first constraint of that name: a limited hinge gets that
    // friction (the most torque holding it still); answers its type, 0
    // when it has gone, -1 (nothing changes) when no constraint has the
    // name.
    int32_t SetHingeFriction(const std::string& name, float value);
    float GetHingeFriction(int32_t k) const
    {
        return k >= 0 && k < CountConstraints() ? m_constraints[size_t(k)].friction : 0.0f;
    }
    // Mode 3: no body ever falls asleep; any other: they sleep as usual.
    void SetDeactivation(int32_t mode);

    // The network transform (phys_destructible_sync.cpp): with the
    // description's isMPSyncUpdate and a main body, WriteSync writes the
    // main body's position (16 bits an axis within a box of +-1000) and its
    // rotation as three angles in degrees (96 raw bits). ReadSync always
    // reads such a record (so that the stream stays aligned) and, with the
    // flag and a main body, sets the main body's transform from it.
    void WriteSync(ds::BIT_STREAM& stream);
    void ReadSync(ds::BIT_STREAM& stream);
    // Moves every body of the set by the matrix (its rotation, scale left
    // out, and its position) as one piece: each body's transform becomes
    // its transform followed by the matrix; the bodies wake and keep their
    // velocities. A set operation (applied at once when the bodies may be
    // touched, else at the next pass), so that calls before a pass add up.
    void TransformSystems(const m3dMATR& matrix);

    // The saved physical state (phys_snapshot_restore.cpp; its form in
    // phys_snapshot.h). SaveState writes the asset's stamp, every body's
    // record (CaptureState, in body order), every asset constraint's
    // record (system by system) and the broken constraints kept since the
    // last save, which it then forgets. LoadState reads a whole state up to
    // end and restores it (a set operation: at once while the bodies may
    // be touched, else at the next pass); false, changing nothing, when the
    // state does not fit in the bytes, names a kind other than 0-2, a body
    // or piece the asset lacks (each path checked before it is followed),
    // or was made from another asset's contents. Restoring: every body (last to
    // first) takes its record (RestoreState) and one without a record
    // goes; a piece whose records name other pieces is replaced by them,
    // each given its own record once made (through a break observer) and
    // removed when none is left for it; the asset constraints are in the
    // world only when the record of the same position, system and bodies
    // says so (never those of a flexible-joint tree or without both
    // bodies); the set updates once and its centre is the instance's box's.
    void SaveState(fioFILE* file, m3dOBJECT* root) const override;
    bool LoadState(fioFILE* file, int32_t end, m3dOBJECT* root) override;
    // A piece's restore (physRIGID_OBJECT::RestoreState): 0 restored or
    // replaced, 1 when no record names it or a piece of it.
    int32_t RestorePiece(physRIGID_OBJECT* object, physSNAPSHOT_LIST& list);
    // The body's breakable hears its constraints changed: its collision
    // filter is updated and the system hears event 1031 (an operation on
    // the breakable of the body's owner instance).
    void NotifyConstraintChange(const btRigidBody* body) const;
    // A constraint broke between two pieces: kept until the next save.
    void AddBrokenConstraint(const physSNAPSHOT_BROKEN& broken) { m_broken.push_back(broken); }
    const std::vector<physSNAPSHOT_BROKEN>& GetBrokenConstraints() const { return m_broken; }

    // The asset's (system, body) index pair of a body; false for a body of
    // no other set.
    bool GetAssetIndex(const physBODY* body, int32_t& system, int32_t& index) const;
    // The breakable body of a piece; null for a plain part.
    physBREAKABLE_BODY* FindBreakable(const physBODY* body) const;
    int32_t CountPieces() const;
    int32_t CountConstraints() const { return int32_t(m_constraints.size()); }
    // The centre of the instance's oriented box when it was made.
    const m3dV& GetCentre() const { return m_centre; }
    void SetCentre(const m3dV& centre) { m_centre = centre; }
    // The graphics shape of piece `piece` of the tree of body (system,
    // index); null when none.
    physGFX_SHAPE* FindPieceGraphics(int32_t system, int32_t index, int32_t piece) const;
    // The physPIECE_* flags of that piece's node; 0 when none.
    uint8_t FindPieceFlags(int32_t system, int32_t index, int32_t piece) const;
    // The graphics flags (physDESTR_*).
    uint32_t GetGraphicsFlags() const { return m_graphicsFlags; }
    void SetGraphicsFlags(uint32_t bits) { m_graphicsFlags |= bits; }
    void ClearGraphicsFlags(uint32_t bits) { m_graphicsFlags &= ~bits; }
    // The graphics shape of a body holding leaves in the frame of piece
    // frame: a leaf's own, the frame piece's when the body holds every
    // leaf below it, else a new compound over the leaves'.
    std::shared_ptr<physGFX_SHAPE> PieceShape(const physASSET_BREAKABLE& tree, int32_t system, int32_t index,
                                              const std::vector<int32_t>& leaves, int32_t frame) const;
    // After a step: every piece's UpdateGraphics.
    void UpdateGraphics();
    // The graphics of a piece listed here (its record's breakable body):
    // its breakable body gets graphics over shape and its parts are bound
    // at the body's transform; a piece of a flexible-joint tree gets body
    // flag physBODY_HIT_LATER and the breakable physDESTR_FLEXIBLE. A piece a break
    // made (body flag 0x800000) takes its release timer from the
    // description: timeLife when below 0 or when the piece is no larger
    // than twice size2Hide (the bounding radius), else none (-1); the
    // latter two with hide-when-watched by the flag hideWhenWatched.
    void AttachPiece(physBREAKABLE_BODY* breakable, std::shared_ptr<physGFX_SHAPE> shape);

private:
    friend class physCMD_TRANSFORM_SYSTEMS;
    friend class physCMD_RESTORE_STATE;
    // The restore of a state read whole.
    struct LOADED_STATE {
        physSNAPSHOT_LIST bodies;
        std::vector<physSNAPSHOT_CONSTRAINT> constraints;
        std::vector<physSNAPSHOT_BROKEN> broken;
    };
    void ApplyState(LOADED_STATE& state);
    // TransformSystems's work on the kit bodies; matrix is orthonormal.
    void ApplyTransform(const m3dMATR& matrix);

    struct RECORD {
        physRIGID_OBJECT* object = nullptr;
        int32_t system = 0;
        int32_t body = 0;
        std::unique_ptr<physBREAKABLE_BODY> breakable;
    };
    RECORD* Find(const physBODY* body);
    // A new piece of a break: its leaves at their places in its frame
    // (tree piece `frame`), its place in the old body, its nodes.
    struct NEW_PIECE {
        std::vector<physPIECE_PLACE> leaves;
        int32_t frame = 0;
        m3dMATR place;
        m3dOBJECT* nodes[3] = {nullptr, nullptr, nullptr};
        bool fixed = false;
    };
    // Replaces the old piece by the new ones, which take its motion: made
    // pieces get layer 1, then layer 24 unless the description has
    // useSelfCollisionsAlways, and quality type 4, or 2 when their
    // graphics are marked debris.
    // A flexible-joint tree (controller kind 5) keeps the pieces of a break
    // together (each marked physBODY_BLAST_RELEASE): each two whose boxes
    // touch are joined by a breakable ball
    // joint at the middle of their centres, which breaks when it would
    // change the lighter one's speed by more than the strength of the tree
    // piece that broke.
    std::vector<physBODY*> Replace(physRIGID_OBJECT* old, const std::vector<NEW_PIECE>& made);
    void JoinFlexiblePieces(const std::vector<physBODY*>& pieces, float strength);
    const RECORD* Find(const physBODY* body) const;
    struct CONSTRAINT {
        CONSTRAINT();
        CONSTRAINT(CONSTRAINT&&) noexcept;
        CONSTRAINT& operator=(CONSTRAINT&&) noexcept;
        ~CONSTRAINT();
        std::unique_ptr<physCONSTRAINT> handle;
        const physASSET_CONSTRAINT* source = nullptr;
        physASSET_MOTOR motors[physASSET_MOTORS];
        bool enabled = true;
        // In the kit world's constraints: a joint the constraint listener
        // switched off as it was made stays there, switched off.
        bool inWorld = true;
        float friction = 0.0f;
        // In the kit world's actions while it exists.
        std::unique_ptr<physSPRING_MOTOR> drive;
    };
    void MotorizeConstraint(CONSTRAINT& c);
    // Into or out of the world; its bodies' filters are updated and the
    // system hears event 1031 for each. One that has gone stays out.
    void SetConstraintEnabled(CONSTRAINT& c, bool enable);
    // The drives leave the kit world (while it exists).
    void StopDrives();

    physBREAKABLE_DESC m_desc;
    physSYSTEM_HK* m_system;
    physDESTR_ASSET* m_asset;
    std::vector<RECORD> m_records;
    std::vector<CONSTRAINT> m_constraints;
    m3dV m_centre{0.0f, 0.0f, 0.0f};
    int32_t m_brokenOff = 0;
    uint32_t m_graphicsFlags = 0;
    // Emptied by each save.
    mutable std::vector<physSNAPSHOT_BROKEN> m_broken;
};
