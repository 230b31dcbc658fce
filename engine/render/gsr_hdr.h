// The high-dynamic-range module: automatic exposure for each game view.
//
// Parameters: the base section of "hdr_data.ps" (LoadParams) and the
// level's presets, one per scene instance whose property text contains
// "hdr_global" (CollectPresets, at level start): the base section with the
// instance's parameter section merged over it. Selecting a preset makes its
// block the current one; index -1 is the base parameters. A script's
// request (RequestPresetByName) is applied at the start of the next frame
// operation (ApplyPendingSelection), never while a frame renders.
//
// Exposure: per camera slot (the two game views; both eyes of a stereo
// frame use slot 0) the luminance measured on the graphics processor
// reaches the processor as an occlusion-query pixel count out of 256x256,
// at least one frame late. TakeMeasurement turns it into the measured
// luminance, lets the adapted luminance follow it and derives the exposure
// key and the scaled white, bloom and blue-shift points; ExposureConstants
// gives the pixel-constant registers 28-30 the final pass reads.
//
// Luminance values use the scale on which 100 is the brightest a pixel
// carries; Y = 0.27 r + 0.67 g + 0.06 b + 0.0001.
//
// Threads: the module takes no lock. Loading, presets and releases run on
// the main thread while no frame renders; the frame operation runs on the
// render thread; the pending selection is the one value both touch.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/draw/vid_rend_driver.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/pass/vid_pass_hdr.h"
#include "engine/ps/ps_section.h"
#include "engine/render/gsr_hdr_params.h"
#include "engine/video/txm_texture.h"

class objSCENE;
class vidDRIVER;
class vidOCCLUSION_QUERY;

// A preset of the level: its block, the merged section it was read from
// and a copy of the scene instance's name.
struct gsrHDR_PRESET {
    gsrHDR_PARAMS block;
    psSECTION section;
    dsSTRING name;
};

// The exposure record of one camera slot.
struct gsrHDR_EXPOSURE {
    float whiteLuminance = 0.0f;       // white point x R
    float bloomLuminance = 0.0f;       // bloom point x R
    float blueShiftLuminance = 0.0f;   // blue-shift point x R
    float key = 0.0f;                  // exposure key at the adapted luminance
    float measured = 0.0f;             // of the last measurement
    float adapted = 1.0f;
    bool reset = true;   // the next measurement is taken over unfiltered
    int32_t frameCounter = 0;
};

// What the stores' utilities and the operating system answer for the
// bloom-off rule; both false on this platform (no store platform, no
// Windows XP). Tests install a fake.
struct gsrHDR_PLATFORM {
    bool (*isOldWindows)() = nullptr;
    bool (*storeDisablesBloom)() = nullptr;
};

class gsrHDR {
public:
    static constexpr int32_t SLOT_COUNT = 2;
    static constexpr int32_t NO_PRESET = -1;
    // The measurement target's pixels (256 x 256).
    static constexpr int32_t MEASURE_PIXELS = 256 * 256;
    // Smallest measured luminance.
    static constexpr float MIN_MEASURED = 0.001f;
    // Key and adapted luminance at or below this count as absent.
    static constexpr float TINY = 0.000001f;

    // --- parameters and presets (main thread) ----------------------------------
    // Loads "hdr_data.ps" through the package loader as the base section
    // (null when the file or the loader is missing) and selects the base
    // parameters.
    void LoadParams();
    // Makes `section` the base section and selects the base parameters.
    void SetBaseSection(const psSECTION& section);
    // Releases the base and current sections and every preset.
    void ReleaseParams();
    // Empties the preset list and adds one preset per scene instance whose
    // property text contains "hdr_global", in list order; then selects
    // preset 0 (the base parameters when there is none). A null scene
    // leaves no presets.
    void CollectPresets(const objSCENE* scene);
    // Adds a preset: the base section with `params` merged over it.
    void AddPreset(const psSECTION& params, const char* name);
    // Preset i, or the base parameters (-1) for an index out of range.
    void SelectPreset(int32_t index);
    // Records a selection of the first preset of that exact name for the
    // next frame; a name matching none records nothing.
    void RequestPresetByName(const char* name);
    // Applies a recorded selection (render thread, start of a frame).
    void ApplyPendingSelection();

    int32_t GetCurrentIndex() const { return m_current; }
    int32_t GetPresetCount() const { return m_presets.Count(); }
    const gsrHDR_PARAMS& GetParams() const { return m_block; }
    const psSECTION& GetCurrentSection() const { return m_currentSection; }

    // --- exposure (render thread) -----------------------------------------------
    // The slot of the current view: 0 in stereo, else the render driver's
    // current camera (0 or 1; others count as 0).
    static int32_t CameraSlot(bool stereo, int32_t currentCamera);
    // Adapted luminance 1, reset flag set and frame counter 0 for both
    // slots (with the targets of a new video device).
    void ResetExposure();
    // Counts a view of the slot (each eye of a stereo frame counts).
    void CountFrame(int32_t slot);
    // One measurement result: `pixels` passed of MEASURE_PIXELS, over the
    // frame's scaled time `dt`. Publishes the adapted luminance as the
    // slot's camera luminance for the render passes.
    void TakeMeasurement(int32_t slot, int32_t pixels, float dt);
    const gsrHDR_EXPOSURE& GetExposure(int32_t slot) const { return m_exposure[ClampSlot(slot)]; }
    // Registers 28, 29 and 30 (four floats each) for the slot.
    void ExposureConstants(int32_t slot, float out[12]) const;
    // A linear colour (rgba) encoded with the slot's exposure factor; the
    // brightness beyond display range goes to alpha.
    void ColourToExposure(const float in[4], int32_t slot, float out[4]) const;

    // --- the device side (render thread) -----------------------------------------
    // The module's targets: per slot a ring of four 1x1 adaptation targets
    // "__AHDR_ADAPT_s/k", the 256x256 luminance target and the bloom
    // pyramid at an eighth and a sixteenth of the screen; per slot an
    // occlusion query; then the exposure reset and the bloom-off flag
    // recomputed. False when a target or a query could not be made (the
    // frame operation then skips what needs it).
    bool CreateTargets(vidDRIVER& driver);
    // Gives back the targets and the queries.
    void ReleaseTargets(vidDRIVER& driver);
    // The frame operation of one view of `slot`, after the post-processing
    // pass filled `half` from the scene where the bloom reads it
    // (ReadsHalfImage): the pending preset applied, the exposure registers
    // 28-30 loaded from the previous measurement, the luminance measured
    // from the scene (its query read without waiting; the chain drawn only
    // in a frame that issues a query, whose draw is its one reader), the
    // bloom into `half`, and the final pass into the target bound on
    // entry. A black bloom (the bloom-off flag, or no bloom level) the
    // final pass neither reads nor adds: with the flag `half` is cleared
    // (before the measurement, which reads the scene only), without a
    // level it is left as it is. Nothing without a scene.
    // With `finalPass` false everything but the final pass (a reader that
    // tone-maps the scene itself draws the final image: ToneMapFolds).
    // `alongside`, where given, queues one of the caller's draws that
    // neither read nor write the measurement's pixels and says whether one
    // was left: one goes after each of the measurement's two reductions,
    // ahead of the next step's read of what it wrote, one after the query
    // ahead of the read of its count, and any left after the measurement,
    // before the bloom. A software rasteriser that waits for a target's
    // drawing before a read of it then has the caller's draw queued behind
    // each of those waits instead of idling through a wait of its own.
    // `shared`, where given (one SharesTargetWith allows), is a target the
    // caller shares with the measurement: the band draws there in place of
    // a scratch target, so that a draw of the caller's into it next to the
    // band (writing its colour encoded, as the band does) is batched with
    // it by a software rasteriser; the query, its count and the measurement
    // taken from it are then left to FinishMeasurement, after the caller's
    // draws.
    void Process(vidDRIVER& driver, int32_t slot, txmTEXTURE* scene, txmTEXTURE* half, bool finalPass = true,
                 const std::function<bool()>& alongside = {}, txmTEXTURE* shared = nullptr);
    // What Process left to do for the slot with a shared target (nothing
    // otherwise): the query's step drawn into the top-left 256 x 128 pixels
    // of the bound target where `intoBound` (a target that `next` then
    // draws all over, writing encoded as the query does, so that a software
    // rasteriser batches the two) and it is that large, else into the
    // luminance target (the bound targets kept); then `next`; then the
    // count read and the measurement taken, as Process takes it. Without
    // anything left, `next` alone.
    void FinishMeasurement(vidDRIVER& driver, int32_t slot, bool intoBound, const std::function<void()>& next);
    // Whether Process may share `target` with a caller that draws an image
    // of width x height pixels at its top left with `copies` copies of its
    // edges (gsrWrappedImageRects): the band (rows 188 to 195, columns 0 to
    // 255) lies clear of them, and the measurement fits the screen.
    bool SharesTargetWith(const txmTEXTURE* target, int32_t width, int32_t height, int32_t copies) const;
    // Whether this frame's final pass of `slot` is the plain tone map of the
    // scene without a bloom that tvx_tone_map.fxh computes (a black bloom,
    // no desaturation, gamma, thermal vision or handed edge smoothing), the
    // pending preset applied first: a later step that reads the scene may
    // then tone-map it itself in place of the final pass (render thread).
    bool ToneMapFolds(int32_t slot);
    // The quarter-size image of the final pass's output drawn straight from
    // the scene into `quarter` (four times smaller each way), each tap of
    // its 4 x 4 box tone-mapped: for a frame whose final pass is folded
    // into a later step (ToneMapFolds), after Process loaded the exposure.
    // In a larger target it goes to the top left with `copies` copies of its
    // edges (gsrWrappedImageRects). The bound targets stay as they were.
    void ToneMapQuarter(vidDRIVER& driver, int32_t slot, txmTEXTURE* scene, txmTEXTURE* quarter, int32_t copies = 0);
    // Whether this frame's Process reads the half-size image of the scene
    // (the bloom is on and has a level), the pending preset applied first
    // (render thread). Without, the half image is only written.
    bool ReadsHalfImage();
    // The view's edge smoothing handed to the next final pass: where the
    // smoothed frame would reach nothing but that pass (read at the same
    // pixel), Process's final pass smooths the scene as it reads it
    // (vidHDR_EDGES_FILTER or vidHDR_EDGES_FXAA with the smoothing pass's
    // threshold and scale) rather than a full-screen pass writing a copy
    // for it. The luminance is then measured from the frame before its
    // smoothing. Render thread.
    void SmoothEdgesInFinalPass(uint8_t method, float threshold, float scale);
    // Takes back a handed smoothing no final pass has taken (true: the
    // caller still has to draw it).
    bool TakeBackEdgeSmoothing();
    // While frozen, the luminance is not measured.
    void SetMeasurementFrozen(bool frozen) { m_frozen = frozen; }
    bool IsMeasurementFrozen() const { return m_frozen; }
    txmTEXTURE* GetLuminanceTarget() const;
    txmTEXTURE* GetAdaptTarget(int32_t slot, int32_t ring) const;
    // The pyramid: 0 "__AHDR_1_8_1", 1 "__AHDR_1_8_2", 2 "__AHDR_1_16_1",
    // 3 "__AHDR_1_16_2".
    txmTEXTURE* GetPyramidTarget(int32_t index) const;
    vidOCCLUSION_QUERY* GetQuery(int32_t slot) const { return m_query[ClampSlot(slot)]; }

    // --- programs (render thread) ------------------------------------------------
    // Programs 0-21 of the high-dynamic-range pass, one for each sub-pass:
    // a record of that sub-pass with the pass's other defaults; beside them
    // the luminance measurement's own steps (MEASURE_...). The final pass's program (22) is
    // made each frame from its inputs.
    static constexpr int32_t PROGRAM_COUNT = 22;
    // Binds program `index`: on the first use after the programs-built flag
    // was cleared (by CreateTargets and CollectPresets) all of them (the
    // measurement's too) are built first, and the flag is set once
    // every one was. False for an index outside 0-21 or a program that
    // cannot be had (no render driver, no high-dynamic-range pass).
    bool UseProgram(vidDRIVER& driver, int32_t index);
    bool AreProgramsBuilt() const { return m_programsBuilt; }
    // The final pass's record for the slot: the gamma (applied while the
    // frame mode word has its cinematic bit 0x10), the slot's published
    // post-processing values (desaturation, tint and its intensity,
    // thermal vision, the depth-of-field focus start and near distance).
    void ToneMapRecord(int32_t slot, vidPASS_HDR_PARAMS& out) const;
    // Whether the luminance reductions clear their target first: adapter
    // families 4-7 with the multi-GPU state bit (0x2000), and family 7
    // always.
    static bool ClearsReductionTargets(int32_t adapterFamily, uint32_t stateFlags);

    // Which levels of the bloom chain can reach the half buffer with these
    // parameters. A blur of weight 0 or less writes black whatever it
    // reads, and a combine of weight 0 (or over a black second source)
    // gives its first source back, so a level whose result ends in such a
    // step changes nothing in the picture: `any` (the final blur's weight
    // bloom_intensity0_bl above 0, else the bloom is black), `quarter` (and
    // bloom_intensity0 not 0 and bloom_intensity1_bl above 0), `eighth`
    // (and bloom_intensity1 not 0 and bloom_intensity2_bl above 0),
    // `sixteenth` (and bloom_intensity2 not 0 and bloom_intensity3 above 0).
    struct BLOOM_LEVELS {
        bool any = false;
        bool quarter = false;
        bool eighth = false;
        bool sixteenth = false;
    };
    static BLOOM_LEVELS BloomLevels(const gsrHDR_PARAMS& p);

    // --- bloom-off flag ------------------------------------------------------------
    // Without a video driver nothing changes; otherwise set when the
    // adapter family is 0-3 on the old Windows and the store's utilities say
    // so, else cleared.
    void UpdateBloomOffFlag(bool hasDriver, int32_t adapterFamily);
    bool IsBloomOff() const { return m_bloomOff; }
    void SetPlatform(const gsrHDR_PLATFORM& platform) { m_platform = platform; }

private:
    static int32_t ClampSlot(int32_t slot) { return slot == 1 ? 1 : 0; }

    psSECTION m_base;
    psSECTION m_currentSection;
    gsrHDR_PARAMS m_block;
    int32_t m_current = NO_PRESET;
    dsVECTOR<gsrHDR_PRESET> m_presets;
    std::atomic<int32_t> m_pending{NO_PENDING};
    gsrHDR_EXPOSURE m_exposure[SLOT_COUNT];
    gsrHDR_PLATFORM m_platform;
    bool m_bloomOff = false;
    // The edge smoothing handed to the next final pass (method 0: none).
    uint8_t m_edgeMethod = 0;
    float m_edgeThreshold = 0.0f;
    float m_edgeScale = 0.0f;

    // Whether the bloom is black (the bloom-off flag, or no level reaches
    // the picture): the final pass then neither reads nor adds it.
    bool BloomIsBlack() const;
    void MeasureLuminance(vidDRIVER& driver, int32_t slot, txmTEXTURE* scene, const std::function<bool()>& alongside,
                          txmTEXTURE* shared);
    // The query's step (when `issue`) reading the adaptation texel `adapt`,
    // into `target` (the bound one when null), then `next`, then the count
    // read and the measurement taken.
    void QueryAndMeasure(vidDRIVER& driver, int32_t slot, bool issue, txmTEXTURE* adapt, txmTEXTURE* target,
                         const std::function<void()>& next);
    // The query left to FinishMeasurement: whether one is, whether it is
    // issued and the texel it reads.
    struct DEFERRED {
        bool pending = false;
        bool issue = false;
        txmTEXTURE* adapt = nullptr;
    };
    DEFERRED m_deferred[SLOT_COUNT];
    // The final pass into the bound target: its program from the slot's
    // record (the shader variant and state of what the record's key
    // depends on), its constants from the record itself; with a black
    // bloom the variant that adds none.
    void ToneMap(vidDRIVER& driver, int32_t slot, bool blackBloom);
    // One step: program `program` drawn into the top-left w x h pixels of
    // the target (all of it for 0), reported as a step.
    void Step(vidDRIVER& driver, txmTEXTURE* target, int32_t program, const char* trace, int32_t w = 0, int32_t h = 0);
    void Blur(vidDRIVER& driver, txmTEXTURE* temporary, txmTEXTURE* texture, bool wide, float radius, float weight);
    void Combine(vidDRIVER& driver, txmTEXTURE* target, txmTEXTURE* a, txmTEXTURE* b, float weight);
    void Downsample(vidDRIVER& driver, txmTEXTURE* source, txmTEXTURE* target);
    void Bloom(vidDRIVER& driver, txmTEXTURE* half);
    txmTEXTURE_REF m_adapt[SLOT_COUNT][4];
    txmTEXTURE_REF m_luminance;
    // Whether the half-screen targets hold the first reduction's band
    // (rows 188 to 195, 256 wide): a smaller one would clip texels the
    // second step reads, so no measurement is drawn then. Set with the targets (they are made
    // again, at the screen's new size, before CreateTargets runs).
    bool m_reductionFits = false;
    txmTEXTURE_REF m_pyramid[4];
    vidOCCLUSION_QUERY* m_query[SLOT_COUNT] = {};
    bool m_queryIssued[SLOT_COUNT] = {};
    bool m_frozen = false;
    // Programs 0-21 and the records they borrow; the measurement's own
    // steps: the two wide reductions, the scene read on a 256 x 256 grid as
    // its half-size image would be read there to a band of 256 x 8 (32
    // grid points of a row a pixel), and the band to 1.
    enum : int32_t { MEASURE_REDUCE_TO_BAND, MEASURE_REDUCE_TO_ONE, MEASURE_PROGRAM_COUNT };
    vidPASS_HDR_PARAMS m_programRecords[PROGRAM_COUNT];
    vidONE_OFF_DRAW m_programs[PROGRAM_COUNT];
    vidPASS_HDR_PARAMS m_measureRecords[MEASURE_PROGRAM_COUNT];
    vidONE_OFF_DRAW m_measurePrograms[MEASURE_PROGRAM_COUNT];
    bool m_programsBuilt = false;
    // Builds the programs unless built (the flag set once every one was).
    void BuildPrograms();
    // Binds one of the measurement's own programs; false as UseProgram.
    bool UseMeasureProgram(vidDRIVER& driver, int32_t index);

    static constexpr int32_t NO_PENDING = -2;
};

// The program's module.
gsrHDR& gsrGetHdr();

// The bloom-off flag recomputed for the running video driver (nothing
// changes without one); the engine control calls it whenever it shows the
// loading screen.
void gsrHdrLoadingScreenShown();

// The Radiance RGBE word of a colour: exponent + 128 in bits 24-31, the
// scaled components in bits 16-23, 8-15 and 0-7; 0 when the largest
// component is below 1e-7.
uint32_t gsrEncodeRgbe(float r, float g, float b);

// Rewrites A8R8G8B8 pixel words (alpha in bits 24-31, then red, green,
// blue) as RGBE words, undoing the exposure the pixels were encoded with:
// the key and measured luminance of the capture. A key at or below 1e-6
// counts as 1; a negative count does nothing.
void gsrHdrImageToRgbe(uint32_t* pixels, int32_t pixelCount, float key, float measured);
