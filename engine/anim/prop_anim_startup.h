// The start-up registration of the entities' side of animation.
//
// propRegisterAnimManager (start-up row 114, after animInit) registers the
// property classes "prop_anim_mng" and "anim" (prop_anim_mng.h,
// prop_anim_object.h) and hands the entity rule kinds their animation operations
// (prop_anim_rules.h).
//
// Main thread only.
#pragma once

// Registers the animation properties' start-up work; true.
bool propRegisterAnimManager();
