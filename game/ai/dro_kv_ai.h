// The game's AI manager, KV_AI on the class "A8": the one instance of the
// AI manager (named "AI"). It prepares nothing of its own yet (its
// preparation answers true), tests teams by identity and turns positions
// into the domain choice's offsets unchanged: the manager's defaults.
//
// Main thread only.
#pragma once

#include "engine/ai/ai_system.h"

inline constexpr const char* droKV_AI_CLASS = "KV_AI";

class KV_AI : public aiSYSTEM {
public:
    bool Prepare() override { return true; }
};

// Registers KV_AI and starts its instance (aiStartup) unless an AI manager
// runs. Nothing when the actor registry has no "A8" (a registry without the
// AI); false when the instance cannot be made or started.
bool droStartGameAi();
