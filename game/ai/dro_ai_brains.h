// The game's enemy brain classes beyond "kv_brain": each is the game AI unit
// (droAI_UNIT) with a class identity of its own and nothing else of its
// own. Their class descriptions are game AI unit descriptions and answer
// kv_brain's class mask, so kv_brain's mask tests hold for them all.
// "kv_hound" is registered under "ai_brain", the others under "kv_brain".
//
// Main thread only.
#pragma once

#include "game/ai/dro_ai_unit.h"

inline constexpr const char* droHOUND_CLASS = "kv_hound";
inline constexpr const char* droBRUTE_CLASS = "kv_brute_base";
inline constexpr const char* droBUTCHER_CLASS = "kv_butcher";
inline constexpr const char* droSLAVE_DRIVER_CLASS = "slave_driver";

class droHOUND : public droAI_UNIT {
public:
    ~droHOUND() override = default;
};
class droBRUTE : public droAI_UNIT {
public:
    ~droBRUTE() override = default;
};
class droBUTCHER : public droAI_UNIT {
public:
    ~droBUTCHER() override = default;
};
class droSLAVE_DRIVER : public droAI_UNIT {
public:
    ~droSLAVE_DRIVER() override = default;
};
