// The runtime layers the layer descriptions create (anm_layer_desc.h):
// one layer object per description kind, constructed empty and set up by
// its description with the instance, its animation set, the node set, the
// tree-depth limit and the weight fader's settings.
#pragma once

#include <cstdint>

#include "engine/anim/anm_body_part.h"
#include "engine/anim/anm_layer_nodes.h"
#include "engine/anim/anm_weight_fader.h"
#include "engine/os/os_stand_in.h"

class objBODY_SET;
class objINSTANCE;
enum class animLAYER_KIND : uint8_t;

TVX_STAND_IN("animLAYER_RUNTIME", "a runtime layer of a description kind: blends its node set's sequences into the "
                                  "instance's pose each pass; holds what its description set up and blends nothing");
class animLAYER_RUNTIME : public objBODY_PART {
public:
    explicit animLAYER_RUNTIME(animLAYER_KIND kind) : m_kind(kind) {}

    animLAYER_KIND Kind() const { return m_kind; }

    objINSTANCE* instance = nullptr;
    objBODY_SET* bodySet = nullptr;   // the instance's sequences; null for the pose layer
    animLAYER_NODES nodes;
    int32_t maxTreeDepth = 0;
    animWEIGHT_FADER fader;

private:
    animLAYER_KIND m_kind;
};
