// DSP chains: the configuration's "dsp_list" inserts the kit's DSP units
// into the chains of categories; tagged units are switched and tuned by name.
#include <strings.h>

#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section_iter.h"
#include "engine/sound/snd_config.h"
#include "engine/sound/snd_system_kit.h"

namespace snd {

namespace {

// Each row gives the configuration's name for the unit, the kit's type, the parameter count and,
// for each parameter, its name, kit index, default and label. The count must equal the number of
// parameters listed, and each index must equal its place in the row: LoadDspList sets by index,
// while SetDspParam and GetDspParam use the place.
const DSP_TYPE kDspTypes[] = {
    {"Compressor",
     pltAUDIO_DSP_COMPRESSOR,
     4,
     {{"threshold", 0, 0.0f, "threshold, dB (-60-0)"},
      {"attack", 1, 50.0f, "attack, ms (10-200)"},
      {"release", 2, 50.0f, "release, ms (20-1000)"},
      {"gainMakeUp", 3, 0.0f, "gainMakeUp, dB (0-30)"}}},
    {"Lowpass",
     pltAUDIO_DSP_LOWPASS,
     2,
     {{"cutOff", 0, 5000.0f, "cutOff, Hz (10-22000)"}, {"resonance", 1, 1.0f, "resonance (1-10)"}}},
    {"Lowpass Simple", pltAUDIO_DSP_LOWPASS_SIMPLE, 1, {{"cutOff", 0, 5000.0f, "cutOff, Hz (10-22000)"}}},
    {"Highpass",
     pltAUDIO_DSP_HIGHPASS,
     2,
     {{"cutOff", 0, 5000.0f, "cutOff, Hz (10-22000)"}, {"resonance", 1, 1.0f, "resonance (1-10)"}}},
    {"Normalize",
     pltAUDIO_DSP_NORMALIZE,
     3,
     {{"fadeTime", 0, 5000.0f, "fadeTime, ms (0-20000)"},
      {"threshold", 1, 0.1f, "threshold (0-1)"},
      {"maxAmp", 2, 1.0f, "maxAmp (1-10000)"}}},
    {"ParamEQ",
     pltAUDIO_DSP_PARAMEQ,
     3,
     {{"center", 0, 8000.0f, "center, Hz (20-22000)"},
      {"bandwidth", 1, 1.0f, "bandwidth, octaves (0,2-5)"},
      {"gain", 2, 1.0f, "gain (0.05-3)"}}},
};

}   // namespace

const DSP_TYPE* FindDspType(const char* name)
{
    if (!name)
        return nullptr;
    for (const DSP_TYPE& type : kDspTypes)
        if (strcasecmp(type.name, name) == 0)
            return &type;
    // An unknown type gives null, and LoadDspList then skips that unit. A found pointer leads into
    // the static table, so records can keep it.
    return nullptr;
}

bool SYSTEM_KIT::LoadDspList(const CONFIG& config)
{
    m_dsps.Clear();
    // No list is a valid configuration, not a failure.
    if (config.dspList.IsNull())
        return true;
    pltAUDIO_SYSTEM* kit = m_eventSystem->GetSystemObject();
    for (psSECTION_ITERATOR chain(config.dspList, PS_KIND_SECTION); !chain.IsEnd(); chain.Next()) {
        const psSECTION section = chain.GetSection();
        const dsSTRING name = section.GetStringDef("category", dsSTRING());
        if (name.IsEmpty())
            continue;
        // A category the event system does not know is skipped and the load goes on, whereas a
        // failure to get its channel group ends the load with false.
        pltAUDIO_EVENT_CATEGORY* category = nullptr;
        if (m_eventSystem->GetCategory(name.CStr(), &category) != pltAUDIO_OK || !category)
            continue;
        pltAUDIO_CHANNEL_GROUP* group = nullptr;
        if (category->GetChannelGroup(&group) != pltAUDIO_OK || !group)
            return false;
        for (psSECTION_ITERATOR unit(section, PS_KIND_SECTION); !unit.IsEnd(); unit.Next()) {
            const psSECTION desc = unit.GetSection();
            const DSP_TYPE* type = FindDspType(desc.GetStringDef("type", dsSTRING()).CStr());
            if (!type)
                continue;
            pltAUDIO_DSP* dsp = nullptr;
            if (kit->CreateDSPByType(type->kitType, &dsp) != pltAUDIO_OK || !dsp)
                continue;
            // The unit stays bypassed while its parameters are set and it joins the chain, so it
            // does not process sound with half its values.
            dsp->SetBypass(true);
            // A parameter absent from the section gets the table's default: a "Lowpass" without
            // "cutOff" is set to 5000 Hz.
            for (int32_t p = 0; p < type->count; ++p)
                dsp->SetParameter(type->params[p].index, desc.GetFloatDef(type->params[p].name, type->params[p].def));
            if (group->AddDSP(dsp) != pltAUDIO_OK)
                return false;
            // A unit without "enable" stays bypassed until EnableDsp switches it on by tag.
            dsp->SetBypass(!desc.GetBoolDef("enable", 0));
            m_dsps.Push({desc.GetStrIdDef("tag", dsSTRID()), type, dsp});
        }
    }
    return true;
}

// Several units may share a tag, even across categories, and all of them are switched.
void SYSTEM_KIT::EnableDsp(dsSTRID tag, bool enable)
{
    for (const DSP_RECORD& record : m_dsps)
        if (record.tag == tag)
            record.dsp->SetBypass(!enable);
}

void SYSTEM_KIT::SetDspParam(dsSTRID tag, const char* name, float value)
{
    if (!name)
        return;
    for (const DSP_RECORD& record : m_dsps) {
        if (record.tag != tag)
            continue;
        // Each tagged unit is searched by its own type, so "cutOff" reaches a Lowpass and a
        // Highpass under one tag and passes over a Compressor. The value goes to the kit without a
        // range check here.
        for (int32_t p = 0; p < record.type->count; ++p)
            if (strcasecmp(record.type->params[p].name, name) == 0)
                record.dsp->SetParameter(p, value);
    }
}

// The first tagged unit whose type has the parameter answers, even if the kit then reports an
// error. When no unit fits, or the name is null, the result is false and the value is not written.
bool SYSTEM_KIT::GetDspParam(dsSTRID tag, const char* name, float* value) const
{
    for (const DSP_RECORD& record : m_dsps) {
        if (record.tag != tag)
            continue;
        for (int32_t p = 0; p < record.type->count; ++p)
            if (name && strcasecmp(record.type->params[p].name, name) == 0)
                return record.dsp->GetParameter(p, value) == pltAUDIO_OK;
    }
    return false;
}

}   // namespace snd
