// "main_rb_sd" (under "main_rb", engine/attack/prop_fireable.h): the plain
// physics prop's health under a class name of the game's own. It reads the
// "main_rb" keys ("impMaxImpact" 2,000,000 by default) and, like "main_rb",
// its hits change nothing.
//
// Main thread only.
#pragma once

#include "engine/attack/prop_fireable.h"

inline constexpr const char droMAIN_RB_SD_CLASS[] = "main_rb_sd";

class droMAIN_RB_SD_DESC : public propRB_DESC {
public:
    // The mask of "main_rb_sd", derived from "main_rb"'s.
    const dsCLASS_MASK& GetClassMask() const override;
    static dsCLASS_MASK s_classMask;
};

class droMAIN_RB_SD : public propRB {
public:
    ~droMAIN_RB_SD() override;
};

// Registers "main_rb" when missing, then "main_rb_sd" under it (once);
// true, nothing done, without the property registry.
bool droRegisterRbPropsSd();
