/*
 * Resets a degradation record and fills it from a named sub-section of a description. The range
 * corrections run after the keys are read, so they also act on values the record already held.
 */
#include "engine/fx/sfx_degradation.h"

#include <cstring>

#include "engine/ps/ps_section.h"

void sfxInitDegradation(sfxDEGRADATION& record) { record = sfxDEGRADATION{}; }

void sfxReadDegradation(const psSECTION& section, const char* name, sfxDEGRADATION& record)
{
    if (section.IsNull())
        return;
    const psSECTION sub = section.GetSectionDef(name);
    if (sub.IsNull())
        return;
    struct KEY {
        const char* key;
        float* field;
    };
    const KEY keys[] = {{"radStart", &record.radStart},
                        {"radEnd", &record.radEnd},
                        {"scaleSize", &record.scaleSize},
                        {"scaleIntensity", &record.scaleIntensity},
                        {"scaleAlpha", &record.scaleAlpha}};
    // A missing key leaves its field as it was, so one record can be read again over earlier
    // values.
    for (const KEY& key : keys)
        if (sub.GetFloat(key.key, *key.field))
            record.isDefault = false;
    record.scaleAlpha = record.scaleAlpha < 0.0f ? 0.0f : (record.scaleAlpha > 1.0f ? 1.0f : record.scaleAlpha);
    if (record.radStart < 0.0f)
        record.radStart = 0.0f;
    if (record.radEnd < 0.0f)
        record.radEnd = 0.0f;
    // Runs after the negative radii are raised: radStart -2 with radEnd -1 becomes 0 and 0, then 0
    // and 0.01.
    if (std::strcmp(name, "degFar") == 0 && record.radEnd < record.radStart + sfxDEGRADATION_EPSILON)
        record.radEnd = record.radStart + sfxDEGRADATION_GAP;
    if (std::strcmp(name, "degNear") == 0 && record.radStart < record.radEnd + sfxDEGRADATION_EPSILON)
        record.radStart = record.radEnd + sfxDEGRADATION_GAP;
}
