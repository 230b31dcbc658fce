/*
 * Keeps the process-wide preset table and fills it from a parameter script. Loading clears the
 * table, walks the entries of the file's section in order and appends one record per preset
 * section. Lookups scan the same table by string id. Pointers and indexes handed out refer into
 * that table, so they must not be kept across an add or a clear.
 */
#include "engine/input/inp_ff_preset.h"

#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"

namespace {

// A curve key of a preset: the curve, or null (logged when the key is there
// but does not read as a curve).
void ReadPresetCurve(const psSECTION& section, const char* key, dsSTRID preset, dsREF_COUNT_PTR<m3dSPL_LINEAR1D>& curve)
{
    if (!section.HasKey(key))
        return;
    if (!section.GetSpline(key, curve))
        osLogOutput("force feedback: \"%s\" of preset \"%s\" is not a curve; that motor stays still", key,
                    preset.GetStr());
}

}   // namespace

dsVECTOR<inpFORCE_FEEDBACK_PRESET>& inpGetPresetTable()
{
    // Built on the first call, so it exists before its first use whatever the order of static
    // initialisation.
    static dsVECTOR<inpFORCE_FEEDBACK_PRESET> table;
    return table;
}

inpFORCE_FEEDBACK_PRESET* inpFindPreset(dsSTRID name)
{
    const int index = inpFindPresetIndex(name);
    return index < 0 ? nullptr : &inpGetPresetTable()[index];
}

int inpFindPresetIndex(dsSTRID name)
{
    const dsVECTOR<inpFORCE_FEEDBACK_PRESET>& table = inpGetPresetTable();
    for (int i = 0; i < table.Count(); i++) {
        if (table[i].name == name)
            return i;
    }
    return -1;
}

void inpAddPreset(const inpFORCE_FEEDBACK_PRESET& preset) { inpGetPresetTable().Push(preset); }

void inpClearPresets() { inpGetPresetTable().Clear(); }

int inpLoadPresets(const char* fileName)
{
    // Cleared ahead of the checks, so each early return below leaves an empty table and not the
    // presets of an earlier load; presets added at run time go too.
    inpClearPresets();
    psLOADER* loader = psLOADER::Get();
    // A program that reads no parameter scripts (a tool listing devices)
    // has no presets to read: nothing to report.
    if (!loader)
        return 0;
    const psSECTION root = loader->LoadPakRecord(fileName, "", "");
    if (root.IsNull()) {
        osLogOutput("force feedback: %s; no vibration presets", loader->GetError().CStr());
        return 0;
    }
    const psSECTION presets = root.GetSectionDef("force_feedback");
    if (presets.IsNull()) {
        osLogOutput("force feedback: \"%s\" has no section \"force_feedback\"; no vibration presets", fileName);
        return 0;
    }
    for (int i = 0; i < presets.Count(); i++) {
        const psSECTION section = psSECTION::FromData(presets.GetValueAt(i));
        // An entry that yields no section is skipped without a log line.
        if (section.IsNull())
            continue;
        inpFORCE_FEEDBACK_PRESET preset;
        preset.name = presets.GetKeyName(i);
        ReadPresetCurve(section, "vibr_high", preset.name, preset.high);
        ReadPresetCurve(section, "vibr_low", preset.name, preset.low);
        preset.isCycled = section.GetBoolDef("isCycled", 0) != 0;
        // A time that reads is kept as it is, zero or negative included; the controller treats
        // values below 1e-6 as no time.
        if (!section.GetFloat("time", preset.time)) {
            preset.time = inpPRESET_DEFAULT_TIME;
            osLogOutput("force feedback: preset \"%s\" gives no \"time\"; it plays %g s", preset.name.GetStr(),
                        double(inpPRESET_DEFAULT_TIME));
        }
        inpAddPreset(preset);
    }
    // The table started empty, so its size is the number read; a name given twice counts twice.
    return inpGetPresetTable().Count();
}
