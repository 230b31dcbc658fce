// Depth of field, the full-screen blur and the vignette: three effect kinds
// that end in one full-screen composite of the frame pass.
//
// Depth of field keeps the slot's record and publishes its near distance
// and focus start every update (it runs in pause too). The blur moves its
// current value from a start to a target over a transition time, or
// follows a curve for its duration; a transition to 0, or the curve's end,
// stops it. The vignette blends from its previous settings to the new ones
// over the new transition time, and stops once it has faded out.
//
// BlurQuarter blurs the quarter image into "DOF_BLUR" in both directions
// (a second round when the strength asks for it); Composite draws the
// final image from the tone-mapped frame, the blurred quarter image and,
// when given, the motion-blur image. Both draw the depth-of-field pass
// (its "blur", "blur_h", "blur_v" and "merge" steps) with a record of their
// own: the blur's radius; the merge's ordered distances, blend, full-screen
// blur and the flags of what is given, with the vignette pairs in pixel
// register 42.
#pragma once

#include <cstdint>

#include "engine/postproc/gsr_pp_effect.h"
#include "engine/postproc/gsr_pp_params.h"

class gsrPOSTPROC;
class txmTEXTURE;
class vidDRIVER;
struct gsrPP_VIEW;

class gsrPP_DOF : public gsrPP_EFFECT {
public:
    explicit gsrPP_DOF(gsrPOSTPROC& store) : m_store(store) {}
    uint32_t InitialFlags() const override { return gsrPP_STATE_IN_PAUSE; }
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;
    const gsrPP_DOF_PARAMS& GetRecord(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0]; }

    // The distances the composite draws with: focus pushed 1e-6 past near
    // when near >= focus, then far 1e-6 past focus when far <= focus.
    struct DISTANCES {
        float nearDist, focus, farDist, range, blend;
    };
    static DISTANCES OrderedDistances(const gsrPP_DOF_PARAMS& record, bool active);
    // Whether the composite without vignette would give the frame back
    // unchanged: no blend, or no full-screen blur (`amount`, the frame
    // pass's min(2b, 1)) and a focus whose far end lies at or past the far
    // distance (where the sky's pixels are read) and past every depth the
    // view can hold (`viewFar`, its camera's far plane).
    bool LeavesFrameUnchanged(int32_t slot, float amount, float viewFar) const;

    // An image of width x height pixels at the top left of larger targets
    // (of one size), with the blur's temporary target given by the caller
    // (unread by the composite, and by a blur of one round).
    // `copies`: the columns and rows of its edges copied past it and at
    // the targets' end (gsrWrappedImageRects).
    struct REGION {
        txmTEXTURE* temporary = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        int32_t copies = 0;
    };
    // The columns and rows past its image's edges a blur with radii r1 and
    // r2 (BlurQuarter's) reads, with the one beside them that a filtered
    // read there may weigh: the copies its image needs in a region.
    static int32_t BlurReach(float r1, float r2);
    // The blur of `source` into `destination` with radius r1, and a second
    // round with r2 when r2 > 0: each round the seven-tap Gaussian across
    // and down, in one draw at radius 1 (its taps read in filtered pairs,
    // 4 x 4 reads), else in two, across then down (the product's 7 x 7
    // reads would cost a software rasteriser several times the two draws).
    static void BlurQuarter(vidDRIVER& driver, int32_t slot, txmTEXTURE* source, float r1, float r2,
                            txmTEXTURE* destination);
    // BlurQuarter's draws one at a time: each DrawNext queues the next draw
    // (the bound targets kept as they were) and says whether one was left,
    // so that a caller may queue independent draws between them. The draws
    // alternate between the destination and a temporary target (the
    // region's where given, else one held from construction to
    // destruction, taken only for more than one draw), the last into the
    // destination. A destination that is the source is drawn into only by
    // an even number of draws; with an odd number the region's temporary
    // and the destination swap, the image then ending in that temporary
    // (Blurred). Nothing is drawn without a source and a destination, nor
    // where a draw would read its own target. With a `region` of a size,
    // the image lies at the top left of the source, the temporary and the
    // destination (all of one size): each draw covers its pixels and the
    // region's copies of its edges, each copy drawn as the image's pixel it
    // repeats.
    class BLUR_STEPS {
    public:
        BLUR_STEPS(vidDRIVER& driver, int32_t slot, txmTEXTURE* source, float r1, float r2, txmTEXTURE* destination,
                   const REGION* region = nullptr);
        ~BLUR_STEPS();
        BLUR_STEPS(const BLUR_STEPS&) = delete;
        BLUR_STEPS& operator=(const BLUR_STEPS&) = delete;
        bool DrawNext();
        // The target the blurred image ends in.
        txmTEXTURE* Blurred() const { return m_destination; }

    private:
        // The target draw `index` writes.
        txmTEXTURE* Target(int32_t index) const { return (m_count - 1 - index) % 2 == 0 ? m_destination : m_temporary; }

        struct STEP {
            float radius;
            uint8_t pass;
        };
        vidDRIVER& m_driver;
        int32_t m_slot;
        txmTEXTURE* m_source;
        txmTEXTURE* m_destination;
        txmTEXTURE* m_temporary = nullptr;
        bool m_owned = false;
        struct {
            int32_t width = 0, height = 0, copies = 0;
        } m_image;
        STEP m_steps[4] = {};
        int32_t m_count = 0;
        int32_t m_next = 0;
    };
    // A vignette pair: size and amount.
    struct PAIR {
        float size, amount;
    };
    // The final image into the bound target. `amount` is the frame pass's
    // min(2b, 1); null pairs take their defaults. With `toneMapFrame` the
    // frame given is the high-dynamic-range scene, which the merge
    // tone-maps itself (gsrHDR::ToneMapFolds). With `region` the blurred
    // image is its width x height pixels at the top left of `blurred`.
    void Composite(vidDRIVER& driver, const gsrPP_VIEW& view, bool active, txmTEXTURE* motionBlur,
                   txmTEXTURE* toneMapped, txmTEXTURE* blurred, float amount, const PAIR* fade, const PAIR* blur,
                   bool toneMapFrame = false, const REGION* region = nullptr) const;

private:
    gsrPOSTPROC& m_store;
    gsrPP_DOF_PARAMS m_slots[2];
};

class gsrPP_BLUR : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;
    void Stop(int32_t slot, uint32_t& flags) override;
    // The blur amount of the slot and whether it is the strong blur.
    float GetCurrent(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].current; }
    bool IsStrong(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].record.isStrong; }

private:
    struct SLOT {
        float elapsed = 0.0f;
        float start = 0.0f;
        gsrPP_BLUR_PARAMS record;
        float current = 0.0f;
    };
    SLOT m_slots[2];
};

class gsrPP_VIGNETTE : public gsrPP_EFFECT {
public:
    void Set(int32_t slot, const gsrPP_PARAMS& record, uint32_t& flags) override;
    void Update(int32_t slot, float frameTime, uint32_t& flags) override;

    struct OUTPUT {
        float visibility = 0.0f;
        float fadeSize = 0.0f;
        float fade = 0.0f;
        float blurSize = 0.0f;
        float blur = 0.0f;
    };
    const OUTPUT& GetOutput(int32_t slot) const { return m_slots[slot == 1 ? 1 : 0].output; }

private:
    struct SLOT {
        gsrPP_VIGNETTE_PARAMS from;
        gsrPP_VIGNETTE_PARAMS to;
        float elapsed = 0.0f;
        OUTPUT output;
    };
    SLOT m_slots[2];
};
