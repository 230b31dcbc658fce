// The runtime layers the layer descriptions create (anm_layer_desc.h):
// one layer object per description kind, constructed empty and set up by
// its description with the instance, its animation set, the node set, the
// tree-depth limit and the weight fader's settings.
//
// A layer plays one of its set's animations at a time with a sequence
// cursor (anm_seq_cursor.h): the play and extended play commands start it
// (an unknown handle leaves the layer playing nothing), stop ends it, pause
// and resume hold and release it, set time moves it; the commands other
// than play act only on the animation the layer plays (stop with index -1
// on whatever it plays). Each update advances the cursor by the step
// (MANUAL not at all), wraps it (CYCLE) or clamps it (the other types; at
// the end the animation stays current and reports the end once), and marks
// the cursor's events for the animation in the set's event marks: the
// marks crossed (0-25, which also raise their tags), 27 begin, 31 advanced,
// 30 end and 29 looped. The play record is the animation, its time and the
// frames of the update.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_part.h"
#include "engine/anim/anm_layer_nodes.h"
#include "engine/anim/anm_seq_cursor.h"
#include "engine/anim/anm_weight_fader.h"
#include "engine/m3d/m3d_quat.h"
#include "engine/m3d/m3d_vector.h"
#include "engine/os/os_stand_in.h"

class objBODY_SET;
class objINSTANCE;
enum class animLAYER_KIND : uint8_t;

TVX_STAND_IN("animLAYER_RUNTIME", "a runtime layer of a description kind: blends its node set's sequences into the "
                                  "instance's pose each pass; plays, times and reports its sequence but blends "
                                  "nothing into the pose");
class animLAYER_RUNTIME : public objBODY_PART {
public:
    explicit animLAYER_RUNTIME(animLAYER_KIND kind);

    animLAYER_KIND Kind() const { return m_kind; }

    // The sequence commands; the others are ignored.
    void ApplyChange(const objBODY_SET_CHANGE& change, uint32_t& result) override;
    // Advances the animation played (objBODY_RESULT_DIRTY when it moved).
    void UpdateStep(const objBODY_STEP& step, uint32_t& result) override;
    // The animation played; null while none.
    const objBODY_PLAY_RECORD* GetPlayRecord() const override;
    const objBODY_PLAY_RECORD* GetCurrentRecord() const override { return GetPlayRecord(); }
    void FillKey(objBODY_KEY& out) const override;
    // The kinds without a transition table take the plain play command.
    bool TakesPlainPlay() const override;

    // Whether the animation played is paused, and its playback type.
    bool IsPaused() const { return (cursor.flags & animCURSOR_PAUSED) != 0; }
    int32_t Playback() const { return m_playback; }
    // The root's move of the last update when the animation played has
    // root motion (animSeqCursorRootDelta); false otherwise.
    bool RootDelta(m3dV& translation, m3dQUAT& rotation) const;

    objINSTANCE* instance = nullptr;
    objBODY_SET* bodySet = nullptr;   // the instance's sequences; null for the pose layer
    animLAYER_NODES nodes;
    int32_t maxTreeDepth = 0;
    animWEIGHT_FADER fader;
    animSEQ_CURSOR cursor;

private:
    void Play(const objBODY_KEY& handle, int32_t playback, float time, float speed, uint32_t& result);
    bool PlaysHandle(const objBODY_KEY& handle) const { return cursor.IsBound() && cursor.handle == handle; }
    void SyncRecord();

    animLAYER_KIND m_kind;
    int32_t m_playback = 0;
    objBODY_PLAY_RECORD m_record;
};
