// The streamer kinds: "sfx_streamer" (under "sfx_base": the keys every
// streamer shares and the drawing, no effects of its own) and the static
// streamer effect "sfx_static_streamer" (under "sfx_streamer"): a strip of
// points set from outside, drawn as textured geometry along them, whose
// texture scrolls. Each point is a position and a fourth value u, its share
// of the strip's length once committed (0 at the first point, 1 at the
// last), or what the filler gives (a beam gives its curve parameter). The
// strip's length is kept with it (Commit measures it; a filler may give its
// own).
//
// Keys of sfxSTREAMER_DESC: "nameTex" (the texture), "material" ("default";
// with the texture name it names the effect material, whose first pass must
// be the plain pass or the effect pass: any other draws nothing),
// "isDistortion" (read as false when the section does not set it, whatever
// the parent said: drawn only in the distortion pass), "blend" (a name of
// sfxBLEND_NAMES, any letter case; "add"), "shape" (exact letter case, see
// sfxSTREAMER_SHAPE; "cross"), "segSubdivs" (2), "texScale" (0: the texture
// spans the strip once), "colorIntensity" (1). A name of neither table
// leaves the value. Keys of sfxSTATIC_STREAMER_DESC: "offsetTexU/V" (0),
// "speedTexU/V" (0, per second), "scaleTexU/V" (1), "width" and "color"
// (curves over u; a curve whose keys are out of time order keeps the
// inherited one, with a line naming the description), "transpStart" and
// "transpEnd" (0: the fractions of the length over which the colour fades
// in from the first point and out to the last).
//
// The point list is changed and read under the strip's lock, so that the
// renderer may read it while the game changes it; Points gives a copy.
// Drawing (Draw, with an sfxSTREAMER_PASS, sfx_streamer_draw.cpp) runs
// under the streamer lock (sfxEffectsLock), which the pointer kinds share:
// nothing in a view whose bit the hidden-in-view mask holds, nothing in a
// pass of the other distortion kind; the scroll advances once per frame
// (by the frame counter) however many passes draw the strip.
//
// A class description that derives from sfxSTATIC_STREAMER_DESC makes its
// effects through CreateEffect, so an entity's inline effect of such a
// class is a streamer (or a class of its own, such as the edge highlight's).
//
// Main thread, except the point list (under the lock) and the drawing.
#pragma once

#include <cstdint>

#include <mutex>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/fx/sfx_entity_effects.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_lock.h"
#include "engine/video/txm_texture.h"
#include "engine/video/vid_mtl_pass_ref.h"

class entENTITY;
class m3dCAMERA;
class vidREND_DRIVER;

// The streamer lock: every effect's drawn geometry (streamers, pointers)
// is built and changed under it. Recursive.
std::recursive_mutex& sfxEffectsLock();

// The blend names, in stored order ("blend" matches them in any case).
inline constexpr int32_t sfxBLEND_COUNT = 14;
inline constexpr uint8_t sfxBLEND_ADD = 3;
extern const char* const sfxBLEND_NAMES[sfxBLEND_COUNT];
// The index of the name (any letter case); -1 for none.
int32_t sfxFindBlend(const char* name);

// Cross-sections ("shape", exact letter case). A "bb" strand leaves out a
// point whose segments on both sides lie outside one plane of the camera's
// built view volume by more than half the width, and breaks its strip there.
enum sfxSTREAMER_SHAPE : int32_t {
    sfxSHAPE_CROSS = 0,      // "cross": two ribbons at right angles
    sfxSHAPE_STAR = 1,       // "star": four ribbons at 45-degree steps
    sfxSHAPE_BB = 2,         // "bb": one ribbon turned to the camera
    sfxSHAPE_PARTS = 3,      // "parts": a camera-facing diamond at each point
    sfxSHAPE_CYLINDER = 4,   // "cylinder": a tube of "segSubdivs" sides
    sfxSHAPE_TRIANGLE = 5,   // "triangle": the points as a triangle strip
};
inline constexpr int32_t sfxSHAPE_COUNT = 6;
// The value of the text; -1 for none.
int32_t sfxFindShape(const char* text);

// The material kinds a streamer draws with (the render pass of the
// material's first entry): the plain pass and the effect pass; anything
// else resolves to sfxMATERIAL_NONE and draws nothing.
inline constexpr uint8_t sfxMATERIAL_PLAIN = 0;
inline constexpr uint8_t sfxMATERIAL_EFFECT = 24;
inline constexpr uint8_t sfxMATERIAL_NONE = 35;

struct sfxSTREAMER_POINT {
    m3dV position{0.0f, 0.0f, 0.0f};
    float along = 0.0f;
};

// A point of a strand as crosses, stars and cylinders are built from it:
// the two axes across the strand as (x, y, z, 0), each of length 1 or, too
// short to normalise, as it was (they depend on the places alone).
struct sfxSTRAND_FRAME {
    float first[4];
    float second[4];
};
static_assert(sizeof(sfxSTRAND_FRAME) == 32);

class sfxSTREAMER_DESC : public sfxDESC {
public:
    // None: the kind carries keys for its children.
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    // Without a texture name: the texture goes and the material stays as it
    // is. Otherwise the texture of that name is held (once) and the
    // material resolved.
    void AcquireResources() override;
    // The texture and the material record go (the material is resolved
    // again by the next AcquireResources).
    void ReleaseResources() override;
    // The material again when the texture is the one held.
    void OnTextureReloaded(txmTEXTURE* texture) override;
    // The effect material of the texture name and the material name: its
    // first pass's kind and a copy of its record when the kind is one that
    // draws, else sfxMATERIAL_NONE and no record.
    void ResolveMaterial();
    // The decision of ResolveMaterial on the material's pass list.
    void TakeMaterial(const vidMTL_PASS_LIST& passes);
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    bool isDistortion = false;
    uint8_t blend = sfxBLEND_ADD;
    int32_t shape = sfxSHAPE_CROSS;
    int32_t segSubdivs = 2;
    float texScale = 0.0f;
    float colorIntensity = 1.0f;
    uint8_t materialKind = sfxMATERIAL_NONE;
    // The resolved record of the kind's pass (empty for sfxMATERIAL_NONE).
    vidMTL_PASS_REF materialRecord;
    dsSTRING material = "default";
    txmTEXTURE_REF texture;
    dsSTRING nameTex;
    // The section it was read from, for the lines about bad keys.
    dsSTRING loadedFrom;
    // AcquireResources ran (an effect's attach runs it once otherwise).
    bool acquired = false;
};

class sfxSTATIC_STREAMER_DESC : public sfxSTREAMER_DESC {
public:
    sfxEFFECT* CreateEffect(dsSTRID name) override;
    void Load(const psSECTION& section) override;
    void AssignKeys(const sfxDESC& from) override;
    const dsCLASS_MASK& GetClassMask() const override { return ClassMask(); }
    static dsCLASS_MASK& ClassMask();

    float offsetTexU = 0.0f;
    float offsetTexV = 0.0f;
    float speedTexU = 0.0f;
    float speedTexV = 0.0f;
    float scaleTexU = 1.0f;
    float scaleTexV = 1.0f;
    // Shared with the descriptions that inherit them; null: none.
    dsREF_COUNT_PTR<m3dSPL_LINEAR1D> width;
    dsREF_COUNT_PTR<m3dSPL_COLOR> color;
    float transpStart = 0.0f;
    float transpEnd = 0.0f;
};

// What a pass hands a streamer's Draw (its passContext): the render driver
// whose scratch buffers take the geometry, the camera of the view, the
// view's index and whether the pass is the distortion pass.
struct sfxSTREAMER_PASS {
    vidREND_DRIVER* driver = nullptr;
    const m3dCAMERA* camera = nullptr;
    int32_t view = 0;
    bool distortion = false;
};

// Bytes of a streamer vertex: position, ARGB colour, the across and the
// along texture coordinate.
struct sfxSTREAMER_VERTEX {
    float x, y, z;
    uint32_t colour;
    float v, u;
};
static_assert(sizeof(sfxSTREAMER_VERTEX) == 24);

// What one batch of streamer geometry may use of the driver's scratch
// buffers and where it writes next (the streamers' and the trails' drawing).
struct sfxSTREAMER_BATCH {
    sfxSTREAMER_VERTEX* vertices = nullptr;
    uint16_t* indices = nullptr;
    int32_t vertexCapacity = 0;
    int32_t triangleCapacity = 0;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
};

class sfx_static_streamer : public sfxEFFECT {
public:
    sfx_static_streamer(sfxDESC* desc, dsSTRID name);
    ~sfx_static_streamer() override;

    // Records the view as drawn unless its hidden bit is set; Update first.
    virtual void Render(int32_t view);
    // The per-draw update (the per-frame one is the effect's).
    using sfxEFFECT::Update;
    virtual void Update();

    int32_t PointCount() const;
    void Resize(int32_t count);
    // Nothing for an index outside the list.
    void SetPosition(int32_t i, const m3dV& position);
    void SetAlong(int32_t i, float along);
    sfxSTREAMER_POINT GetPoint(int32_t i) const;
    // Each point's share of the strip's length (see the top); a strip of
    // no length gives the last point 1, a single point 0. The strand's
    // frames are kept again from the second draw after it.
    void Commit();
    // The length, under the lock.
    void SetLength(float length);
    float GetLength() const;
    // Runs `change` on the point list under the lock; the strand's frames
    // are kept again from the second draw after it that reads them (points
    // changed every frame are built as the draw goes, with nothing kept).
    template <class FN>
    void ChangePoints(FN change)
    {
        m_lock.Enter();
        change(m_points);
        m_framesValid = false;
        m_drawnSinceChange = false;
        m_lock.Leave();
    }
    dsVECTOR<sfxSTREAMER_POINT> Points() const;

    // The texture scale factor along the strip.
    void SetFactor(float factor) { m_factor = factor; }
    float GetFactor() const { return m_factor; }
    uint16_t hiddenInViews = 0;
    // The views Render drew in, one bit each (the renderer's record).
    uint32_t drawnViews = 0;

    // --- drawing (sfx_streamer_draw.cpp) -------------------------------------
    // The description as a streamer's (null for another kind's), found once.
    const sfxSTATIC_STREAMER_DESC* StreamerDesc() const { return m_streamerDesc; }
    // The scroll starts at the description's offsets; the description's
    // resources are acquired on its first effect's attach.
    void OnAttach(entENTITY* owner, m3dOBJECT* root) override;
    // Views 0 and 1 (-1 both) set or clear their bit; others do nothing.
    void Hide(int32_t view) override;
    void Show(int32_t view) override;
    // Views above 1: hidden in all views.
    bool IsHiddenInView(int32_t view) const;
    bool HasDrawWork() const override { return true; }
    // passContext: an sfxSTREAMER_PASS (null draws nothing).
    void Draw(void* passContext, void* argument, float timeStep) override;
    // What the geometry reads of point i (under the strip's lock).
    float GetU(int32_t i) const;
    float GetV(int32_t i, int32_t edge) const;
    float GetWidth(int32_t i) const;
    // Red, green, blue, alpha on a 0-255 scale, faded at the ends.
    virtual void GetColor(int32_t i, float out[4]) const;
    // The scroll by the speeds times the step, kept in [0, 1).
    void AdvanceScroll(float timeStep);
    // Shown from `from` to `to` (two points) and started; stopped again
    // once `seconds` of updates have passed.
    void ShowSegment(const m3dV& from, const m3dV& to, float seconds);
    // The shown segment's time.
    void Update(entENTITY* owner, float timeStep) override;
    float GetScrollU() const { return m_scrollU; }
    float GetScrollV() const { return m_scrollV; }
    // The geometry into the driver's scratch buffers in batches; the
    // number of batches submitted.
    int32_t BuildAndDraw(const sfxSTREAMER_PASS& pass);
    // Draw for each running, unsuspended streamer of the list, under the
    // streamer lock, the strands of consecutive static streamers of one
    // description built into one batch (locked once, drawn once) as far as
    // the buffers allow; a kind derived from the static streamer draws
    // through its own Draw, after the batch before it.
    static void DrawLive(const dsVECTOR<sfx_static_streamer*>& live, const sfxSTREAMER_PASS& pass, float timeStep);

protected:
    mutable osCRITICAL_SECTION m_lock;
    dsVECTOR<sfxSTREAMER_POINT> m_points;

private:
    // The frames of the points as they are, made when a change of the
    // points left them stale and the points have since lasted a draw
    // (under the strip's lock); null before that, below two points, for a
    // kind derived from this one and for a shape of `desc` that reads no
    // frames (all but cross, star and cylinder).
    const sfxSTRAND_FRAME* ReadyFrames(const sfxSTATIC_STREAMER_DESC& desc);

    // Draw's checks (the view, the distortion kind) and the scroll once a
    // frame; false when the pass draws nothing of it.
    bool PrepareDraw(const sfxSTREAMER_PASS& pass, float timeStep);
    // The first draw's debug line and the view's bit.
    void FinishDraw(const sfxSTREAMER_PASS& pass, bool drew);
    // The debug line of the first draw that drew anything (once).
    [[gnu::noinline]] void ReportFirstDraw();

    float m_factor = 1.0f;
    float m_length = 0.0f;
    float m_scrollU = 0.0f;
    float m_scrollV = 0.0f;
    int32_t m_scrollFrame = -1;
    const sfxSTATIC_STREAMER_DESC* m_streamerDesc = nullptr;
    // The points' frames, one a point (under the strip's lock), valid
    // while m_framesValid.
    dsVECTOR<sfxSTRAND_FRAME> m_frames;
    // With them, the sphere around the points: centre and radius.
    float m_frameBounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_framesValid = false;
    // Whether a draw has read the points since they last changed.
    bool m_drawnSinceChange = false;
    float m_showLeft = 0.0f;
    // The owner's name for the debug line of the first draw.
    dsSTRING m_ownerName;
    bool m_reportedDraw = false;
};

// Every static streamer drawn in the pass (running, not suspended) with
// the frame's time step, then every pointer (sfxDrawPointers), under the
// streamer lock.
void sfxDrawStreamers(const sfxSTREAMER_PASS& pass, float timeStep);
// The owner's static streamer "tracer" shown along the shot from the
// muzzle to the hit for `seconds`; false when the owner has none.
bool sfxShowTracer(const entENTITY* owner, const m3dV& from, const m3dV& to, float seconds);

// The batch open in the driver's scratch (vidREND_DRIVER::BeginScratchDraw
// with vidFORMAT_COLOURED, vidFORMAT_COLOURED_VARIANT) ended and drawn
// through the description's material (the plain pass or the effect pass,
// the colour scaled by "colorIntensity", the description's texture), the
// draw tagged `tag`. A description whose material does not draw draws
// through the plain pass with its "blend" when plainWithoutMaterial, else
// nothing (the scratch is given back). False when nothing was drawn.
bool sfxEndStreamerBatch(vidREND_DRIVER& driver, const sfxSTREAMER_DESC& desc, int32_t vertexCount,
                         int32_t triangleCount, uint32_t tag, bool plainWithoutMaterial);

// The fade of the colour at u with the two fractions: 0 at both ends,
// rising over [0, start] and falling over [1 - end, 1], 1 between.
float sfxStreamerFade(float u, float start, float end);

// Registers "sfx_streamer" under "sfx_base"; false without the effect
// registry.
bool sfxRegisterStreamer();
// Registers "sfx_static_streamer" under "sfx_streamer" (made first when
// missing); false without the effect registry.
bool sfxRegisterStaticStreamer();
// The entity's effect of that name; null when it has none (or no effect
// list of the effect registry's kind).
sfxEFFECT* sfxFindByName(const entENTITY* entity, const char* name);
