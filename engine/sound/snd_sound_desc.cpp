/*
 * Fills sound descriptions from two sides: settings from script sections, and length and 3D state
 * from the running sound system. Reading a section changes only what its keys name, so sections
 * can be laid over one another, general ones first.
 */
#include "engine/sound/snd_sound_desc.h"

#include "engine/ps/ps_array.h"
#include "engine/sound/snd_system.h"

namespace {
sndDESC_SOURCE gDescSource = nullptr;
}   // namespace

void sndSetDescSource(sndDESC_SOURCE source) { gDescSource = source; }
sndDESC_SOURCE sndGetDescSource() { return gDescSource; }

// The caller owns the one reference of the copy. Copy construction is deleted, so a field added to
// the class must be added here by hand.
sndSOUND_DESC* sndSOUND_DESC::Clone() const
{
    auto* copy = new sndSOUND_DESC(m_id);
    copy->settings = settings;
    copy->group = group;
    copy->events[0] = events[0];
    copy->events[1] = events[1];
    copy->m_is3D = m_is3D;
    copy->m_length = m_length;
    return copy;
}

// On failure the length and the 3D state keep their former values.
bool sndSOUND_DESC::Bind()
{
    snd::SYSTEM* system = snd::GetSystem();
    snd::SOUND_INFO info;
    if (!system || !system->GetInfo(m_id, &info, nullptr))
        return false;
    m_is3D = info.is3D;
    m_length = info.length;
    return true;
}

bool sndSOUND_DESC::ReadDefaults(const psSECTION& section, SETTINGS* out)
{
    if (section.IsNull())
        return false;
    bool any = false;
    static const struct {
        const char* key;
        uint32_t bit;
    } kFlags[] = {{"isNoDestroy", sndDESC_NO_DESTROY},
                  {"is2D", sndDESC_2D},
                  {"no3DUpdate", sndDESC_NO_3D_UPDATE},
                  {"updateSpeed", sndDESC_UPDATE_SPEED}};
    for (const auto& f : kFlags) {
        int value = 0;
        if (section.GetBool(f.key, value)) {
            // A key that is present but false clears the bit, so an entry can undo a default:
            // flags 0x2 with "is2D" false become 0x0.
            out->flags = value ? (out->flags | f.bit) : (out->flags & ~f.bit);
            any = true;
        }
    }
    int delay = 0;
    if (section.GetInt("delay", delay)) {
        out->delay = delay;
        any = true;
    }
    dsSTRING object;
    if (section.GetString("nameObj", object)) {
        out->object = dsSTRID(object);
        any = true;
    }
    float r2 = 0.0f, r3 = 0.0f;
    const bool has2 = section.GetFloat("radius2d", r2);
    const bool has3 = section.GetFloat("radius3d", r3);
    r2 = r2 < 0.0f ? 0.0f : r2;
    r3 = r3 < 0.0f ? 0.0f : r3;
    if (has2 || has3) {
        // With only "radius2d" at 5 both radii become 5; with only -3 both become 0.
        out->radius2d = has2 ? r2 : r3;
        out->radius3d = has3 ? r3 : r2;
        any = true;
    }
    return any;
}

bool sndSOUND_DESC::ReadEntry(const psSECTION& section)
{
    if (section.IsNull())
        return false;
    ReadDefaults(section, &settings);
    psARRAY names;
    // Names past the second are ignored, and a shorter array leaves the remaining slots alone.
    if (section.ReadArray("events", names))
        for (int32_t i = 0; i < 2 && i < names.Count(); ++i)
            events[i] = names.GetStrId(i, dsSTRID());
    return true;
}

void sndSOUND_DESC::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 means this was the last reference.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
