/*
 * Keeps effect names by surface material and plays the one a hit calls for. Read fills the table,
 * Find picks an entry or the default, and eeEFFECT::Play hands the effect to the one hook shared
 * by all tables.
 */
#include "engine/fx/ee_table.h"

#include "engine/col/cdt_result.h"
#include "engine/os/os_log_output.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

eePLAY_HOOK gPlayHook = nullptr;

}   // namespace

void eeSetPlayHook(eePLAY_HOOK hook) { gPlayHook = hook; }

TVX_STAND_IN("eeEFFECT::Play", "shows the end effect's decal, particles and sound at the hit");
bool eeEFFECT::Play(const cdtRESULT& result, entENTITY* entity, const void* dispatcher, const m3dV* direction,
                    float scale) const
{
    if (gPlayHook)
        return gPlayHook(*this, result, entity, dispatcher, direction, scale);
    osLogOutput("end effect %s at %.2f %.2f %.2f, scale %.2f", name.CStr(), double(result.point.x),
                double(result.point.y), double(result.point.z), double(scale));
    // Without a hook the log line counts as played.
    return true;
}

void eeTABLE::Clear()
{
    m_byMaterial.clear();
    m_default.name = dsSTRING();
}

void eeTABLE::Read(const psSECTION& section)
{
    // Clearing comes before the null check, so a null section empties the table instead of keeping
    // its old effects.
    Clear();
    if (section.IsNull())
        return;
    section.GetString("default", m_default.name);
    const psARRAY materials = section.GetArray("materials");
    for (int i = 0; i < materials.Count(); ++i) {
        const psSECTION entry = materials.GetSection(i);
        int material = -1;
        dsSTRING effect;
        if (entry.IsNull() || !entry.GetInt("material", material) || !entry.GetString("effect", effect) ||
            effect.IsEmpty())
            continue;
        bool replaced = false;
        // Replacing in place keeps one entry for each material, so the first match in Find is the
        // only one.
        for (ENTRY& known : m_byMaterial) {
            if (known.material == material) {
                known.effect.name = effect;
                replaced = true;
            }
        }
        if (!replaced)
            m_byMaterial.push_back(ENTRY{material, eeEFFECT{effect}});
    }
}

const eeEFFECT* eeTABLE::Find(int32_t material) const
{
    for (const ENTRY& entry : m_byMaterial)
        if (entry.material == material)
            return &entry.effect;
    // The pointer leads into the table itself, so a later Read or Clear can leave it dangling.
    return m_default.name.IsEmpty() ? nullptr : &m_default;
}
