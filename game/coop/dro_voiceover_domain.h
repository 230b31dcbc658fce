// The voice-over domain "dom_voiceover": a plain domain (gsDOMAIN) under
// its own class name, so that levels can place volumes that start
// voice-over lines and scripts can tell them apart. It adds nothing to the
// plain domain but a diagnostics line as the level makes one ("domain:
// NAME (dom_voiceover)", with TVX_DEBUG_OUTPUT); its kind in the domain
// system "domain_sys" is "voiceover".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"

inline constexpr const char domVOICEOVER_CLASS[] = "dom_voiceover";
inline constexpr const char domVOICEOVER_KIND[] = "voiceover";

class domVOICEOVER : public gsDOMAIN {
public:
    // The plain domain's start, then the line.
    bool Init(intptr_t data) override;
};

// Registers "dom_voiceover" under "domain" through domRegisterSystemClass
// (engine/actor/dom_system.h): its kind is bound when "domain_sys" lives,
// nowhere otherwise. False only when the class could not be registered
// (no actor registry).
bool domRegisterVoiceOver();
