// Test support: a particle emitter description read from the keys of one
// section "flames".
#pragma once

#include <string>

#include "engine/ds/ds_ref.h"
#include "engine/fx/part_desc.h"
#include "engine/ps/ps_section.h"
#include "tests/support/ps_parse.h"

namespace part_test {

inline dsREF_PTR<DParticles> ReadFlames(const std::string& text)
{
    dsREF_PTR<DParticles> desc(new DParticles());
    const psSECTION root = tvxtest::ParseSection(("flames {\n" + text + "\n}\n").c_str());
    desc->Load(root.GetSectionDef("flames"));
    return desc;
}

}   // namespace part_test
