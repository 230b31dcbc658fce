/*
 * Gives the plain domain a second class name and kind, and prints a debug line once the base start
 * has succeeded.
 */
#include "game/coop/dro_voiceover_domain.h"

#include "engine/actor/brand.h"
#include "engine/actor/dom_system.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_crash.h"

bool domVOICEOVER::Init(intptr_t data)
{
    if (!gsDOMAIN::Init(data))
        return false;
    if (osDebugOutputOn())
        osDebugPrint(dsStrFormat("domain: %.100s (%s)\n", GetName().CStr(), domVOICEOVER_CLASS).CStr());
    return true;
}

bool domRegisterVoiceOver()
{
    domRegisterSystemClass(domVOICEOVER_CLASS, "domain", domVOICEOVER_KIND,
                           gsDomainKindFactories<gsDOMAIN_DESC, domVOICEOVER>());
    const BRAND_KIND* brand = iaGetActorBrand();
    // Looking the name up afterwards decides the answer; without an actor brand it is false.
    return brand && brand->FindDesc(domVOICEOVER_CLASS);
}
