// Flares: camera-facing glow sprites placed in the scene (lamps, beacons,
// the sniper scope's glint) and their manager.
//
// A flare (gsFLARE) has its own description (env_flare_desc.h), a state per
// view (gsFLARE_VIEW, views 0 and 1), a position and a unit axis, and may
// follow a scene instance and node (AttachTo, Follow). Flares come from
// scene objects of the object type "flare" (gsFlareCreateFromObject, the
// level loader's class handler) and by record name from game code
// (gsFlareCreateByName). Every frame the manager's UpdateFlares copies each
// flare's intensity multiplier, follows its attachment and runs its fade,
// blink and flash timers; the renderer then calls TestView, DrawView and
// ResolveView for each view (env_flare_view.cpp): occlusion quads measure
// how much of each flare is visible, the flares are drawn in batches by
// texture, and the brightest flare with a lens flare, or the sun, feeds the
// view's lens-flare effect.
//
// The manager (gsFLARE_MNG, entity class "gs_flare_mng") is made with the
// first flare of a level (Ensure) and owns the flares, sorted by texture
// name (flares without a texture first); each flare owns its description. Its script
// functions "ShowFlare(nameObj : string)" and "HideFlare(nameObj :
// string)" address the first flare of that name. With TVX_DEBUG_OUTPUT the
// level start prints "flares: N flare(s), NAME on|off in view 0" for the
// first flare.
//
// Threads: the flare lock (gsFlareLock, recursive) guards both lists and
// what the renderer reads of every flare. Creation, removal and the script
// calls run on the main thread, UpdateFlares on the workers of the trail
// preparation job (each flare on one worker), the view calls on the render
// thread; each takes the lock but UpdateFlares, whose workers touch
// distinct flares.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/env/env_flare_desc.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_lock.h"

class m3dCAMERA;
class m3dOBJECT;
class vidOCCLUSION_QUERY;
class vidDRIVER;
class vidREND_DRIVER;
struct vidIMM_VERTEX;

inline constexpr const char gsFLARE_MNG_CLASS[] = "gs_flare_mng";
inline constexpr int32_t gsFLARE_VIEWS = 2;

// Per-view flags.
enum : uint8_t {
    gsFLARE_VIEW_VISIBLE = 0x01,   // the last result saw pixels, within the visible distance
    gsFLARE_VIEW_IN_VIEW = 0x02,   // inside the view and not hidden by script
    gsFLARE_VIEW_ENABLED = 0x04,   // shown in this view (initially set)
};
// Flare flags.
enum : uint8_t {
    gsFLARE_IN_VISIBLE_REGION = 0x01,   // its position is in a visible region of the level (initially set)
    gsFLARE_HIDDEN = 0x02,              // hidden by script ("HideFlare")
    gsFLARE_QUERIES = 0x04,             // the per-view queries exist
};

struct gsFLARE_VIEW {
    uint8_t flags = gsFLARE_VIEW_ENABLED;
    float fadeTimer = 0.0f;   // 0 fully faded in, the fade duration fully out
    float distance = 0.0f;    // to the camera, written by the test
    vidOCCLUSION_QUERY* query = nullptr;
    float shownVisibility = 0.0f;
    float targetVisibility = 0.0f;
    uint32_t expectedPixels = 0;   // of the pending query; 0 none
    uint16_t queryInterval = 0;    // frames between queries, written by the drawing
};

class gsFLARE : public dsWEAK_TARGET {
public:
    // Takes the description.
    explicit gsFLARE(std::unique_ptr<gsFLARE_DESC> desc);
    gsFLARE(const gsFLARE&) = delete;
    gsFLARE& operator=(const gsFLARE&) = delete;
    ~gsFLARE();

    // Position and up axis (normalised) of the instance, both views faded
    // out, the instance's name.
    void InitFromObject(objINSTANCE* instance);
    // "ANIM_PROP" of the instance's properties, else "anim_prop" of its
    // parameters: "constraintActor" names the instance to follow (case
    // aside), "constraintObj" its node; an instance not found detaches.
    void ReadAnimProp(objINSTANCE* instance);
    // Follows the node of the instance (the instance itself without one);
    // the offset keeps the node's frame (keepNodeFrame) or the flare's own
    // instance's, relative to the attachment. Null instance: detached.
    void AttachTo(m3dOBJECT* node, objINSTANCE* instance, bool keepNodeFrame);
    // Moves the flare (or its own instance) with its attachment.
    void Follow();
    // The fades of both views, the flash and the blink, by dt seconds.
    void UpdateTimers(float dt);
    // -1 both views on; 0 or 1 that view on, the other off.
    void EnableOnlyView(int32_t view);
    // -1 both views; 0 or 1 that view.
    void SetViewEnabled(int32_t view, bool on);

    // --- what the views compute (env_flare_view.cpp) ---
    // The normalised distance in the view: its camera distance over the
    // description's range, clamped to 0..1.
    float NormalisedDistance(int32_t view) const;
    // 1 at fade timer 0 to 0 at the fade duration, times the shown
    // visibility.
    float LensWeight(int32_t view) const;
    // The colour curve at the normalised distance (0-255 components).
    m3dCOLOR Colour(int32_t view) const;
    // Pixels (w, h) of the flare for the camera and viewport width.
    void ScreenSize(int32_t view, const m3dCAMERA& camera, float viewWidth, float& w, float& h) const;

    const gsFLARE_DESC& GetDesc() const { return *m_desc; }
    gsFLARE_VIEW& View(int32_t view) { return m_views[view == 1 ? 1 : 0]; }
    const gsFLARE_VIEW& View(int32_t view) const { return m_views[view == 1 ? 1 : 0]; }
    const dsSTRING& GetName() const { return m_name; }
    void SetName(const dsSTRING& name) { m_name = name; }
    const m3dV& GetPosition() const { return m_position; }
    void SetPosition(const m3dV& position) { m_position = position; }
    const m3dV& GetAxis() const { return m_axis; }
    void SetAxis(const m3dV& axis) { m_axis = axis; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }
    float GetControllerInput() const { return m_controllerInput; }
    void SetControllerInput(float input) { m_controllerInput = input; }
    void SetIntensity(float multiplier) { m_intensity = multiplier; }
    float GetFrameIntensity() const { return m_frameIntensity; }
    void TakeFrameIntensity() { m_frameIntensity = m_intensity; }
    objINSTANCE* GetOwnInstance() const { return m_ownInstance.Get(); }
    void SetOwnInstance(objINSTANCE* instance) { m_ownInstance.Set(instance); }
    objINSTANCE* GetAttachment() const { return m_attachment.Get(); }
    m3dOBJECT* GetAttachmentNode() const { return m_attachment.Get() ? m_attachmentNode : nullptr; }
    // The blink's current scale (previous to next over the period).
    float BlinkScale() const;
    float GetFlashTime() const { return m_flashTime; }
    float GetBlinkPeriod() const { return m_blinkPeriod; }
    // A number fixed per flare that spreads the flares' queries over frames.
    uint32_t GetQueryPhase() const { return m_queryPhase; }

private:
    // The attachment's world matrix without scale; false when detached.
    bool AttachmentFrame(m3dMATR& out) const;

    std::unique_ptr<gsFLARE_DESC> m_desc;
    gsFLARE_VIEW m_views[gsFLARE_VIEWS];
    uint8_t m_flags = gsFLARE_IN_VISIBLE_REGION;
    dsSTRING m_name;
    m3dV m_position = {0.0f, 0.0f, 0.0f};
    m3dV m_axis = {0.0f, 1.0f, 0.0f};
    float m_blinkTime = 0.0f;
    float m_blinkPeriod = 0.1f;
    float m_nextBlinkScale = 1.0f;
    float m_previousBlinkScale = 1.0f;
    float m_flashTime = 0.0f;
    dsWEAK_REF<objINSTANCE> m_ownInstance;
    dsWEAK_REF<objINSTANCE> m_attachment;
    m3dOBJECT* m_attachmentNode = nullptr;
    std::unique_ptr<m3dMATR> m_offset;
    float m_controllerInput = 0.0f;
    float m_intensity = 1.0f;
    float m_frameIntensity = 1.0f;
    uint32_t m_queryPhase = 0;
};

// One view's lens-flare record.
struct gsFLARE_LENS {
    vidOCCLUSION_QUERY* sunQuery = nullptr;
    float sunVisibility = 0.0f;
    uint32_t sunExpectedPixels = 0;
    gsFLARE* current = nullptr;
    gsFLARE* previous = nullptr;
    float blend = 1.0f;
};

class gsFLARE_MNG_DESC : public entity {
protected:
    // The entity keys; the first description parsed binds "ShowFlare" and
    // "HideFlare".
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_functionsBound = 0;
};

class gsFLARE_MNG : public entENTITY {
public:
    // The new manager becomes the one the flares use.
    gsFLARE_MNG();
    // Deletes every flare and description; the global goes.
    ~gsFLARE_MNG() override;

    // The manager, made in the current scene when there is none; false
    // when it cannot be made.
    static bool Ensure();
    static gsFLARE_MNG* Get();

    // Into the list sorted by texture name (once), under the lock; the
    // manager owns it from then on.
    void AddFlare(gsFLARE* flare);
    // Deletes the flare when it is listed (nothing otherwise).
    void RemoveFlare(gsFLARE* flare);
    void RemoveAt(int32_t index);
    // Every flare deleted (each with its description), the lens records
    // cleared.
    void Clear();
    // The first flare of the name: hidden-by-script flag cleared / set.
    void ShowFlare(const char* name);
    void HideFlare(const char* name);
    // The first flare of the name follows the instance's own frame.
    void AttachFlareByName(const char* name, objINSTANCE* instance);
    // Every flare's visible-region flag from the level's visibility.
    void RefreshVisibilityRegions();
    // Flares attached to the instance lose their attachment.
    void ForgetInstance(const objINSTANCE* instance);

    // The frame's work; several workers may share it (see the file comment).
    void ResetFrameCounter() { m_nextFlare.store(0, std::memory_order_relaxed); }
    void UpdateFlares(float dt);

    // --- the views (env_flare_view.cpp); view 0 or 1 ---
    // Occlusion quads of the flares and the sun against the depth drawn.
    void TestView(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t width, int32_t height);
    void DrawView(vidREND_DRIVER& driver, const m3dCAMERA& camera, int32_t view, int32_t width, int32_t height);
    // Results read, the lens flare chosen and handed to the post-processing.
    void ResolveView(const m3dCAMERA& camera, int32_t view, int32_t width, int32_t height);
    // While held (a frame that is no game frame, such as a cube-map face)
    // the views are neither tested nor resolved: visibility, queries and
    // lens stay as the game's last frame left them; the draw still runs.
    void SetViewsHeld(bool held) { m_viewsHeld = held; }
    bool AreViewsHeld() const { return m_viewsHeld; }

    int32_t GetFlareCount() const { return m_flares.Count(); }
    gsFLARE* GetFlare(int32_t index) const { return m_flares[index]; }
    int32_t GetVisibleCount() const { return m_visibleCount; }
    const gsFLARE_LENS& GetLens(int32_t view) const { return m_lens[view == 1 ? 1 : 0]; }
    // The point the sun's occlusion quad and lens flare are placed at.
    static m3dV SunPoint(const m3dCAMERA& camera, const m3dV& sunDirection);

    bool Init(intptr_t data) override;
    void Term() override;
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // The entity's handling, then the level-start line (gsFlareReport).
    void OnLevelStarted() override;

private:
    void ClearLens();
    void ReadResults(int32_t view);
    void TestFlare(gsFLARE& flare, vidREND_DRIVER& driver, const m3dMATR& viewProjection, const m3dCAMERA& camera,
                   int32_t view, float width, float height, uint32_t frame);

    dsVECTOR<gsFLARE*> m_flares;
    int32_t m_visibleCount = 0;
    bool m_viewsHeld = false;
    gsFLARE_LENS m_lens[gsFLARE_VIEWS];
    std::atomic<int32_t> m_nextFlare{0};
};

// The flare lock (recursive).
osCRITICAL_SECTION& gsFlareLock();
// Registers the class "flare" with the class handler registry and the
// entity class "gs_flare_mng" (parent "entity"); false without the actor
// registry or its "entity".
bool gsFlareRegister();
// A flare for a scene object of type "flare", described by the instance's
// parameters; false when no manager can be made.
bool gsFlareCreateFromObject(objINSTANCE* instance);
// A flare from the parameter record of that name, placed and enabled by the
// caller; null (nothing made) for a record that loads empty or without a
// manager. It lives until gsFlareRemove or the manager's end: hold it by
// weak reference.
gsFLARE* gsFlareCreateByName(const char* name);
void gsFlareRemove(gsFLARE* flare);
// One flare quad: (w, h) pixels around the position projected with the
// view-projection, its upper edge (texture v 0) turned along the projected
// axis when one is given; clip-space corners with the colour (ARGB). False,
// nothing written, when the position's depth lies outside (0, 1).
bool gsFlareQuad(const m3dV* axis, const m3dMATR& viewProjection, float w, float h, const m3dV& position,
                 float viewWidth, float viewHeight, uint32_t colour, vidIMM_VERTEX out[4]);
// The level-start line of the file comment (with TVX_DEBUG_OUTPUT).
void gsFlareReport();
