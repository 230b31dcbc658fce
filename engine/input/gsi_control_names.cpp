/*
 * Turns a UI placeholder and its parameter into displayable text by looking up which keys are
 * bound to a command. Both public text functions split the parameter, walk the primary user's
 * contexts in a fixed order and ask the focus device's bindings for a chord.
 * gsiResolveTextPlaceholder runs first: its "param" branch selects the current glyph table and
 * answers empty when icons should be shown, and gsiControlIconsText then reads that same table.
 * Intermediate narrow text passes through one static buffer, so a result of Narrow lasts only
 * until the next call.
 */
#include "engine/input/gsi_control_names.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"
#include "engine/input/gsi_context.h"
#include "engine/input/gsi_input_system.h"
#include "engine/input/gsi_user_input_mng.h"
#include "engine/input/inp_glyphs.h"
#include "engine/level/lev_strings.h"
#include "engine/user/gs_user_mng.h"

namespace {

constexpr const char* kMouseAxisNames[] = {"MS Left", "MS Right", "MS Forw", "MS Back"};
constexpr const char* kLookupContextKeys[] = {"input_ctx_game", "input_ctx_ui", "input_ctx_cinematic"};
// Closes one barred name and opens the next; with the outer bars added at the end, keys A and B
// give "|A| + |B|".
constexpr char kJoin[] = "| + |";
// The narrow-text buffer's bytes; widening its text cuts it at half.
constexpr int kNarrowSize = 16384;
// 16384 / 2 - 1 = 8191 characters.
constexpr int kWideMax = kNarrowSize / 2 - 1;
constexpr int kKeyNameMax = 64;

char gNarrow[kNarrowSize];

// Null counts as length 0, which lets callers pass an absent parameter straight through.
size_t WideLength(const char16_t* text)
{
    size_t length = 0;
    while (text && text[length])
        ++length;
    return length;
}

// The wide text as narrow text in the shared buffer: through the string
// table's conversion, or, without a table, characters above 127 as '?'.
const char* Narrow(const char16_t* text, size_t length)
{
    // The copy supplies the terminator that the conversion needs, since `text` may be only the
    // front part of a longer string. A null `text` is valid only with length 0.
    const std::u16string copy(text ? text : u"", length);
    if (locGetCurrentStringTable()) {
        // Emptied first, so a conversion that writes nothing does not leave the previous caller's
        // text to be returned.
        gNarrow[0] = 0;
        locWideToNarrow(copy.c_str(), gNarrow, kNarrowSize);
        gNarrow[kNarrowSize - 1] = 0;
        return gNarrow;
    }
    size_t at = 0;
    for (; at < copy.size() && at + 1 < sizeof gNarrow; ++at)
        gNarrow[at] = copy[at] < 128 ? static_cast<char>(copy[at]) : '?';
    gNarrow[at] = 0;
    return gNarrow;
}

// Byte by byte, cut at kWideMax characters.
dsWSTRING Widen(std::string_view text)
{
    std::u16string wide;
    // The cast to unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would be
    // sign-extended to 0xFFE9.
    for (size_t i = 0; i < text.size() && wide.size() < kWideMax; ++i)
        wide.push_back(static_cast<unsigned char>(text[i]));
    return dsWSTRING(wide.c_str(), static_cast<int>(wide.size()));
}

dsWSTRING Barred(const std::u16string& text) { return dsWSTRING((u"|" + text + u"|").c_str()); }

// The localised text of a key; null when the table has none or is absent.
const char16_t* Localised(const char* key)
{
    const char16_t* text = locFindWideText(key);
    return text && text[0] ? text : nullptr;
}

// The parameter split at its first '<': the command name (narrow) and the
// rest, '<' included (narrow).
struct COMMAND {
    std::string name;
    std::string rest;
};

// "jump<b>" gives name "jump" and rest "<b>"; a null parameter gives two empty strings. Each part
// is copied into its own std::string before Narrow runs again, because the second call overwrites
// the buffer of the first.
COMMAND SplitParameter(const char16_t* parameter)
{
    const size_t length = WideLength(parameter);
    size_t cut = 0;
    while (cut < length && parameter[cut] != u'<')
        ++cut;
    COMMAND command;
    command.name = Narrow(parameter, cut);
    if (cut < length)
        command.rest = Narrow(parameter + cut, length - cut);
    return command;
}

// chord.keys and names are read by the same index, but names may hold fewer entries than the chord
// has keys, so check its count before indexing.
struct FOUND_KEYS {
    gsiKEY_CHORD chord;
    dsVECTOR<dsWSTRING> names;
};

// The chord bound to the command in the context: on the pad with the
// xenon pad in focus, else on the keyboard and then the mouse.
bool LookUpKeys(const gsiCONTEXT& context, const char* command, FOUND_KEYS& found)
{
    const gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    // Without an input system the kind stays empty, which leads to the keyboard and mouse lookup.
    const dsSTRID focus = system ? system->GetFocusDeviceKind() : dsSTRID();
    inpDEVICE* device = nullptr;
    if (focus.EqualsText("gamepad_xenon"))
        return context.FindCmdKeys(dsSTRID("gamepad_xenon"), command, found.chord, found.names, device);
    // The mouse is asked only when the keyboard lookup fails, so a command bound on both shows its
    // keyboard keys.
    return context.FindCmdKeys(dsSTRID("keyboard"), command, found.chord, found.names, device) ||
           context.FindCmdKeys(dsSTRID("mouse"), command, found.chord, found.names, device);
}

// The primary user's three contexts in lookup order (entries may be
// empty).
void PrimaryContexts(gsiCONTEXT::REF (&out)[3])
{
    const sslUserMng* users = sslUserMng::Get();
    const int primary = users ? users->GetPrimaryUserIdx() : -1;
    for (int i = 0; i < 3; ++i)
        out[i] = sslUserInputMng::GetUserContext(primary, dsSTRID(kLookupContextKeys[i]));
}

// Lowers only `text`, and only A to Z, so `word` must already be lower case. Both strings must end
// together: "PARAM" matches "param", "params" does not.
bool EqualsLowered(const char16_t* text, const char* word)
{
    size_t i = 0;
    for (; text[i] && word[i]; ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<unsigned char>(word[i]))
            return false;
    }
    return !text[i] && !word[i];
}

dsWSTRING ExpandParam(const char16_t* parameter)
{
    const COMMAND command = SplitParameter(parameter);
    gsiCONTEXT::REF contexts[3];
    PrimaryContexts(contexts);
    FOUND_KEYS found;
    bool keysFound = false;
    bool known = false;
    const gsiINPUT_SYSTEM* system = gsiGetInputSystem();
    for (const gsiCONTEXT::REF& context : contexts) {
        if (!context.Get())
            continue;
        // Overwritten for each context visited, so after the loop it holds the answer of the
        // context that knew the command, or of the last non-empty one.
        keysFound = LookUpKeys(*context, command.name.c_str(), found);
        if (context->GetCmd(command.name.c_str())) {
            inpCONTROLLER_KINDS& kinds = inpCONTROLLER_KINDS::Get();
            // This choice outlives the call: the glyph lookup below and a later
            // gsiControlIconsText both read the current kind. It is made only when a context knows
            // the command.
            kinds.SetCurrent(kinds.Find(system ? system->GetFocusDeviceKind() : dsSTRID()));
            known = true;
            break;
        }
    }
    if (keysFound && found.chord.count > 0) {
        // Only the first key decides. The empty result is the signal to the caller to ask
        // gsiControlIconsText for the whole chord.
        if (inpFindGlyph(inpCONTROLLER_KINDS::Get().GetCurrent(), found.chord.keys[0]))
            return dsWSTRING();
        char16_t names[gsiKEY_NAMES_TEXT_MAX];
        gsiKeyNamesText(found.names.Data(), found.names.Count(), names);
        return Barred(names);
    }
    if (known)
        return dsWSTRING(u"|unmapped|");
    return Barred(parameter ? parameter : u"");
}

}   // namespace

bool gsiHasNoMouseAxisName(const char16_t* name)
{
    const size_t length = WideLength(name);
    for (const char* axis : kMouseAxisNames) {
        const size_t axisLength = std::char_traits<char>::length(axis);
        // The bound is written as a sum because the lengths are unsigned: for the name "W", 1 - 7
        // would wrap to a huge value, while 0 + 7 <= 1 simply ends the loop. The comparison is
        // case-sensitive, and a null or empty name returns true.
        for (size_t at = 0; at + axisLength <= length; ++at) {
            size_t i = 0;
            while (i < axisLength && name[at + i] == static_cast<unsigned char>(axis[i]))
                ++i;
            if (i == axisLength)
                return false;
        }
    }
    return true;
}

bool gsiKeyNamesText(const dsWSTRING* names, int count, char16_t* output)
{
    if (!output)
        return false;
    // Cleared before any name is checked, so the early return for a mouse axis leaves empty text
    // even if the first name was fine.
    output[0] = 0;
    if (count > 2)
        count = 2;
    std::u16string joined;
    for (int i = 0; i < count && names; ++i) {
        const char16_t* name = names[i].CStr();
        if (!gsiHasNoMouseAxisName(name))
            return false;
        std::u16string text(name, std::min<size_t>(WideLength(name), kKeyNameMax));
        bool ascii = true;
        std::string narrow;
        for (const char16_t c : text) {
            ascii = ascii && c <= 127;
            narrow.push_back(static_cast<char>(c));
        }
        // Only a purely ASCII name can form a table key, since the narrowing cast above would
        // mangle other characters. "W" looks up "CTRL_W"; without an entry the name itself stays.
        if (ascii) {
            // 5 characters of prefix, up to 64 of name and the terminator need 70 of these 72
            // bytes, so the key is never truncated.
            char key[8 + kKeyNameMax];
            std::snprintf(key, sizeof key, "CTRL_%s", narrow.c_str());
            if (const char16_t* localised = Localised(key))
                text.assign(localised, std::min<size_t>(WideLength(localised), kKeyNameMax));
        }
        if (i > 0)
            joined += u"| + |";
        joined += text;
    }
    // Two full names could reach 64 + 5 + 64 = 133 characters; 63 are kept, leaving room for the
    // terminator.
    const size_t kept = std::min<size_t>(joined.size(), gsiKEY_NAMES_TEXT_MAX - 1);
    joined.copy(output, kept);
    output[kept] = 0;
    return true;
}

dsWSTRING gsiResolveTextPlaceholder(const char16_t* placeholder, const char16_t* parameter)
{
    if (!placeholder || !placeholder[0])
        return dsWSTRING();
    if (EqualsLowered(placeholder, "param"))
        return ExpandParam(parameter);
    const dsWSTRING unchanged(parameter ? parameter : u"");
    if (EqualsLowered(placeholder, "string")) {
        const COMMAND command = SplitParameter(parameter);
        // A parameter that is empty or starts with '<' has no name to look up.
        if (command.name.empty())
            return unchanged;
        const char16_t* text = Localised(command.name.c_str());
        return text ? dsWSTRING(text) : unchanged;
    }
    const char16_t* text = Localised(Narrow(placeholder, WideLength(placeholder)));
    return text ? dsWSTRING(text) : unchanged;
}

dsWSTRING gsiControlIconsText(const char16_t* parameter)
{
    const COMMAND command = SplitParameter(parameter);
    gsiCONTEXT::REF contexts[3];
    PrimaryContexts(contexts);
    std::string text;
    for (const gsiCONTEXT::REF& context : contexts) {
        // Bindings are looked up only in a context that knows the command. The first such context
        // ends the search even when it has no keys, and the parameter is then shown instead.
        if (!context.Get() || !context->GetCmd(command.name.c_str()))
            continue;
        FOUND_KEYS found;
        if (!LookUpKeys(*context, command.name.c_str(), found))
            break;
        for (int32_t i = 0; i < found.chord.count; ++i) {
            if (i > 0)
                text += kJoin;
            // Each key is decided separately, so one chord can mix icon names and key names. A key
            // with neither adds nothing after its joiner.
            if (const char* icon = inpFindGlyph(inpCONTROLLER_KINDS::Get().GetCurrent(), found.chord.keys[i]))
                text += icon;
            else if (i < found.names.Count())
                text += Narrow(found.names[i].CStr(), static_cast<size_t>(found.names[i].Length()));
        }
        break;
    }
    if (text.empty())
        text = command.name + command.rest;
    return Widen("|" + text + "|");
}
