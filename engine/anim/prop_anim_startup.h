// The start-up registration of the entities' side of animation.
//
// propRegisterAnimManager (start-up row 114, after animInit) hands the
// entity rule kinds their animation operations (prop_anim_rules.h). The
// animation-manager and animated-object property classes are not
// registered yet: that part is the least the shell needs, answering
// success.
//
// Main thread only.
#pragma once

// Registers the animation properties' start-up work; true.
bool propRegisterAnimManager();
