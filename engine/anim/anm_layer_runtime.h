// The runtime layers the layer descriptions create (anm_layer_desc.h):
// the base every layer kind derives from, and the walk over a layer's node
// set with which the kinds' passes visit the objects they drive.
//
// A layer is a part of its instance's animation set (objBODY_PART): the
// set updates it each frame, hands it the commands addressed to it and
// runs its pose passes (all, the second pass only, all but the second
// pass). The base holds what every kind is set up with: the instance, its
// animation set, the node set, the tree-depth limit and the weight fader;
// the kinds are the blend-tree layers (anm_main_layer.h, anm_aux_layer.h,
// anm_noise_layers.h, anm_wcs_layers.h) and the pose controller
// (anm_pose_layer.h).
//
// Threads: the set's thread (the main thread) makes, updates and commands
// a layer; its passes may run on a job thread, one instance per thread.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_part.h"
#include "engine/anim/anm_layer_desc.h"
#include "engine/anim/anm_layer_nodes.h"
#include "engine/anim/anm_weight_fader.h"

class objBODY_SET;
class objINSTANCE;

// Which objects a walk takes: filter A rejects an object marked
// animOBJ_NO_LAYERS, or frozen (m3dHIDE_FROZEN) while its instance's
// matrix model is off; B also rejects one without animOBJ_SECOND_PASS. A
// rejected object hides its subtree. The pass-over passes over objects
// with animOBJ_SECOND_PASS but still visits their descendants. The three
// pose passes walk with A (all), B (the second pass) and A with the
// pass-over (all but the second pass).
enum class animNODE_FILTER : uint8_t { A, B };

// A walk over a node set in entry order.
struct animNODE_WALK {
    const animLAYER_NODES* nodes = nullptr;
    int16_t index = -1;   // -1: finished
    bool skipSubtree = false;
    m3dOBJECT* object = nullptr;
    m3dOBJECT* entryObject = nullptr;
    uint8_t entryFlags = 0;

    void Start(const objINSTANCE& instance, animNODE_FILTER filter, bool passOver);
    void Next(const objINSTANCE& instance, animNODE_FILTER filter, bool passOver);
    void Seek(const objINSTANCE& instance, animNODE_FILTER filter, bool passOver);
    bool Done() const { return index < 0; }
};

// Result bit of a layer's update: the layer is finished (its weight has
// faded out); the set answers it with a refresh change.
inline constexpr uint32_t animLAYER_RESULT_FINISHED = objBODY_RESULT_REFRESH;

// The pose passes by number: 1 all, 2 the second pass only, 4 all but the
// second pass.
inline constexpr int32_t animPASS_ALL = 1;
inline constexpr int32_t animPASS_SECOND = 2;
inline constexpr int32_t animPASS_FIRST = 4;
// The filter and pass-over of a pose pass.
inline animNODE_FILTER animPassFilter(int32_t pass)
{
    return pass == animPASS_SECOND ? animNODE_FILTER::B : animNODE_FILTER::A;
}
inline bool animPassOver(int32_t pass) { return pass == animPASS_FIRST; }

class animLAYER_RUNTIME : public objBODY_PART {
public:
    explicit animLAYER_RUNTIME(animLAYER_KIND kind) : m_kind(kind) {}

    animLAYER_KIND Kind() const { return m_kind; }
    // Makes set the layer's animation set (the owner of a tree's sequences).
    virtual void SetBodySet(objBODY_SET* set) { m_bodySet = set; }
    objBODY_SET* GetBodySet() const { return m_bodySet; }
    float GetBlendWeight() const override { return fader.weight; }

    objINSTANCE* instance = nullptr;
    animLAYER_NODES nodes;
    int32_t maxTreeDepth = 0;   // "MaxTreeDepth"
    animWEIGHT_FADER fader;

private:
    objBODY_SET* m_bodySet = nullptr;   // the instance's sequences; null for the pose layer
    animLAYER_KIND m_kind;
};
