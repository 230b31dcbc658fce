/*
 * Tests a script section for a named sub-section and stores the section that a derived
 * configuration works from.
 */
#include "engine/fx/sfx_section_holder.h"

#include <utility>

bool sfxSECTION_HOLDER::IsMissing(psSECTION section, const char* key) const
{
    if (key == nullptr)
        key = DefaultKey();
    psSECTION sub = section.GetSectionDef(key);
    return sub.IsNull();
}

void sfxSECTION_HOLDER::Assign(psSECTION section) { m_section = std::move(section); }
