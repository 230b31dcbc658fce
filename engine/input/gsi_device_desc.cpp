/*
 * Turns the sections of a device class into context records whose layouts hold command tables
 * sorted by name id. DeclareFields walks the subsections of "contexts", Parse reads each layout's
 * keys, and ParseText turns one value into chords, wholly or not at all. One gsiLAYOUT_SOURCE
 * travels through the whole walk and carries the search position, so records are read in section
 * order to let reported lines match. gsiSearchLayoutCmd gives both the lookup and the insert
 * position, which is what keeps the tables sorted.
 */
#include "engine/input/gsi_device_desc.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/input/gsi_device_classes.h"
#include "engine/input/inp_device.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"

namespace {

// -1 also covers the terminating zero, so loops that run while the result is not negative stop at
// the end of the text by themselves.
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

// The line (1-based) of the source's text on which the command's value
// stands: the first line from the source's search position that holds
// the quoted text after the command's name; 0 when none does.
int ValueLine(gsiLAYOUT_SOURCE& source, const char* command, const char* text)
{
    if (!source.fileText || !command || !text || !*text)
        return 0;
    const char* start = source.fileText->CStr();
    const char* end = start + source.fileText->Length();
    // The quotes make the match cover a whole value: looking for { 0x1C } does not stop inside a
    // longer text that merely contains it.
    const std::string quoted = std::string("\"") + text + "\"";
    // The first pass starts behind the last line found; the second starts at the top and catches a
    // value that stands earlier in the file.
    for (int32_t from : {source.searchFrom, 0}) {
        // Clamped to the text's length, so the size passed to memmem cannot become negative.
        const char* at = start + std::min<int64_t>(from, end - start);
        while ((at = static_cast<const char*>(memmem(at, size_t(end - at), quoted.data(), quoted.size())))) {
            const char* lineStart = nullptr;
            const int line = psLineOf(start, at, &lineStart);
            // Only the part of the line ahead of the match is checked, so the command's name has
            // to stand before its value on the same line.
            const std::string before(lineStart, at);
            if (before.find(command) != std::string::npos) {
                // A match at offset 100 whose quoted form is 8 bytes long moves the next search to
                // 108, so a later command with the same value gets its own line.
                source.searchFrom = int32_t(at - start) + int32_t(quoted.size());
                return line;
            }
            at += quoted.size();
        }
    }
    return 0;
}

void ReportRefused(gsiLAYOUT_SOURCE* source, dsSTRID layout, dsSTRID command, int32_t line, const dsSTRING& text,
                   const dsSTRING& why)
{
    const char* file = source && source->fileName ? source->fileName : "controls";
    const dsSTRING where = line > 0 ? dsStrFormat("%s(%d)", file, line) : dsSTRING(file);
    osErrorOutput("%s: layout %s, command %s: chord text \"%.64s\" refused: %s\n", where.CStr(),
                  layout.IsEmpty() ? "(unnamed)" : layout.GetStr(), command.GetStr(), text.CStr(), why.CStr());
}

}   // namespace

// Chords collect in a local vector and reach `out` only once the whole text has passed. "{ 1C 1D }
// { 9C }" gives two chords: keys 28 and 29 with count 2, then key 156 with count 1.
bool gsiKEY_CHORD::ParseText(const char* text, dsVECTOR<gsiKEY_CHORD>& out, dsSTRING* error)
{
    if (!text)
        return true;
    auto refuse = [error](const dsSTRING& why) {
        if (error)
            *error = why;
        return false;
    };
    dsVECTOR<gsiKEY_CHORD> chords;
    const char* at = text;
    while (*at) {
        if (*at == '}')
            return refuse(dsSTRING("a '}' closes no group"));
        if (*at != '{') {
            ++at;
            continue;
        }
        ++at;
        gsiKEY_CHORD chord;
        // One key per turn; the only way out without refusing the text is the closing brace.
        for (;;) {
            while (*at == ' ' || *at == '\t')
                ++at;
            if (*at == '}')
                break;
            if (!*at)
                return refuse(dsSTRING("a group has no closing '}'"));
            if (*at == '{')
                return refuse(dsSTRING("a '{' inside a group"));
            if (*at == '-')
                return refuse(dsStrFormat("negative key %.16s", at));
            // Kept at the start of the key, prefix included, so the messages below quote it as
            // written.
            const char* number = at;
            if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X'))
                at += 2;
            // At least one digit must follow, so a bare "0x" is refused here.
            if (HexDigit(*at) < 0)
                return refuse(dsStrFormat("'%.16s' is no hexadecimal key", number));
            // A long run of digits saturates rather than wrapping into range.
            int64_t value = 0;
            // For FFFFFF the value goes 15, 255, 4095 and then stays, already out of range. The
            // loop still steps over the remaining digits, so the message shows the whole number.
            for (; HexDigit(*at) >= 0; ++at)
                if (value < inpKEY_COUNT)
                    value = value * 16 + HexDigit(*at);
            // Catches a key that starts well but runs into something else, such as "1CG".
            if (*at && *at != ' ' && *at != '\t' && *at != '}')
                return refuse(dsStrFormat("'%.16s' is no hexadecimal key", number));
            if (value >= inpKEY_COUNT)
                return refuse(dsStrFormat("key %.*s is out of range (0 to 0x%X)", int(at - number), number,
                                          unsigned(inpKEY_COUNT - 1)));
            // Tested before the store, since a fourth key would be written past the end of `keys`.
            if (chord.count >= gsiCHORD_MAX_KEYS)
                return refuse(dsStrFormat("a chord holds at most %d keys", gsiCHORD_MAX_KEYS));
            chord.keys[chord.count++] = static_cast<int32_t>(value);
        }
        ++at;
        if (chord.count > 0)
            chords.Push(chord);
    }
    for (const gsiKEY_CHORD& chord : chords)
        out.Push(chord);
    return true;
}

// Keys 28 and 29 give " { 0x1C 0x1D }", which ParseText reads back to the same chord. The second
// loop condition keeps the read inside the array whatever `count` says.
void gsiKEY_CHORD::Format(dsSTRING& out) const
{
    out.Append(" {");
    for (int32_t i = 0; i < count && i < gsiCHORD_MAX_KEYS; ++i)
        out.Append(dsStrFormat(" 0x%X", static_cast<unsigned>(keys[i])));
    out.Append(" }");
}

// Lower-bound search over [low, high). With ids 10, 20, 30, a search for 20 ends at 1 and is
// found; one for 25 ends at 2, where it would be inserted. The ids are addresses, so the order is
// not alphabetical and may differ from run to run.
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
    // The bound comes first: in an empty table, or for an id above all others, `low` equals the
    // count.
    found = low < commands.Count() && commands[low].name == name;
    return low;
}

void gsiMergeLayoutCmds(gsiLAYOUT_CMDS& into, const gsiLAYOUT_CMDS& from)
{
    for (const gsiLAYOUT_CMD& command : from) {
        bool found = false;
        const int32_t at = gsiSearchLayoutCmd(into, command.name, found);
        // A command already present takes only the new chords; its `line` stays as it was.
        if (found)
            into[at].chords = command.chords;
        else
            into.Insert(at, command);
    }
}

void gsiLAYOUT::Parse(const psSECTION& section, gsiLAYOUT_SOURCE* source)
{
    name = section.GetName();
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID command = section.GetKeyName(i);
        const dsSTRING text = section.GetValueAt(i).AsString();
        if (command.IsEmpty() || text.IsEmpty())
            continue;
        gsiLAYOUT_CMD entry;
        entry.name = command;
        // Looked up before the text is parsed, so a refused text has its line for the report and
        // still moves the search position on.
        entry.line = source ? ValueLine(*source, command.GetStr(), text.CStr()) : 0;
        dsSTRING why;
        if (!gsiKEY_CHORD::ParseText(text.CStr(), entry.chords, &why)) {
            ReportRefused(source, name, command, entry.line, text, why);
            // Skips the table altogether, so a refused repeat leaves an earlier accepted entry of
            // the same command in place.
            continue;
        }
        bool found = false;
        const int32_t at = gsiSearchLayoutCmd(commands, command, found);
        if (found)
            commands[at] = entry;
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
    // Looked up in the section itself only, and assigned before the null check, so a name copied
    // from the parent never survives.
    nameDriver = section.IsNull() ? dsSTRID() : section.GetStrIdDef("nameDriver", dsSTRID(), PS_FIND_OWN_ONLY);
    if (section.IsNull())
        return;
    const psSECTION records = section.GetSectionDef("contexts", PS_FIND_OWN_ONLY);
    if (records.IsNull())
        return;
    // A refused chord text names the line of the class's file.
    gsiLAYOUT_SOURCE source;
    const auto* entry = dynamic_cast<const gsiDEVICE_CLASS_ENTRY*>(GetEntry());
    // Declared outside the block below because source.fileName points into this string for as long
    // as layouts are parsed.
    const dsSTRING fileName = entry ? entry->name + ".ps" : dsSTRING();
    if (entry) {
        source.fileName = fileName.CStr();
        source.fileText = entry->registry ? entry->registry->FindClassText(entry->name.CStr()) : nullptr;
    }
    for (int i = 0; i < records.Count(); ++i) {
        const psSECTION record = psSECTION::FromData(records.GetValueAt(i));
        if (record.IsNull())
            continue;
        gsiCONTEXT_DESC desc;
        desc.name = records.GetKeyName(i);
        desc.fileName = fileName.IsEmpty() ? dsSTRID() : dsSTRID(fileName);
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
            // Filled in place through the reference, which is not used after the next layout is
            // pushed.
            gsiLAYOUT& layout = desc.layouts.PushDefault();
            layout.Parse(layoutSection, entry ? &source : nullptr);
            // Set after Parse, which writes the section's own name; FindLayout therefore goes by
            // the key under "layouts".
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
