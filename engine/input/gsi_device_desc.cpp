#include "engine/input/gsi_device_desc.h"

#include "engine/input/inp_device.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}   // namespace

void gsiKEY_CHORD::ParseText(const char* text, dsVECTOR<gsiKEY_CHORD>& out)
{
    if (!text)
        return;
    const char* at = text;
    while (*at) {
        if (*at != '{') {
            ++at;
            continue;
        }
        ++at;
        gsiKEY_CHORD chord;
        while (*at && *at != '}') {
            if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && HexDigit(at[2]) >= 0)
                at += 2;
            if (HexDigit(*at) < 0) {
                ++at;
                continue;
            }
            // A long run of digits saturates rather than wrapping into range.
            int64_t value = 0;
            for (; HexDigit(*at) >= 0; ++at)
                if (value <= inpKEY_COUNT)
                    value = value * 16 + HexDigit(*at);
            if (value < inpKEY_COUNT && chord.count < gsiCHORD_MAX_KEYS)
                chord.keys[chord.count++] = static_cast<int32_t>(value);
        }
        if (*at == '}')
            ++at;
        if (chord.count > 0)
            out.Push(chord);
    }
}

void gsiKEY_CHORD::Format(dsSTRING& out) const
{
    out.Append(" {");
    for (int32_t i = 0; i < count && i < gsiCHORD_MAX_KEYS; ++i)
        out.Append(dsStrFormat(" 0x%X", static_cast<unsigned>(keys[i])));
    out.Append(" }");
}

int32_t gsiSearchLayoutCmd(const gsiLAYOUT_CMDS& commands, dsSTRID name, bool& found)
{
    const uintptr_t key = gsiIdKey(name);
    int32_t low = 0;
    int32_t high = commands.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (gsiIdKey(commands[middle].name) < key)
            low = middle + 1;
        else
            high = middle;
    }
    found = low < commands.Count() && commands[low].name == name;
    return low;
}

void gsiMergeLayoutCmds(gsiLAYOUT_CMDS& into, const gsiLAYOUT_CMDS& from)
{
    for (const gsiLAYOUT_CMD& command : from) {
        bool found = false;
        const int32_t at = gsiSearchLayoutCmd(into, command.name, found);
        if (found)
            into[at].chords = command.chords;
        else
            into.Insert(at, command);
    }
}

void gsiLAYOUT::Parse(const psSECTION& section)
{
    name = section.GetName();
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID command = section.GetKeyName(i);
        const dsSTRING text = section.GetValueAt(i).AsString();
        if (command.IsEmpty() || text.IsEmpty())
            continue;
        gsiLAYOUT_CMD entry;
        entry.name = command;
        gsiKEY_CHORD::ParseText(text.CStr(), entry.chords);
        bool found = false;
        const int32_t at = gsiSearchLayoutCmd(commands, command, found);
        if (found)
            commands[at].chords = entry.chords;
        else
            commands.Insert(at, entry);
    }
}

const gsiLAYOUT* gsiCONTEXT_DESC::FindLayout(dsSTRID layoutName) const
{
    for (const gsiLAYOUT& layout : layouts)
        if (layout.name == layoutName)
            return &layout;
    return nullptr;
}

bool gsiCONTEXT_DESC::IsNoRelease(dsSTRID command) const
{
    for (const dsSTRID& name : noReleaseCmds)
        if (name == command)
            return true;
    return false;
}

void gsiDEVICE_DESC::DeclareFields(const psSECTION& section, const char* context)
{
    dscDESC::DeclareFields(section, context);
    nameDriver = section.IsNull() ? dsSTRID() : section.GetStrIdDef("nameDriver", dsSTRID(), PS_FIND_OWN_ONLY);
    if (section.IsNull())
        return;
    const psSECTION records = section.GetSectionDef("contexts", PS_FIND_OWN_ONLY);
    if (records.IsNull())
        return;
    for (int i = 0; i < records.Count(); ++i) {
        const psSECTION record = psSECTION::FromData(records.GetValueAt(i));
        if (record.IsNull())
            continue;
        gsiCONTEXT_DESC desc;
        desc.name = records.GetKeyName(i);
        desc.priority = record.GetIntDef("priority", -1, PS_FIND_OWN_ONLY);
        const psARRAY noRelease = record.GetArray("no_release_cmds", PS_FIND_OWN_ONLY);
        for (int k = 0; k < noRelease.Count(); ++k) {
            const dsSTRID command = noRelease.GetStrId(k, dsSTRID());
            if (!command.IsEmpty())
                desc.noReleaseCmds.Push(command);
        }
        const psSECTION layouts = record.GetSectionDef("layouts", PS_FIND_OWN_ONLY);
        for (int k = 0; !layouts.IsNull() && k < layouts.Count(); ++k) {
            const psSECTION layoutSection = psSECTION::FromData(layouts.GetValueAt(k));
            if (layoutSection.IsNull())
                continue;
            gsiLAYOUT& layout = desc.layouts.PushDefault();
            layout.Parse(layoutSection);
            layout.name = layouts.GetKeyName(k);
        }
        contexts.Push(desc);
    }
}

const gsiCONTEXT_DESC* gsiDEVICE_DESC::FindContext(dsSTRID contextName) const
{
    for (const gsiCONTEXT_DESC& record : contexts)
        if (record.name == contextName)
            return &record;
    return nullptr;
}
