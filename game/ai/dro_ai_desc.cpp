// The game AI description: its keys, their warnings and its script table.
#include "game/ai/dro_ai_desc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace {

// Fills a class description from its parsed sections and registers the game's script members after
// the engine's. A row's position in kRows is its droAI_FUNCTION value, its callback number and its
// slot in m_gameIndices, so the table and the enum must change together. The section readers share
// one rule: a missing key leaves the field alone, and an unusable value leaves it alone and adds a
// warning.
struct GAME_ROW {
    const char* signature;
    const char* name;
};

// The events first, then the natives: the order the table registers them.
constexpr GAME_ROW kRows[droFN_COUNT] = {
    {"OnGrapPrePush()", "OnGrapPrePush"},
    {"OnGravPumpCompleted()", "OnGravPumpCompleted"},
    {"OnGrapped(obj: object)", "OnGrapped"},
    {"IsWantStrikeHiG() : bool", "IsWantStrikeHiG"},
    {"MayStrikeHiG() : bool", "MayStrikeHiG"},
    {"IsWantStrikeLowG() : bool", "IsWantStrikeLowG"},
    {"MayStrikeLowG() : bool", "MayStrikeLowG"},
    {"AddForManip(inst : string)", "AddForManip"},
    {"CancelManip()", "CancelManip"},
    {"SetCategoriesForManip(categories : string)", "SetCategoriesForManip"},
    {"ScanForManip(dist: float, categories: string = \"\")", "ScanForManip"},
    {"EnableAutoScanManip(time: float, dist: float, categories: string = \"\")", "EnableAutoScanManip"},
    {"DisableAutoScanManip()", "DisableAutoScanManip"},
    {"ForgetAllManip()", "ForgetAllManip"},
    {"SetManipFnCurve(curve : string)", "SetManipFnCurve"},
    {"ForbidShootIn0SNS(time: float)", "ForbidShootIn0SNS"},
    {"WlnJumpSfx(time: float)", "WlnJumpSfx"},
    {"DBG_ThrowPlayer(angleUp: float, angleSide: float, isUseMaxAngle: bool)", "DBG_ThrowPlayer"},
};

// Rows 0 to 2 are registered as events and the rest as natives with a callback, so a new event
// must go before row 3 and raise this count.
constexpr int32_t kEventCount = 3;

// Gives the short form for warnings: 5.0f becomes "5" and 0.05f becomes "0.05".
std::string FloatText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

}   // namespace

const char* droAiFunctionSignature(int32_t function)
{
    return function >= 0 && function < droFN_COUNT ? kRows[function].signature : nullptr;
}

const char* droAiFunctionName(int32_t function)
{
    return function >= 0 && function < droFN_COUNT ? kRows[function].name : nullptr;
}

// Collects characters into a word and stores it at each separator. "a||b, c" gives a, b and c,
// because a flush with no word collected does nothing.
bool droFLAG_LIST::Parse(const char* text)
{
    count = 0;
    bool fits = true;
    std::string word;
    const auto flush = [&]() {
        if (word.empty())
            return;
        // Words past the sixteenth are dropped but the scan goes on, so the caller gets a usable
        // list together with the false result.
        if (count < kCapacity)
            flags[count++] = dsSTRID(word.c_str());
        else
            fits = false;
        word.clear();
    };
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '|' || *c == ',' || *c == ';' || *c == ' ' || *c == '\t')
            flush();
        else
            word += *c;
    }
    // The last word has no separator after it and would be lost without this flush.
    flush();
    return fits;
}

bool droFLAG_LIST::Has(dsSTRID flag) const
{
    // Only the first count entries are valid; Parse resets the count and leaves older flags in the
    // array behind it.
    for (int32_t i = 0; i < count; ++i)
        if (flags[i] == flag)
            return true;
    return false;
}

// One mask is shared by all descriptions of this class. It is built on first use and returned by
// reference, so a change through it is seen everywhere.
dsCLASS_MASK& droAI_DESC::ClassMask()
{
    static dsCLASS_MASK mask;
    return mask;
}

void droAI_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

bool droAI_DESC::RegisterGameMembers()
{
    if (!aiBRAIN_DESC::RegisterScriptMethods())
        return false;
    // Later calls still run the engine's registration above but stop here, so the game's members
    // are not added a second time.
    if (m_nativesRegistered)
        return true;
    m_nativesRegistered = true;
    BuildClass(false, true);
    sslCLASS_REF cls = GetClass();
    if (cls.IsNull())
        return false;
    for (int32_t i = 0; i < droFN_COUNT; ++i) {
        int index = -1;
        // Row 2, OnGrapped, goes in as an event; row 3, IsWantStrikeHiG, goes in with
        // droAiNativeCallback(3).
        const sslRESULT status = i < kEventCount
                                     ? cls.AddEvent(kRows[i].signature, "", &index)
                                     : cls.AddCbFunc(kRows[i].signature, droAiNativeCallback(i), "", &index);
        if (!status.IsOk())
            return false;
        // Stored only after a successful add, so a failing entry and those after it still read -1
        // from GetGameIndex.
        m_gameIndices[i] = index;
    }
    return true;
}

void droAI_DESC::ReadAISection(const psSECTION& section, const char* context)
{
    aiBRAIN_DESC::ReadAISection(section, context);
    ReadGameSections(section);
}

void droAI_DESC::ReadBehaviourModifiers(const psSECTION& section)
{
    aiBRAIN_DESC::ReadBehaviourModifiers(section);
    const psSECTION s = section.GetSectionDef("bhvModifiers");
    if (s.IsNull())
        return;
    ReadBool(s, "avoid0GCovers", avoid0GCovers);
    ReadBool(s, "use0GHOMeleePts", use0GHOMeleePts);
    ReadFloat(s, "enough0GJumpLength", enough0GJumpLength);
    ReadBool(s, "ignoreZeroGravity", ignoreZeroGravity);
    ReadBool(s, "find0GHOUseBodyDirUp", find0GHOUseBodyDirUp);
    ReadFloat(s, "find0GHOPenaltyMultDirUp", find0GHOPenaltyMultDirUp);
    ReadFloat(s, "find0GHOPenaltyMultDirUp2Enemy", find0GHOPenaltyMultDirUp2Enemy);
    ReadFloat(s, "distReachEnemy0G", distReachEnemy0G);
    ReadBool(s, "multiJump0G", multiJump0G);
    // The alert switches, in the section's order.
    for (int i = 0; i < s.Count(); ++i) {
        const dsSTRID id = s.GetKeyName(i);
        const char* key = id.IsValid() ? id.GetStr() : nullptr;
        // 12 is the length of "enableAlert_". Any ending is accepted here; the kind's name is not
        // checked until the switch is applied to a unit's alerts.
        if (!key || (std::strcmp(key, "enableAllAlerts") != 0 && std::strncmp(key, "enableAlert_", 12) != 0))
            continue;
        float value = 0.0f;
        // A NaN or infinity is refused like a non-number; otherwise a NaN would fail the "above
        // 0.5" test and quietly switch an alert off.
        if (!s.GetFloat(key, value) || !std::isfinite(value)) {
            WarnType(key, "a number", dsSTRING("unchanged"));
            continue;
        }
        // Appended without clearing the list, so switches from a further read follow the earlier
        // ones and override them when applied.
        alertSwitches.Push({dsSTRING(key), value});
    }
}

void droAI_DESC::ReadGameSections(const psSECTION& section)
{
    const psSECTION m = section.GetSectionDef("manipulator");
    if (!m.IsNull()) {
        ReadText(m, "strikeStart", strikeStart);
        ReadFloat(m, "timeBeforeGrasping", timeBeforeGrasping);
        ReadBool(m, "isSingleStrike", isSingleStrike);
        ReadFloat(m, "heightManipScan", heightManipScan);
        ReadFloat(m, "heightHoldingPos", heightHoldingPos);
        ReadText(m, "wlnJumpSfxName", wlnJumpSfxName);
        ReadText(m, "wlnJumpSfxLocator", wlnJumpSfxLocator);
    }
    // The two filter sets are keys of the outer section, so they are read even when "manipulator"
    // is missing.
    ReadFlags(section, "sfilterIgnoreInZeroG", sfilterIgnoreInZeroG);
    ReadFlags(section, "sfilterIgnoreWhenPumped", sfilterIgnoreWhenPumped);
    const psSECTION forbid = section.GetSectionDef("navWPForbidFlags");
    if (!forbid.IsNull()) {
        ReadFlagBit(forbid, "isForbid3DHOEdge", droWP_FORBID_3DHO_EDGE);
        ReadFlagBit(forbid, "isForbid3DHOPlane", droWP_FORBID_3DHO_PLANE);
    }
}

// For distReachEnemy0G at its default the line reads: Wrong type of value for key
// "distReachEnemy0G"(a number expected). Kept "0.05".
void droAI_DESC::WarnType(const char* key, const char* expected, const dsSTRING& kept)
{
    const std::string text = std::string("Wrong type of value for key \"") + key + "\"(" + expected +
                             " expected). Kept \"" + kept.CStr() + "\".";
    AddWarning(dsSTRING(text.c_str()));
}

void droAI_DESC::ReadBool(const psSECTION& section, const char* key, bool& value)
{
    if (!section.HasKey(key))
        return;
    // The value is read into a temporary, so a failed read cannot disturb the field.
    int read = 0;
    if (section.GetBool(key, read))
        value = read != 0;
    else
        WarnType(key, "a switch", dsSTRING(value ? "1" : "0"));
}

void droAI_DESC::ReadFloat(const psSECTION& section, const char* key, float& value)
{
    if (!section.HasKey(key))
        return;
    float read = 0.0f;
    if (section.GetFloat(key, read) && std::isfinite(read))
        value = read;
    else
        WarnType(key, "a number", dsSTRING(FloatText(value).c_str()));
}

void droAI_DESC::ReadText(const psSECTION& section, const char* key, dsSTRING& value)
{
    if (!section.HasKey(key))
        return;
    dsSTRING read;
    if (section.GetString(key, read))
        value = read;
    else
        WarnType(key, "a text", value);
}

void droAI_DESC::ReadFlags(const psSECTION& section, const char* key, droFLAG_LIST& value)
{
    if (!section.HasKey(key))
        return;
    dsSTRING read;
    if (!section.GetString(key, read)) {
        WarnType(key, "a flag text", dsSTRING("unchanged"));
        return;
    }
    // Parsed into a fresh list that replaces the old set whole: flags are not merged with earlier
    // ones, and an empty text clears the set. Too many flags only warn; the first 16 still take
    // effect.
    droFLAG_LIST parsed;
    if (!parsed.Parse(read.CStr()))
        AddWarning(dsSTRING((std::string("More than 16 flags for key \"") + key + "\": the first 16 kept.").c_str()));
    value = parsed;
}

void droAI_DESC::ReadFlagBit(const psSECTION& section, const char* key, uint32_t bit)
{
    // Starting from the present bit makes a missing or mistyped key write the same bit back. With
    // flags 0x300000, a false isForbid3DHOEdge clears bit 20 and leaves 0x200000.
    bool on = (navWPForbidFlags & bit) != 0;
    ReadBool(section, key, on);
    navWPForbidFlags = on ? navWPForbidFlags | bit : navWPForbidFlags & ~bit;
}
