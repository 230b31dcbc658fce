// objLIGHT_MNG: the one owner of the scene's lights. It keeps the table of
// every light taking part in selection (loaded with the level or made at
// run time), chooses per camera and frame up to 25 ordinary lights and up
// to 4 shadow-map lights, hands the renderer a frozen copy of those choices
// (the snapshot), answers per object which chosen lights touch it (a 32-bit
// light mask: bits 0..24 the light list, 25..28 the shadow list), and
// purges lights nobody holds any more. State for two cameras always, with
// each camera's ambient cube (obj_ambient.h): a target set by game code, the
// current value blended towards it by Update, the cube texture rewritten by
// the snapshot on frames whose blend changed a colour visibly.
//
// The live lists change only in SelectLights and the snapshot only in
// Snapshot, once per frame after the selection; readers pick which they
// read. Light references are interlocked; no lock guards the lists.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_ambient.h"
#include "engine/obj/obj_light.h"

class m3dOBJECT;
class objCELL_INDEX;
class txmTEXTURE;
struct lvlSCENE_RECORD;
struct rndFRAME;

// A light by list: kind 0 the scene lights, 1 the table.
struct objLIGHT_HANDLE {
    uint8_t kind = 0;
    uint16_t index = 0;
};

class objLIGHT_MNG {
public:
    static constexpr int kCameras = 2;
    static constexpr int kMaxLights = 25;
    static constexpr int kMaxShadows = 4;
    static constexpr int32_t kPriorityByBrightness = 5000;

    template <int N>
    struct INDEX_LIST {
        int32_t count = 0;
        int32_t index[N] = {};
    };
    template <int N>
    struct DESC_LIST {
        int32_t count = 0;
        objLIGHT_DESC desc[N];
    };

    objLIGHT_MNG() = default;
    virtual ~objLIGHT_MNG();
    objLIGHT_MNG(const objLIGHT_MNG&) = delete;
    objLIGHT_MNG& operator=(const objLIGHT_MNG&) = delete;

    // The process's manager: made and initialised by Create (engine start),
    // shut down and deleted by Destroy.
    static bool Create();
    static void Destroy();
    static objLIGHT_MNG* Get();

    // Creates the ambient cubes and reserves 1,024 table slots. True.
    bool Init();
    // Clears the per-camera lists, purges the table, releases the cubes.
    void Shutdown();

    // The scene's lights, outside list, value and maximum intensity. True.
    bool LoadSceneLights(lvlSCENE_RECORD& scene);
    // Lists, snapshots and extra masks cleared, two purge passes, the
    // registry cleared, the scene lights and outside list released.
    void Reset();

    // A new dynamic light in the first free table slot (id = the slot's
    // index, so the id finds it through GetLight); one reference for the caller besides the table's.
    objLIGHT* CreateLight();
    objLIGHT* CreateShadowLight();
    // The first light of that name, in the table and then among the scene
    // lights, gets the bits set or cleared; false when none has the name.
    bool SetLightFlagsByName(const char* name, bool on, uint32_t bits);
    // Every light's step (objLIGHT::Update), then the ambient blend.
    void Update(float dt);
    // An object with kind flag 0x10 going away: lights that follow it
    // forget it (objLIGHT::ForgetObject).
    void NotifyObject(m3dOBJECT* object);

    void SelectLights(const rndFRAME& frame);
    // The shadow walk over the sorted candidates of camera c.
    void SelectShadowLights(int camera, bool multi);
    void Snapshot();
    // Table lights held only by the table: their grace counted down (lights
    // disabled meanwhile), then released; trailing empty slots cut.
    void PurgeLights();

    uint32_t GetObjectLightMask(bool useSnapshot, int camera, uint32_t mask, const m3dV& point, int maxCount,
                                uint8_t* outCount, uint8_t* outShadowCount, bool dropShadows, bool shadowsOnly) const;
    uint32_t GetTouchingLights(const m3dBOX& box, int camera) const;
    uint32_t GetTouchingLightsLive(const m3dBOX& box, int camera) const;

    // An added reference, or null.
    objLIGHT* GetLight(objLIGHT_HANDLE handle) const;
    bool IsValidHandle(objLIGHT_HANDLE handle) const;
    // The light grid: which table lights reach each cell of the level
    // (ids are table indices); null when there is none. The manager owns
    // the grid it is given and deletes the one it replaces.
    const objCELL_INDEX* GetLightGrid() const { return m_lightGrid; }
    void SetLightGrid(objCELL_INDEX* grid);
    objLIGHT** GetTableSlot(int32_t i) { return &m_table[i]; }
    objLIGHT** GetSceneLightSlot(int32_t i) { return &m_sceneLights[i]; }
    int32_t GetTableCount() const { return m_table.Count(); }
    int32_t GetSceneLightCount() const { return m_sceneLights.Count(); }
    // The first light of the camera's list whose owner is one of owners and
    // whose position lies strictly within radius of point; *ownerIndex the
    // matching owner's position in owners.
    objLIGHT* FindListedLightNear(int camera, const objINSTANCE* const* owners, int32_t ownerCount, const m3dV& point,
                                  float radius, int32_t* ownerIndex) const;

    uint32_t GetExtraMask(int camera) const { return m_extraMask[camera]; }
    void SetExtraMask(int camera, uint32_t mask) { m_extraMask[camera] = mask; }
    uint32_t GetSnapshotExtraMask(int camera) const { return m_snapExtraMask[camera]; }
    void AddValue(int32_t value) { m_values.Push(value); }
    void RemoveValue(int32_t value);
    void ClearValues() { m_values.Clear(); }
    const dsVECTOR<int32_t>& GetValues() const { return m_values; }

    // --- ambient cubes
    // Camera 0 or 1 (-1: both): the target; immediate also sets the current
    // value and marks the cube changed. The blend starts over.
    void SetAmbient(int camera, const objAMBIENT& value, bool immediate);
    void GetAmbient(int camera, objAMBIENT& out) const { out = m_ambient[camera].current; }
    const objAMBIENT& GetAmbientTarget(int camera) const { return m_ambient[camera].target; }
    txmTEXTURE* GetAmbientCube(int camera) const { return m_ambient[camera].cube; }
    bool IsAmbientChanged(int camera) const { return m_ambient[camera].changed != 0; }
    objBLEND_STEP& GetAmbientBlend(int camera) { return m_ambient[camera].blend; }
    // One blend step per camera; a visible change (a luma step of 1/255 or
    // more) marks the cube changed.
    void UpdateAmbient(float dt);
    // "__AMBIENT_CUBE__0" and 1: 32 x 32 cubes of two levels, filled from
    // the (zero) current values.
    void CreateAmbientCubes();
    // The changed cubes rewritten: level 0 outdoor, level 1 indoor.
    void RefreshAmbientCubes();
    void ReleaseAmbientCubes();

    // Appends both cameras' light lists to text. True.
    bool Dump(dsSTRING& text) const;

    const INDEX_LIST<kMaxLights>& GetLightList(int camera) const { return m_lights[camera]; }
    const INDEX_LIST<kMaxShadows>& GetShadowList(int camera) const { return m_shadows[camera]; }
    const DESC_LIST<kMaxLights>& GetLightSnapshot(int camera) const { return m_lightSnap[camera]; }
    const DESC_LIST<kMaxShadows>& GetShadowSnapshot(int camera) const { return m_shadowSnap[camera]; }
    const dsVECTOR<int32_t>& GetOutsideList() const { return m_outside; }
    int32_t GetCameraCount() const { return m_cameraCount; }
    uint32_t GetFrameCounter() const { return m_frameCounter; }
    uint32_t GetSceneValue() const { return m_sceneValue; }
    float GetSceneMaxIntensity() const { return m_sceneMaxIntensity; }
    int32_t word = 0;   // read by other subsystems

private:
    void ClearLists();
    void ResetSnapshots();

    dsVECTOR<objLIGHT*> m_sceneLights;
    dsVECTOR<objLIGHT*> m_table;
    objCELL_INDEX* m_lightGrid = nullptr;
    dsVECTOR<int32_t> m_outside;
    dsVECTOR<int32_t> m_candidates;
    INDEX_LIST<kMaxShadows> m_shadows[kCameras];
    INDEX_LIST<kMaxLights> m_lights[kCameras];
    DESC_LIST<kMaxShadows> m_shadowSnap[kCameras];
    DESC_LIST<kMaxLights> m_lightSnap[kCameras];
    dsVECTOR<txmTEXTURE*> m_textureSnap[kCameras];
    int32_t m_cameraCount = 0;
    uint32_t m_sceneValue = 0;
    const m3dBOX* m_sceneBounds = nullptr;
    dsVECTOR<int32_t> m_values;
    uint32_t m_extraMask[kCameras] = {};
    uint32_t m_snapExtraMask[kCameras] = {};
    uint32_t m_frameCounter = 0;
    float m_sceneMaxIntensity = 0.0f;
    struct AMBIENT_STATE {
        objAMBIENT current;
        objAMBIENT target;
        objBLEND_STEP blend;
        txmTEXTURE* cube = nullptr;   // one reference held
        bool ownsCube = false;        // a software cube of our own (no texture manager)
        uint8_t changed = 0;
    };
    AMBIENT_STATE m_ambient[kCameras];
};
