// The shadow-map system: the scene's dynamic shadows and the static shadow
// data of the level.
//
// One object, made and owned by the scene renderer and published through
// gsGetShadowMapSystem (null when there is none). Each frame the light
// manager names up to four shadow lights per camera; PrepareFrame turns
// them into shadow light records (gsSM_LIGHT) with their map size class and
// split layout on the prepare side, and SnapshotForRender copies that side
// to the render side that the render job reads, so the two never share
// data while a frame is drawn.
//
// The static side: at level start the level's shadow cache (the ".sm" side
// file or the package block "SceneSM") gives the static light records with
// their precomputed casters; a level without one has its static casters
// collected from its objects instead. Level end drops them, unless the same
// level is loaded again.
//
// Main thread for the level and preparation work, the render job for the
// render side; the frame's job order keeps them apart.
#pragma once

#include <cstdint>

#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/render/gsr_shadow_cube.h"
#include "engine/render/gsr_shadow_light.h"
#include "engine/render/gsr_shadow_mask.h"
#include "engine/render/gsr_shadow_targets.h"
#include "engine/render/gsr_shadow_views.h"

class fioFILE;
class gsrSCREEN_COVER;
class m3dCAMERA;
class m3dOBJECT;
class objLIGHT_MNG;
class txmTEXTURE;
class vidDRIVER;
class vidREND_DRIVER;
struct rendVIEW_LIST;

// A camera as the shadow preparation reads it.
struct gsSM_CAMERA {
    const m3dCAMERA* camera = nullptr;   // the view's camera (null: its position only)
    uint32_t flags = 0;                  // camera slot flags; 0x4 and 0x10 mark auxiliary views
    m3dV position = {0.0f, 0.0f, 0.0f};
    float nearDistance = 0.1f;
    float farDistance = 1000.0f;
};

// What the frame gives the preparation besides the cameras.
struct gsSM_FRAME {
    int32_t quality = 0;      // "Video.VIDEO_ShadowMapQual"; 0: no shadow lights
    int32_t resolution = 0;   // "Video.VIDEO_ShadowMapRes"
    float framesPerSecond = 60.0f;
    bool twoViews = false;          // split screen or a stereo pair
    bool twoViewTextures = false;   // the texture manager's two-view mode: casters' detail halved
    // The render driver's views the light views are queued on; null: the
    // views go to the bank only.
    rendVIEW_LIST* views = nullptr;
};

class gsSHADOW_MAP_SYSTEM {
public:
    static constexpr int32_t kCameras = 8;
    static constexpr int32_t kLightsPerCamera = 4;
    static constexpr int32_t kViewBytes = 8;
    static constexpr uint8_t kNoView = 0xFF;
    static constexpr int32_t kMaxSplits = 7;

    // The records and view indices of one side.
    struct SIDE {
        int32_t lightCount[kCameras] = {};
        gsSM_LIGHT lights[kCameras][kLightsPerCamera];
        uint8_t views[kCameras][kLightsPerCamera][kViewBytes] = {};
        // Per light, its map size class and split ends (count + 1 values).
        int32_t sizeClass[kCameras][kLightsPerCamera] = {};
        int32_t splitCount[kCameras][kLightsPerCamera] = {};
        float splits[kCameras][kLightsPerCamera][kMaxSplits + 1] = {};
        // The light views the view bytes index.
        gsSM_VIEW_BANK_SIDE bank;
    };

    // Publishes the object (the renderer makes one) and adds its level
    // hooks: the static data at level start and end.
    gsSHADOW_MAP_SYSTEM();
    ~gsSHADOW_MAP_SYSTEM();
    gsSHADOW_MAP_SYSTEM(const gsSHADOW_MAP_SYSTEM&) = delete;
    gsSHADOW_MAP_SYSTEM& operator=(const gsSHADOW_MAP_SYSTEM&) = delete;

    // --- targets (video-lock thread)
    // The map targets, the static sun map and the random texture (see
    // gsr_shadow_targets.h), then every static caster registered with the
    // render driver again; the static sun view is to be drawn again.
    // Nothing without the driver's shadow-map support.
    bool CreateTargets(vidDRIVER& driver);
    // The targets given back (the builder's test pair too) and the static
    // casters' render data dropped (it goes with the device and comes back
    // with CreateTargets).
    void ReleaseTargets();
    const gsSM_TARGETS& GetTargets() const { return m_targets; }
    gsSM_TARGETS& GetTargets() { return m_targets; }

    // --- per frame
    // Called twice per frame preparation (final false, then true). Copies
    // the settings; with final false steps the adaptive quality counter and
    // clears every view index; then for each camera that is not auxiliary
    // chooses its lights (none with quality 0) from the light manager
    // (null: none) and prepares each by kind: its map size class and its
    // light views, queued with the frame's views (gsr_shadow_views.h).
    void PrepareFrame(const gsSM_CAMERA* cameras, int32_t cameraCount, const gsSM_FRAME& frame, objLIGHT_MNG* lights,
                      bool final);
    // The light manager's shadow lights of camera c (at most four) as
    // records, each linked to its static record when one matches.
    void ChooseLights(int32_t camera, objLIGHT_MNG* lights);
    // Copies the prepare side to the render side.
    void SnapshotForRender();
    const SIDE& GetPrepareSide() const { return m_prepare; }
    const SIDE& GetRenderSide() const { return m_render; }
    bool IsSimpleFilter() const { return m_adaptive.simpleFilter; }
    int32_t GetAdaptiveCounter() const { return m_adaptive.counter; }
    bool IsSoftFilter() const { return m_softFilter; }
    void SetSoftFilter() { m_softFilter = true; }

    // --- the shadow mask (render job, under the video lock; gsr_shadow_mask.h)
    // Binds the view's mask as the only colour target (over the main depth)
    // and takes the static casters' bounds for the mask. The mask is
    // cleared to unshadowed before its first term (its stencil is left
    // alone: it is the scene's): a frame without terms clears nothing, and
    // the mask's readers take it as unshadowed without reading it
    // (IsMaskClear). With `beside` (a target of the mask's size) that is
    // bound first and the mask second, so that draws into `beside` after
    // the mask's (the full-size particles) are one set of targets with
    // them: the terms then write the second target alone (their pass's
    // second-target variant) and the clear leaves the first as it is.
    void BeginMask(vidDRIVER& driver, txmTEXTURE* target, txmTEXTURE* beside = nullptr);
    // Shadow light `light` of camera `camera` (the render side's record)
    // into the mask: nothing without the driver's shadow-map support, for
    // a light of no kind, with quality 0, while the render driver's flag
    // 0x20 (no shadows) is set or before BeginMask; otherwise the soft
    // filter is on from now, and with static casters' bounds the light's
    // maps and mask terms are drawn. Answers the mask terms drawn.
    int32_t Render(vidDRIVER& driver, int32_t light, int32_t camera);
    // The targets as they were before BeginMask; the mask forgotten.
    void EndMask(vidDRIVER& driver);
    // Where the view's pre-pass may have drawn (borrowed; null: anywhere).
    // A term drawn as a screen polygon over the scene depth (tested
    // "greater", so it leaves every pixel without geometry as it was) is
    // then cut to the cover's cells: the same pixels written, none of the
    // empty ones rasterised.
    void SetScreenCover(const gsrSCREEN_COVER* cover) { m_cover = cover; }
    bool IsMaskBegun() const { return m_maskBegun; }
    // Whether `mask` is the target of the last BeginMask and no mask term
    // has been drawn into it: it stands for no shadow anywhere, whatever
    // its texels hold.
    bool IsMaskClear(const txmTEXTURE* mask) const { return mask && mask == m_lastMask && m_termsSinceClear == 0; }
    // How many maps were drawn (the static sun map counted apart).
    int32_t GetMapsDrawn() const { return m_mapsDrawn; }
    int32_t GetStaticMapsDrawn() const { return m_staticMapsDrawn; }
    // How many static-record casters the maps drew.
    int32_t GetRecordCastersDrawn() const { return m_recordCastersDrawn; }

    // --- static data
    // Level start: the cache loaded (or, without a record, the static
    // casters collected), the caster boxes, tags and the bounds.
    void LevelLoaded();
    // Level end: unless the same level is loaded again, the casters and
    // records dropped and the frame tables cleared.
    void LevelUnloaded();
    // Keeps the records when the same level is loaded again; else reads the
    // level's ".sm" side file once per level start. Loaded casters join the
    // visibility domains their masks name that take static objects. True
    // when static data is loaded.
    bool LoadStatic();
    // Reads a cache from an open stream (the side file or the package block
    // "SceneSM"). True when records were loaded; another level's cache,
    // another version or a damaged cache loads none.
    bool ReadStaticCache(fioFILE& stream);
    // Writes the records to the level's ".sm" side file (WriteStaticCache
    // with the file): false without a level or when a write failed.
    bool WriteStaticCache();
    bool WriteStaticCache(fioFILE& file) const;
    // The level's static shadow casters from its objects (only while the
    // list is marked dirty): objects with geometry, not hidden, and of no
    // hide bit in 0x041100DF or with render flag 0x10; render flags 0x6 left
    // out; render flag 0x1 to the alpha-tested list.
    void CollectStaticCasters();
    // Every caster taken out of the domains and dropped with its record;
    // the list marked dirty.
    void ReleaseStaticObjects();
    // Whether the object stands in a static record's caster lists.
    bool IsStaticCaster(const m3dOBJECT* object) const;
    // The casters and their boxes of every static record that a light of
    // a camera this frame links to, each record once.
    void GatherStaticCasters(dsVECTOR<m3dOBJECT*>& casters, dsVECTOR<m3dBOX>& boxes) const;
    // The view indices to none and every light count to 0.
    void ClearFrameTables();

    const dsVECTOR<gsSM_STATIC_LIGHT*>& GetStaticLights() const { return m_staticLights; }
    dsVECTOR<gsSM_STATIC_LIGHT*>& GetStaticLights() { return m_staticLights; }
    const dsVECTOR<m3dOBJECT*>& GetOpaqueCasters() const { return m_opaqueCasters; }
    const dsVECTOR<m3dOBJECT*>& GetAlphaCasters() const { return m_alphaCasters; }
    // The bounds of every static caster; empty (reset) when there is none.
    const m3dBOX& GetStaticBounds() const { return m_staticBounds; }
    bool HasStaticBounds() const { return m_hasStaticBounds; }
    bool IsStaticLoaded() const { return m_staticLoaded; }
    bool IsCacheReadAttempted() const { return m_cacheReadAttempted; }
    // How many cache files LoadStatic opened (a level loaded again opens none).
    int32_t GetCacheFileReads() const { return m_cacheFileReads; }

private:
    // The light's views drawn by kind (gsr_shadow_mask.cpp).
    int32_t ApplyDirectional(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t light, int32_t camera);
    int32_t ApplyViews(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t light, int32_t camera);
    // One light view's casters into the depth target of its size class;
    // false (nothing drawn) when the view lies outside the clip (null:
    // none) or its target is missing.
    bool RenderMap(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t viewIndex, const m3dMATR* clip);
    // A point light's face views (the bank's indices) into their tiles of
    // the cube map of size class cubeClass, all within one binding of the
    // map (a binding a face costs a flush and a wait on a software
    // rasteriser) after one depth clear of the whole map; each face outside
    // the camera's clip skipped. faces[f]: the view of each face drawn.
    void RenderCubeFaces(vidDRIVER& driver, vidREND_DRIVER& renderDriver, const int32_t* viewIndices, int32_t count,
                         int32_t cubeClass, const gsSM_VIEW* (&faces)[gsSM_CUBE_FACES]);
    // The view's casters into the bound map (with a cube face of 0-5, into
    // that face's tile): viewport, light camera, without a face a depth
    // clear of the viewport (the cube's faces take one clear of their whole
    // map before), the shadow list's stages and the record's casters under
    // the view's bias, then the effect system's drawing.
    void DrawMapCasters(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t viewIndex, int32_t cubeFace);
    // The static sun view's casters into the 1024-texel static map.
    bool RenderStaticMap(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t viewIndex);
    // The current light's static record's opaque or transhole casters that
    // meet the view (with a face of 0..5 and stored faces: that face's) into
    // the bound map.
    void DrawRecordCasters(vidREND_DRIVER& renderDriver, bool transhole, int32_t face, const m3dMATR& viewProjection);
    // One mask term from the map just drawn of `view`, over the mask
    // pixels the view's volume reaches (gsSmMaskPolygon); the simple
    // filter at a quality level (the view's size class) of 3 or more.
    // With cubeFaces the map is a cube map, the view the cube its faces
    // fill (gsr_shadow_cube.h); blendSplits then marks a term drawn over
    // earlier terms of its light, which leaves the pixels it does not hold
    // alone (without, it writes them unshadowed).
    bool DrawMaskTerm(vidDRIVER& driver, vidREND_DRIVER& renderDriver, int32_t slot, const gsSM_VIEW& view,
                      const gsSM_MASK_BLOCK& block, txmTEXTURE* map, int32_t qualityLevel, bool blendSplits,
                      bool cubeFaces = false);
    void PrepareLight(int32_t camera, int32_t light, const gsSM_CAMERA& view, const gsSM_FRAME& frame, bool final);
    void AddBounds(const m3dBOX& box);
    // Every caster of the static records goes to the render driver.
    void RegisterStaticCasters();

    gsSM_TARGETS m_targets;
    SIDE m_prepare;
    SIDE m_render;
    gsSM_ADAPTIVE m_adaptive;
    int32_t m_quality = 0;
    int32_t m_resolution = 0;
    bool m_softFilter = false;
    // The static sun view queued last and the direction it was made for.
    bool m_sunValid = false;
    m3dV m_sunDirection = {0.0f, 0.0f, 0.0f};
    // Where the first call of a frame began queueing on the frame's views
    // and where it ended, so the final call queues afresh.
    int32_t m_queuedFrom[2] = {-1, -1};
    int32_t m_queuedTo[2] = {-1, -1};

    dsVECTOR<gsSM_STATIC_LIGHT*> m_staticLights;
    dsVECTOR<m3dOBJECT*> m_opaqueCasters;
    dsVECTOR<m3dOBJECT*> m_alphaCasters;
    m3dBOX m_staticBounds = {};
    bool m_hasStaticBounds = false;
    bool m_staticListDirty = true;
    bool m_cacheReadAttempted = false;
    bool m_staticLoaded = false;
    int32_t m_cacheFileReads = 0;

    // The mask stage.
    txmTEXTURE* m_mask = nullptr;
    txmTEXTURE* m_maskBeside = nullptr;   // the first target beside the mask (BeginMask), or null
    const gsrSCREEN_COVER* m_cover = nullptr;
    bool m_maskBegun = false;
    const txmTEXTURE* m_lastMask = nullptr;   // the last BeginMask's target
    bool m_maskCleared = false;               // whether it was cleared since
    int32_t m_termsSinceClear = 0;            // mask terms drawn into it since
    uint8_t m_stencilMark = 0;                // the stencil value of the last marked term
    // Whether the static casters had bounds when the mask began.
    bool m_maskHasBounds = false;
    gsSM_LIGHT m_current;
    // The camera and light slot Render draws the maps of (-1 outside it).
    int32_t m_drawCamera = -1;
    int32_t m_drawLight = -1;
    // The camera's view-projection and projection while a light is
    // applied, and how the mask's pixels meet the camera's picture.
    m3dMATR m_cameraViewProjection;
    m3dMATR m_cameraProjection;
    bool m_viewDepth = false;
    gsSM_MASK_SCREEN MaskScreen() const;
    // The static sun map as last drawn: its view, while one was drawn
    // since the targets were made.
    bool m_sunMapDrawn = false;
    gsSM_VIEW m_sunMapView;
    int32_t m_mapsDrawn = 0;
    int32_t m_staticMapsDrawn = 0;
    int32_t m_recordCastersDrawn = 0;
};

gsSHADOW_MAP_SYSTEM* gsGetShadowMapSystem();

// A static caster registered with the render driver (the one made last):
// its render data reset, state flag 0x1, render flags 0x1000 and 0x10 set
// and 0x600 cleared, then its buffers and records prepared (nothing on the
// device while none is ready). The casters of a loaded cache join the
// level's domains at level start (gsr_shadow_domains.h).
void gsSmRegisterCaster(m3dOBJECT* object);
// The caster's device buffers and stream slots forgotten (the device goes
// away); gsSmRegisterCaster brings them back.
void gsSmReleaseCaster(m3dOBJECT* object);

// The static casters of the frame (the "render_obj_list_static_SM" job's
// collector): GatherStaticCasters of the published system, nothing without one.
void gsSmCollectStaticCasters(dsVECTOR<m3dOBJECT*>& casters, dsVECTOR<m3dBOX>& boxes);
