/*
 * Turns the key values of input devices into the states of named commands for one input context.
 * Building collects, per device, the layout commands that apply to the context, makes one record
 * per command name, and links each device's chords to those records, grouped by chord size and
 * indexed by key. A frame then runs BeginFrame, EvaluatePass for the chord sizes, and EndFrame,
 * which compares this frame's state with the last. Records are shared by the devices and stay at
 * one address until the context is reset or destroyed, so chord lists and callers may point at
 * them.
 */
#include "engine/input/gsi_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "engine/appstate/gs_frame_state.h"
#include "engine/input/gsi_device_classes.h"
#include "engine/input/inp_device.h"
#include "engine/input/inp_input.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

// A key value that counts as pressed for the product.
constexpr float kKeyOn = 0.000001f;

// The static keeps the name from being turned into an id again at every call.
dsSTRID DefaultLayoutName()
{
    static const dsSTRID name("default");
    return name;
}

}   // namespace

void gsiCOMMAND::Consume()
{
    // The held state is read before the mask is applied. A command that was on becomes suppressed:
    // EvaluateChord then withholds gsiCMD_ON while the keys stay down, until it sees their
    // release.
    const uint32_t held = state & gsiCMD_ON;
    state = (state & gsiCMD_KEPT_ON_CONSUME) | (held ? gsiCMD_SUPPRESSED : 0u);
    value = 0.0f;
    time = 0.0f;
}

gsiCONTEXT::~gsiCONTEXT() { FreeRecords(); }

void gsiCONTEXT::FreeRecords()
{
    // The blocks own the records and m_commands only points into them, so both are emptied
    // together. The chord lists in m_devices point there too, which is why Reset clears the
    // devices as well.
    for (gsiCOMMAND* block : m_recordBlocks)
        delete[] block;
    m_recordBlocks.Clear();
    m_commands.Clear();
}

// Visits every record in the order made: the blocks lie side by side in
// memory, where the sorted table's pointers jump about.
template <class VISIT>
void gsiCONTEXT::ForEachRecord(VISIT visit)
{
    const int32_t count = m_commands.Count();
    for (int32_t b = 0; b < m_recordBlocks.Count(); ++b) {
        gsiCOMMAND* block = m_recordBlocks[b];
        // Only the last block can be partly filled. If RECORD_BLOCK were 64, 70 records would give
        // 64 for the first block and 6 for the second.
        const int32_t inBlock = std::min(RECORD_BLOCK, count - b * RECORD_BLOCK);
        for (int32_t i = 0; i < inBlock; ++i)
            visit(block[i]);
    }
}

// --- building ------------------------------------------------------------------

void gsiCONTEXT::Reset(dsSTRID name)
{
    FreeRecords();
    m_name = name;
    m_priority = 0;
    m_devices.Clear();
    m_focusDeviceKind = dsSTRID();
    m_active = false;
    m_vibration = gsiCONTEXT_VIBRATION();
}

// Gives each device class its default layout for this context. A class is passed over when it has
// no binding or description, no device of its driver's kind, or no such context or layout. With
// null classes or input the loop does not run and the context ends up empty.
void gsiCONTEXT::BuildFromDeviceClasses(dsSTRID name, gsiDEVICE_CLASSES* classes, const inpINPUT* input)
{
    Reset(name);
    for (int i = 0; classes && input && i < classes->GetEntryCount(); ++i) {
        const BRAND_ENTRY* entry = classes->GetEntry(i);
        gsiBINDING_REF binding = classes->CreateDeviceBinding(entry ? entry->name.CStr() : nullptr);
        if (!binding || !binding->description)
            continue;
        inpDEVICE* device = input->GetDevice(input->FindDeviceByKind(binding->description->nameDriver));
        if (!device || binding->description->nameDriver.IsEmpty())
            continue;
        binding->device = device;
        const gsiCONTEXT_DESC* record = binding->description->FindContext(name);
        const gsiLAYOUT* layout = record ? record->FindLayout(DefaultLayoutName()) : nullptr;
        if (!layout)
            continue;
        gsiCONTEXT_DEVICE& added = m_devices.PushDefault();
        added.binding = binding;
        added.layoutName = DefaultLayoutName();
        added.commands = layout->commands;
    }
    BuildCommandTable();
}

void gsiCONTEXT::BuildFromSection(dsSTRID name, const psSECTION& section, const dsVECTOR<gsiBINDING_REF>& bindings)
{
    Reset(name);
    ApplySection(section, bindings);
    BuildCommandTable();
    // Only the context named "game" drives vibration. This must follow ApplySection, which fills
    // m_devices and adds only entries with a non-null binding.
    if (name.EqualsText("game"))
        for (const gsiCONTEXT_DEVICE& entry : m_devices)
            m_vibration.AddDevice(entry.binding->device);
}

void gsiCONTEXT::SetLayouts(const psSECTION& section)
{
    // The bindings are gathered first because clearing m_devices drops the entries that hold them,
    // and ApplySection looks them up in this list while it refills m_devices.
    dsVECTOR<gsiBINDING_REF> bindings;
    for (const gsiCONTEXT_DEVICE& entry : m_devices)
        bindings.Push(entry.binding);
    m_devices.Clear();
    ApplySection(section, bindings);
    // Relinking without BuildCommandTable keeps the existing records, their states and pointers to
    // them. It makes no new records, so chords of a command that had none at build time are left
    // out.
    LinkRecords();
}

// Walks device class, then "contexts", then the entry with this context's name, and adds one
// device entry for each match. The first binding of a class name is used; classes without a
// binding and contexts the device does not describe are skipped.
void gsiCONTEXT::ApplySection(const psSECTION& section, const dsVECTOR<gsiBINDING_REF>& bindings)
{
    for (int s = 0; !section.IsNull() && s < section.Count(); ++s) {
        const psSECTION deviceSection = psSECTION::FromData(section.GetValueAt(s));
        const dsSTRID className = section.GetKeyName(s);
        if (deviceSection.IsNull())
            continue;
        const gsiBINDING_REF* binding = nullptr;
        for (const gsiBINDING_REF& candidate : bindings)
            if (candidate && className.EqualsString(candidate->className)) {
                binding = &candidate;
                break;
            }
        if (!binding)
            continue;
        const psSECTION contexts = deviceSection.GetSectionDef("contexts", PS_FIND_OWN_ONLY);
        for (int t = 0; !contexts.IsNull() && t < contexts.Count(); ++t) {
            if (contexts.GetKeyName(t) != m_name)
                continue;
            const psSECTION contextSection = psSECTION::FromData(contexts.GetValueAt(t));
            const gsiDEVICE_DESC* desc = (*binding)->description.Get();
            const gsiCONTEXT_DESC* record = desc ? desc->FindContext(m_name) : nullptr;
            if (!record)
                continue;
            // -1 means that the device states no priority. Otherwise the last matching device
            // decides: 5, then -1, then 7 leaves 7.
            if (record->priority != -1)
                m_priority = record->priority;
            gsiLAYOUT_CMDS merged;
            const dsDATA layoutValue =
                contextSection.IsNull() ? dsDATA() : contextSection.GetValue("layout", PS_FIND_OWN_ONLY);
            const psSECTION custom = psSECTION::FromData(layoutValue);
            // A layout given as a section is a custom one, merged after the default layout's
            // commands. Otherwise the value is one layout name or an array of names, merged in the
            // order listed; empty and unknown names add nothing.
            if (!custom.IsNull()) {
                gsiLAYOUT parsed;
                parsed.Parse(custom);
                if (const gsiLAYOUT* base = record->FindLayout(DefaultLayoutName()))
                    gsiMergeLayoutCmds(merged, base->commands);
                gsiMergeLayoutCmds(merged, parsed.commands);
            } else if (!layoutValue.IsEmpty()) {
                const psARRAY names = contextSection.GetArray("layout", PS_FIND_OWN_ONLY);
                const int count = names.IsNull() ? 1 : names.Count();
                for (int n = 0; n < count; ++n) {
                    const dsSTRING text = names.IsNull() ? layoutValue.AsString() : names.GetString(n, dsSTRING());
                    const dsSTRID layoutName(text, true);
                    if (layoutName.IsEmpty())
                        continue;
                    if (const gsiLAYOUT* layout = record->FindLayout(layoutName))
                        gsiMergeLayoutCmds(merged, layout->commands);
                }
            }
            // The entry is added even when no layout matched and merged is empty, so the device
            // still counts for HasDeviceKind.
            gsiCONTEXT_DEVICE& added = m_devices.PushDefault();
            added.binding = *binding;
            added.commands = std::move(merged);
        }
    }
}

void gsiCONTEXT::BuildCommandTable()
{
    for (const gsiCONTEXT_DEVICE& entry : m_devices) {
        const gsiDEVICE_DESC* desc = entry.binding ? entry.binding->description.Get() : nullptr;
        const gsiCONTEXT_DESC* record = desc ? desc->FindContext(m_name) : nullptr;
        for (const gsiLAYOUT_CMD& layoutCmd : entry.commands) {
            // The first device that lists a command makes its record and decides
            // gsiCMD_NO_RELEASE; later devices share that record. An empty name gets past this
            // test, but AddCmd returns null for it.
            if (GetCmd(layoutCmd.name))
                continue;
            gsiCOMMAND* command = AddCmd(layoutCmd.name);
            if (command && record && record->IsNoRelease(layoutCmd.name))
                command->state |= gsiCMD_NO_RELEASE;
        }
    }
    LinkRecords();
}

// Rebuilds what EvaluatePass reads from each entry's commands, so it has to run again whenever
// those commands or the records are replaced. It changes no record.
void gsiCONTEXT::LinkRecords()
{
    for (gsiCONTEXT_DEVICE& entry : m_devices) {
        for (dsVECTOR<gsiENTRY_CHORD>& list : entry.chordsBySize)
            list.Clear();
        for (const gsiLAYOUT_CMD& layoutCmd : entry.commands) {
            gsiCOMMAND* command = GetCmd(layoutCmd.name);
            if (!command)
                continue;
            for (const gsiKEY_CHORD& chord : layoutCmd.chords)
                if (chord.count >= 1 && chord.count <= gsiCHORD_MAX_KEYS)
                    entry.chordsBySize[chord.count - 1].Push(gsiENTRY_CHORD{command, chord});
        }
        for (int32_t size = 0; size < gsiCHORD_MAX_KEYS; ++size) {
            dsVECTOR<gsiCHORD_KEY>& keys = entry.keysBySize[size];
            uint64_t* bits = entry.keyBitsBySize[size];
            keys.Clear();
            std::fill(bits, bits + gsiKEY_BIT_WORDS, uint64_t(0));
            const dsVECTOR<gsiENTRY_CHORD>& chords = entry.chordsBySize[size];
            for (int32_t c = 0; c < chords.Count(); ++c)
                for (int32_t k = 0; k < chords[c].chord.count; ++k) {
                    const int32_t key = chords[c].chord.keys[k];
                    if (key < 0 || key >= inpKEY_COUNT)
                        continue;
                    // Each key of a chord gets its own pair, so any one live key leads to the
                    // chord. The bit set answers whether a key is used at all: key 70 is bit 6 of
                    // word 1.
                    keys.Push(gsiCHORD_KEY{uint16_t(key), c});
                    bits[key >> 6] |= uint64_t(1) << (key & 63);
                }
            // Sorted by key for the binary search in EvaluatePass; the pairs of one key then lie
            // side by side.
            std::sort(keys.begin(), keys.end(), [](const gsiCHORD_KEY& a, const gsiCHORD_KEY& b) {
                return a.key != b.key ? a.key < b.key : a.chord < b.chord;
            });
        }
    }
}

// Binary search for the first record whose id key is not below the wanted one. The result is also
// the insertion place: among keys 10, 20 and 30, looking for 25 returns 2 with found false. The
// order is that of gsiIdKey, which AddCmd must use too.
int32_t gsiCONTEXT::Search(dsSTRID name, bool& found) const
{
    const uintptr_t key = gsiIdKey(name);
    int32_t low = 0;
    int32_t high = m_commands.Count();
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (gsiIdKey(m_commands[middle]->name) < key)
            low = middle + 1;
        else
            high = middle;
    }
    found = low < m_commands.Count() && m_commands[low]->name == name;
    return low;
}

gsiCOMMAND* gsiCONTEXT::AddCmd(dsSTRID name)
{
    if (name.IsEmpty())
        return nullptr;
    bool found = false;
    const int32_t at = Search(name, found);
    if (found)
        return m_commands[at];
    // A new record takes the next place of the last block; records never
    // move.
    const int32_t made = m_commands.Count();
    // A multiple of RECORD_BLOCK, zero included, means that every block so far is full.
    if (made % RECORD_BLOCK == 0)
        m_recordBlocks.Push(new gsiCOMMAND[RECORD_BLOCK]);
    gsiCOMMAND* command = &m_recordBlocks[made / RECORD_BLOCK][made % RECORD_BLOCK];
    *command = gsiCOMMAND();
    command->name = name;
    // Inserting at the place Search returned keeps the table sorted. Only pointers shift; the
    // record stays where it was made.
    m_commands.Insert(at, command);
    return command;
}

// --- queries -------------------------------------------------------------------

gsiCOMMAND* gsiCONTEXT::GetCmd(dsSTRID name) const
{
    if (name.IsEmpty())
        return nullptr;
    bool found = false;
    const int32_t at = Search(name, found);
    return found ? m_commands[at] : nullptr;
}

gsiCOMMAND* gsiCONTEXT::GetCmd(const char* name) const
{
    if (!name || !*name)
        return nullptr;
    return GetCmd(dsSTRID(name, true));
}

float gsiCONTEXT::GetCmdValue(dsSTRID name) const
{
    const gsiCOMMAND* command = GetCmd(name);
    return command ? command->value : 0.0f;
}

bool gsiCONTEXT::HasDeviceKind(dsSTRID kind) const
{
    for (const gsiCONTEXT_DEVICE& entry : m_devices)
        if (entry.binding && entry.binding->device && entry.binding->device->GetKindId() == kind)
            return true;
    return false;
}

// Looks only at the first device of the kind, the first layout command of that name and its first
// chord. The output arguments are written only on success, with one name per key of the chord.
bool gsiCONTEXT::FindCmdKeys(dsSTRID kind, const char* command, gsiKEY_CHORD& chord, dsVECTOR<dsWSTRING>& names,
                             inpDEVICE*& device) const
{
    const gsiCONTEXT_DEVICE* found = nullptr;
    for (const gsiCONTEXT_DEVICE& entry : m_devices)
        if (entry.binding && entry.binding->device && entry.binding->device->GetKindId() == kind) {
            found = &entry;
            break;
        }
    if (!found || !command)
        return false;
    for (const gsiLAYOUT_CMD& layoutCmd : found->commands) {
        if (!layoutCmd.name.EqualsText(command))
            continue;
        if (layoutCmd.chords.IsEmpty())
            return false;
        chord = layoutCmd.chords[0];
        inpDEVICE* bound = found->binding->device;
        names.Clear();
        for (int32_t i = 0; i < chord.count; ++i) {
            char16_t text[inpKEY_NAME_MAX];
            text[0] = 0;
            // The text is emptied again on failure, so a key without a name yields an empty string
            // and names stays parallel to the chord's keys.
            if (!bound->GetKeyName(chord.keys[i], text))
                text[0] = 0;
            names.Push(dsWSTRING(text));
        }
        device = bound;
        return true;
    }
    return false;
}

dsVECTOR<dsSTRID> gsiCONTEXT::GetDeviceLayouts(int32_t index, dsSTRID contextName) const
{
    dsVECTOR<dsSTRID> names;
    if (index < 0 || index >= m_devices.Count() || !m_devices[index].binding)
        return names;
    const gsiDEVICE_DESC* desc = m_devices[index].binding->description.Get();
    const gsiCONTEXT_DESC* record = desc ? desc->FindContext(contextName) : nullptr;
    if (!record)
        return names;
    for (const gsiLAYOUT& layout : record->layouts)
        names.Push(layout.name);
    return names;
}

// --- changes -------------------------------------------------------------------

void gsiCONTEXT::ClearInput()
{
    ForEachRecord([](gsiCOMMAND& command) {
        command.state &= gsiCMD_KEPT_ON_CLEAR;
        command.value = 0.0f;
    });
}

void gsiCONTEXT::Activate(bool active)
{
    // BeginFrame leaves the records of an inactive context alone, so a state not cleared here
    // would stay visible while the context is off.
    if (!active)
        ClearInput();
    m_active = active;
}

void gsiCONTEXT::DisableCmd(dsSTRID name, bool disable)
{
    gsiCOMMAND* command = GetCmd(name);
    if (!command)
        return;
    // The flag acts from the next EvaluatePass on; the command's current state bits and value are
    // not touched here.
    if (disable)
        command->state |= gsiCMD_DISABLED;
    else
        command->state &= ~gsiCMD_DISABLED;
}

// --- the frame -------------------------------------------------------------------

void gsiCONTEXT::BeginFrame(bool uiShown)
{
    // Updated before the early return, so vibration keeps running while the context is inactive or
    // the UI is shown.
    m_vibration.Update(gsFRAME_STATE::GetFrameTime());
    if (!m_active || uiShown)
        return;
    // Most records do not change: they are only read, so that their cache
    // lines stay clean.
    ForEachRecord([](gsiCOMMAND& command) {
        const uint32_t wasOn = (command.state & gsiCMD_ON) ? uint32_t(gsiCMD_WAS_ON) : 0u;
        // Last frame's gsiCMD_ON becomes gsiCMD_WAS_ON, replacing the old bit, so that EndFrame
        // can tell a command that has gone off.
        const uint32_t state = (command.state & (gsiCMD_KEPT_ON_CLEAR & ~uint32_t(gsiCMD_WAS_ON))) | wasOn;
        if (state != command.state)
            command.state = state;
        if (command.value != 0.0f)
            command.value = 0.0f;
    });
}

// Tests the chords of one size on every device. Starting from the live keys instead of all chords
// keeps the cost low when few keys are active.
void gsiCONTEXT::EvaluatePass(int32_t size, float levelTime)
{
    if (size < 1 || size > gsiCHORD_MAX_KEYS)
        return;
    for (gsiCONTEXT_DEVICE& entry : m_devices) {
        inpDEVICE* device = entry.binding ? entry.binding->device : nullptr;
        if (!device)
            continue;
        m_blockKeys.Clear();
        // The chords with a live key, each once, in list order.
        const dsVECTOR<gsiCHORD_KEY>& keys = entry.keysBySize[size - 1];
        const uint64_t* bits = entry.keyBitsBySize[size - 1];
        m_candidates.Clear();
        for (const uint16_t live : device->GetLiveKeys()) {
            if (!((bits[live >> 6] >> (live & 63)) & 1u))
                continue;
            const gsiCHORD_KEY* at = std::lower_bound(keys.begin(), keys.end(), live,
                                                      [](const gsiCHORD_KEY& k, uint16_t key) { return k.key < key; });
            for (; at != keys.end() && at->key == live; ++at)
                m_candidates.Push(at->chord);
        }
        if (m_candidates.IsEmpty())
            continue;
        // Sorting restores list order and brings repeats together. A chord with two live keys was
        // pushed twice: 3, 1, 3 becomes 1, 3, 3, and the second 3 is skipped below.
        std::sort(m_candidates.begin(), m_candidates.end());
        const dsVECTOR<gsiENTRY_CHORD>& chords = entry.chordsBySize[size - 1];
        // The chords of one command are next to each other: once one fired,
        // the rest of its chords are passed over.
        const gsiCOMMAND* fired = nullptr;
        int32_t previous = -1;
        for (const int32_t index : m_candidates) {
            if (index == previous)
                continue;
            previous = index;
            const gsiENTRY_CHORD& item = chords[index];
            gsiCOMMAND& command = *item.command;
            // gsiCMD_ON covers a command turned on by another device or an earlier pass. The fired
            // test is still needed, because a release or a suppressed press also counts as fired
            // without setting that bit.
            if (&command == fired || (command.state & (gsiCMD_DISABLED | gsiCMD_ON)))
                continue;
            if (!EvaluateChord(item.chord, *device, command, levelTime))
                continue;
            fired = &command;
            if (!(command.state & gsiCMD_NO_RELEASE))
                for (int32_t k = 0; k < item.chord.count; ++k)
                    m_blockKeys.Push(item.chord.keys[k]);
        }
        // Keys are blocked only after all candidates of the device were tested, so one chord's
        // blocking cannot affect another of the same size in this pass. Commands with
        // gsiCMD_NO_RELEASE add no keys.
        for (const int32_t key : m_blockKeys)
            device->BlockKey(key);
    }
}

// True when the chord is held or was released this frame, even if the command is suppressed. The
// value is the product of the keys: with a threshold of 0.5, keys at 0.6 and 0.6 give 0.36 and do
// not fire, while 1.0 and 0.8 do.
bool gsiCONTEXT::EvaluateChord(const gsiKEY_CHORD& chord, const inpDEVICE& device, gsiCOMMAND& command, float levelTime)
{
    command.value = 1.0f;
    bool allPreviousOn = true;
    bool released = false;
    const int32_t count = chord.count < gsiCHORD_MAX_KEYS ? chord.count : gsiCHORD_MAX_KEYS;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t key = chord.keys[i];
        const float current = device.GetValue(key);
        const float previous = device.GetPrevValue(key);
        if (std::fabs(previous) < command.threshold) {
            allPreviousOn = false;
            // Neither a release edge nor a product to fire: the rest of the
            // keys change nothing (most chords end here, on an idle key).
            if (current < kKeyOn) {
                command.value = 0.0f;
                return false;
            }
        } else if (std::fabs(current) < command.threshold) {
            released = true;
        }
        // A negative reading counts as zero here, although the threshold tests use magnitudes.
        // Once zero, the product stays zero.
        if (current < kKeyOn)
            command.value = 0.0f;
        else
            command.value *= current;
    }
    // A release needs all keys at the threshold last frame and at least one below it now. The time
    // then changes from the moment of the press to the duration: pressed at 12.0 and released at
    // 12.5 gives 0.5. Clearing gsiCMD_SUPPRESSED lets the next press through.
    if (allPreviousOn && released) {
        command.state |= gsiCMD_JUST_OFF;
        command.state &= ~gsiCMD_SUPPRESSED;
        command.time = levelTime - command.time;
        return true;
    }
    if (std::fabs(command.value) < command.threshold)
        return false;
    m_focusDeviceKind = device.GetKindId();
    if (!(command.state & gsiCMD_SUPPRESSED)) {
        command.state |= gsiCMD_ON;
        for (int32_t i = 0; i < count; ++i)
            if (device.GetKeyKind(chord.keys[i]) == gsiKEY_KIND_MOUSE_MOTION)
                command.state |= gsiCMD_ON_BY_MOUSE_MOTION;
        // If every key was already down last frame the chord is merely held: no gsiCMD_JUST_ON,
        // and the time of the press is kept for the release.
        if (!allPreviousOn) {
            command.state |= gsiCMD_JUST_ON;
            command.time = levelTime;
        }
    }
    return true;
}

void gsiCONTEXT::EndFrame()
{
    ForEachRecord([](gsiCOMMAND& command) {
        // Runs after the passes. It catches commands that went off without EvaluateChord seeing
        // the release, for example when one was disabled while held; their time is not turned into
        // a duration.
        if ((command.state & (gsiCMD_WAS_ON | gsiCMD_ON)) == gsiCMD_WAS_ON)
            command.state |= gsiCMD_JUST_OFF;
    });
}
