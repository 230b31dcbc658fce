// The object emitter "obj_emitter" (a property of entities, under
// "prop_ent"): the children of one object of the owner's instance become a
// pool of pieces that ride the particles of one of the owner's particle
// emitters. Every new particle takes a piece (the oldest record's piece
// comes back when the pool is empty); the piece sits at its particle,
// optionally looks along its velocity, is scaled and turned, plays its
// animation in step with the particle's age and hides when it dies.
//
// Keys: "sfxName" (the owner's "sfx_part" effect), "emitName" (its
// emitter), "objName" (the object whose children are the pieces),
// "isAlignSpeed" (false), "shuffleObj" (true: pieces in random order),
// "attachToCam" (false), "isCycleAnim" (true), "minDistance" (1),
// "maxDistance" (5), "axisYOffset" (0), "scale" (value 1; a curve over the
// particle's life wins, never below 1e-5), "angleRot" (degrees about the
// piece's Z axis; a curve is read and not used). A piece's own parameter
// key "animName" names its animation: the part of that name in the
// instance template's animation, played by every object of the piece that
// has a channel in it.
//
// A piece fits the animation lists of every piece of its shape (the same
// names below it in pre-order); one whose objects play no animation still
// rides its particle, posed by its own local matrices.
//
// With "attachToCam" the emitter stays 7.5 ahead of its camera, pushed
// "minDistance" to "maxDistance" further the more its direction opposes
// the view, at the camera's height plus "axisYOffset". In split screen
// (exactly two game cameras) the emitter makes one duplicate of its owner
// for the second camera; the duplicate ends itself once there are not two
// cameras.
//
// Script methods "Start()" and "Stop()" of the owner's class start the
// bound emitter or stop its emission.
//
// Threads: Notify runs inside the emitter's update on a job thread of
// "part_update"; everything else on the main thread. The frame waits for
// the particle update before it updates the actors, so the two never meet
// and the property takes no lock. The random draws of Notify come from the
// property's own generator (not the shared one the main thread uses).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/fx/part_desc.h"
#include "engine/fx/part_emitter.h"
#include "engine/fx/sfx_ring.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_rand.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class m3dCAMERA;
class m3dOBJECT;
struct objTRACK;

// Piece animation playback: frames per second of the template's animation.
inline constexpr float sfxEMITTER_ANIM_FPS = 30.0f;
// The smallest scale a piece takes.
inline constexpr float sfxEMITTER_MIN_SCALE = 1e-5f;
// How far ahead of its camera a camera-attached emitter always is.
inline constexpr float sfxEMITTER_CAMERA_AHEAD = 7.5f;

class sfxEMITTER_PROP_DESC : public propNATIVES_DESC<propENT_DESC> {
public:
    const dsCLASS_MASK& GetClassMask() const override { return s_classMask; }
    // The property keys, then the object emitter's (see the top), each with
    // its current value as default.
    void ReadParams(const psSECTION& section, const char* context) override;

    dsSTRING sfxName;
    dsSTRING emitName;
    dsSTRING objName;
    bool isAlignSpeed = false;
    bool shuffleObj = true;
    bool attachToCam = false;
    bool isCycleAnim = true;
    float minDistance = 1.0f;
    float maxDistance = 5.0f;
    float axisYOffset = 0.0f;
    partVALUE scale{1.0f, 0.0f};
    partVALUE angleRot{0.0f, 0.0f};
    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;
};

// One object of a piece and its animation: the channel (null: the object
// keeps its local matrix), the first frame and the length in seconds.
struct sfxPIECE_ANIM {
    const objTRACK* track = nullptr;
    float startFrame = 0.0f;
    float length = 0.0f;
    m3dOBJECT* object = nullptr;
};
using sfxPIECE_ANIM_LIST = std::vector<sfxPIECE_ANIM>;

// A piece riding a particle.
struct sfxEMITTER_PIECE {
    m3dMATR matrix = partIDENTITY;   // rotation and scale, no translation
    sfxPIECE_ANIM_LIST anim;         // the piece first, then its objects in pre-order
    bool align = false;
    float scale = 1.0f;
    float angle = 0.0f;   // degrees about Z
    const m3dSPL_LINEAR1D* scaleCurve = nullptr;
};

// What Update reads of one particle, taken at the end of its step.
struct sfxPARTICLE_SNAPSHOT {
    m3dV velocity{0.0f, 0.0f, 0.0f};
    m3dV position{0.0f, 0.0f, 0.0f};
    float age = 0.0f;       // normalised, 1 = end of life
    float elapsed = 0.0f;   // seconds lived, in the particle's own time
    bool expired = false;
};

class sfxEMITTER_PROP : public propENT, public partLISTENER {
public:
    sfxEMITTER_PROP() = default;
    // Stops listening and drops the emitter reference.
    ~sfxEMITTER_PROP() override;

    // False (said on stderr) when "objName" names no object under the
    // owner's instance. Otherwise the pool is made and the emitter bound
    // (unbound, the pool hidden, when "sfxName"/"emitName" do not resolve).
    bool Init() override;
    // Once a frame: the split-screen rule, the pieces posed, the emitter
    // kept before its camera.
    void Update() override;

    // Starts the bound emitter; stops its emission (the carried fraction
    // too). Without an emitter only the started flag changes.
    void Start();
    void Stop();
    bool IsStarted() const { return m_started; }

    // --- the steps, reachable without an owner ---------------------------------
    // The children of the object named "objName" under root become the
    // pool, hidden and frozen (the pieces are posed here, not by the
    // instance); their animation lists are made and matched. False when
    // no object has that name.
    bool SetupPieces(m3dOBJECT* root, const sfxEMITTER_PROP_DESC& desc);
    // Listens to the record (a counted reference), the previous one let
    // go; null unbinds. A record already bound and held elsewhere too is
    // kept unless `force`.
    void BindEmitter(partEMITTER* record, bool force = true);
    partEMITTER* GetEmitter() const { return m_emitter; }
    // partLISTENER: records follow the newest particles of the ring.
    void Notify(const partPARTICLE_RING& particles, int32_t emitted) override;
    // Pool hidden, records posed from their snapshots.
    void PosePieces();
    // The emitter placed before the camera (see the top).
    void PlaceAtCamera(const m3dCAMERA& camera);
    // The split-screen rule with the current camera count.
    void ApplySplitScreen(int32_t cameraCount);

    int32_t GetCameraNumber() const { return m_camera; }
    void SetCameraNumber(int32_t number) { m_camera = number; }
    int32_t GetRecordCount() const { return m_records.Count(); }
    const sfxEMITTER_PIECE& GetRecord(int32_t i) const { return m_records.At(i); }
    int32_t GetPoolCount() const { return m_pool.Count(); }
    m3dOBJECT* GetPoolPiece(int32_t i) const { return m_pool.At(i); }
    int32_t GetPieceCount() const { return int32_t(m_pieces.size()); }
    const sfxPARTICLE_SNAPSHOT& GetSnapshot(int32_t i) const { return m_snapshots.At(i); }
    void SeedRandom(uint32_t seed) { m_random.state = seed; }

    // The record matrix of a piece at velocity v and normalised age a.
    static void ComputeMatrix(sfxEMITTER_PIECE& piece, const m3dV& v, float a);

    // Makes the duplicate for the second camera (tests replace it); the
    // default creates an entity of the owner's class and gives its object
    // emitter camera number 2. Null restores the default.
    using DUPLICATE_FUNC = entENTITY* (*)(entENTITY* owner);
    static void SetDuplicateFunc(DUPLICATE_FUNC func);

private:
    struct PIECE_ENTRY {
        std::vector<int32_t> lists;   // the animation lists that fit the piece
        m3dOBJECT* piece = nullptr;
    };

    const sfxEMITTER_PROP_DESC* Desc() const;
    entENTITY* Owner() const;
    // The owner's effect "sfxName", its emitter "emitName"; null when
    // either does not resolve.
    partEMITTER* FindEmitter() const;
    // The oldest record's piece back into the pool; the record goes.
    void RecycleOldest();
    // With the debug output on: `obj_emitter: OWNER rides SFX/EMITTER with
    // N pieces`, or `obj_emitter: OWNER binds no emitter SFX/EMITTER`.
    void ReportBound() const;
    void TakePiece(const sfxEMITTER_PROP_DESC& desc);
    void ReturnAll();

    sfxRING<sfxEMITTER_PIECE> m_records;
    sfxRING<m3dOBJECT*> m_pool;
    sfxRING<sfxPARTICLE_SNAPSHOT> m_snapshots;
    std::vector<sfxPIECE_ANIM_LIST> m_animLists;
    std::vector<PIECE_ENTRY> m_pieces;
    partEMITTER* m_emitter = nullptr;   // one reference
    bool m_started = false;
    bool m_sawTwoCameras = false;
    int32_t m_camera = 1;
    dsWEAK_REF<entENTITY> m_duplicate;
    m3dRAND m_random{0x2545F491u};
};

// Registers "obj_emitter" under "prop_ent" in the property registry; true
// without that registry (nothing to register into) or once registered.
bool sfxRegisterEmitterProp();
