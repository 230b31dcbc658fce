/*
 * Fills a record of flags, floats, string ids and enumeration bytes for a sequence, from its
 * property section or from the binary file form. Names become list positions through the registry
 * and records store values by position, so the add functions only append. animSeqPropsParse feeds
 * each key to the registry's handlers, which write to the record or straight into the sequence it
 * points to. ResolveDerived has to run before Finish or animSeqLength, which use the indices it
 * stores.
 */
#include "engine/anim/anm_seq_props.h"

#include <cstring>

#include "engine/fio/fio_chunk_list.h"
#include "engine/fio/fio_file.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

// A sequence of at most this many frames and shorter than kFakeLength is a
// placeholder.
constexpr float kFakeFrames = 2.0f;
constexpr float kFakeLength = 0.1f;

// Without a registry the callers pass -1 for registered, and only the fixed cap applies. A failed
// name lookup also gives index -1, which is refused here, so handlers pass lookups on unchecked
// and unknown keys drop out. With 5 names registered, 4 is admitted and 5 is not.
bool Admits(int32_t i, int32_t registered)
{
    return i >= 0 && i < animSEQ_PROPS_MAX_INDEX && (registered < 0 || i < registered);
}

void SetBit(uint32_t& word, uint32_t mask, bool on)
{
    if (on)
        word |= mask;
    else
        word &= ~mask;
}

bool Same(const dsSTRING& a, const char* b) { return std::strcmp(a.CStr(), b) == 0; }

}   // namespace

int32_t animSET_LAYER_NAMES::Find(const char* name) const { return animPropNameFind(names, name); }

// --- record ------------------------------------------------------------------------------

bool animSEQ_PROPS::SetFloat(int32_t i, float value)
{
    return Admits(i, registry ? registry->floatNames.Count() : -1) && values.SetFloat(i, value);
}

bool animSEQ_PROPS::SetEnum(int32_t i, uint8_t value)
{
    return Admits(i, registry ? registry->enums.Count() : -1) && values.SetByte(i, value);
}

bool animSEQ_PROPS::SetString(int32_t i, dsSTRID value)
{
    return Admits(i, registry ? registry->stringNames.Count() : -1) && values.SetStrId(i, value);
}

bool animSEQ_PROPS::SetBool(int32_t i, bool value)
{
    return Admits(i, registry ? registry->boolNames.Count() : -1) && values.SetBool(i, value);
}

namespace {

// A count from the file: not negative, within the cap, and each entry
// taking at least `entryBytes` of what is left.
bool SeqPropsReadCount(fioFILE& file, int32_t& count, int32_t entryBytes)
{
    // The count is looked at only after all 4 bytes arrived, and the 64-bit product can't
    // overflow. For 10 entries of 4 bytes, 40 bytes left pass and 39 fail, before any room is
    // reserved.
    if (file.Read(&count, 4, 4) != 4 || count < 0 || count > animSEQ_PROPS_MAX_INDEX ||
        int64_t(count) * entryBytes > file.GetBytesLeft())
        return fioFailList(file);
    return true;
}

}   // namespace

bool animSEQ_PROPS::Read(fioFILE& file)
{
    if (!file.ReadString(name) || file.Read(cached, 3, 1) != 3)
        return fioFailList(file);
    values.Clear();
    // Each list's room is made once its count is read (the counts come one
    // by one, each before its list).
    animFLAG_LIST_COUNTS room;
    if (!SeqPropsReadCount(file, room.boolWords, 4))
        return false;
    const int32_t bits = room.boolWords;
    // Reserve wants 32-bit words, so the bit count is rounded up: 40 bits give 71 / 32 = 2 words.
    room.boolWords = (bits + 31) / 32;
    values.Reserve(room);
    // Setting the last bit to false grows the list to its full length at once. The loop then
    // stores only set bits, and trailing false ones still count.
    if (bits > 0)
        values.SetBool(bits - 1, false);
    for (int32_t i = 0; i < bits; ++i) {
        uint32_t word = 0;
        if (file.Read(&word, 4, 4) != 4)
            return fioFailList(file);
        // Write leaves each bit at its place within the word, so bit 5 is stored as 32; the test
        // is for nonzero, not for 1.
        if (word != 0)
            values.SetBool(i, true);
    }
    if (!SeqPropsReadCount(file, room.floats, 4))
        return false;
    values.Reserve(room);
    for (int32_t i = 0; i < room.floats; ++i) {
        float value = 0.0f;
        if (file.Read(&value, 4, 4) != 4)
            return fioFailList(file);
        values.SetFloat(i, value);
    }
    // A string takes at least its 4-byte length.
    if (!SeqPropsReadCount(file, room.strIds, 4))
        return false;
    values.Reserve(room);
    for (int32_t i = 0; i < room.strIds; ++i) {
        dsSTRING text;
        if (!file.ReadString(text))
            return fioFailList(file);
        values.SetStrId(i, dsSTRID(text));
    }
    if (!SeqPropsReadCount(file, room.bytes, 1))
        return false;
    values.Reserve(room);
    for (int32_t i = 0; i < room.bytes; ++i) {
        uint8_t value = 255;
        if (file.Read(&value, 1, 1) != 1)
            return fioFailList(file);
        values.SetByte(i, value);
    }
    return true;
}

void animSEQ_PROPS::Write(fioFILE& file) const
{
    fioWriteString(&file, name);
    file.WriteSwapped(cached, 3, 1);
    // Whole words are written: a flag list of 2 words puts 64 entries on file, however few of them
    // were set.
    const int32_t bits = values.BoolWordCount() * 32;
    file.WriteSwapped(&bits, 4, 4);
    for (int32_t i = 0; i < bits; ++i) {
        const uint32_t word = values.BoolWords()[i / 32] & (1u << (i % 32));
        file.WriteSwapped(&word, 4, 4);
    }
    int32_t count = values.FloatCount();
    file.WriteSwapped(&count, 4, 4);
    if (count > 0)
        file.WriteSwapped(values.Floats(), count * 4, 4);
    count = values.StrIdCount();
    file.WriteSwapped(&count, 4, 4);
    for (int32_t i = 0; i < count; ++i) {
        const char* text = values.StrIds()[i].GetStr();
        fioWriteString(&file, text, int32_t(std::strlen(text)));
    }
    count = values.ByteCount();
    file.WriteSwapped(&count, 4, 4);
    if (count > 0)
        file.WriteSwapped(values.Bytes(), count, 1);
}

// --- names -------------------------------------------------------------------------------

int32_t animPropNameFind(const dsVECTOR<dsSTRING>& list, const char* name)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (Same(list[i], name))
            return i;
    return -1;
}

int32_t animPropNameAdd(dsVECTOR<dsSTRING>& list, const char* name)
{
    // Looking first makes registration repeatable: a second call for a name returns the first
    // one's index. Appending leaves earlier positions alone, which existing records depend on.
    const int32_t found = animPropNameFind(list, name);
    if (found >= 0)
        return found;
    list.Push(dsSTRING(name));
    return list.Count() - 1;
}

namespace {

int32_t FindEnum(const dsVECTOR<animSEQ_PROP_ENUM>& list, const char* name)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        if (Same(list[i].name, name))
            return i;
    return -1;
}

}   // namespace

int32_t animPropEnumAdd(dsVECTOR<animSEQ_PROP_ENUM>& list, const char* name)
{
    const int32_t found = FindEnum(list, name);
    if (found >= 0)
        return found;
    list.PushDefault().name = dsSTRING(name);
    return list.Count() - 1;
}

int32_t animPropEnumValueAdd(dsVECTOR<animSEQ_PROP_ENUM>& list, const char* enumName, const char* value)
{
    const int32_t e = FindEnum(list, enumName);
    return e < 0 ? -1 : animPropNameAdd(list[e].values, value);
}

// --- handlers ----------------------------------------------------------------------------

void animSEQ_PROP_NAMES::ResolveDerived()
{
    layerId = animPropNameAdd(stringNames, "LAYER_ID");
    isFake = animPropNameAdd(boolNames, "IS_FAKE");
    isFakeSet = animPropNameAdd(boolNames, "IS_FAKE_SET");
    timeLen = animPropNameAdd(floatNames, "TIME_LEN");
}

void animSEQ_PROP_NAMES::Finish(animSEQ_PROPS& record) const
{
    const m3dANIM_RANGE* s = record.sequence;
    if (!s)
        return;
    record.SetFloat(timeLen, s->duration);
    record.SetBool(isFake, animSeqIsFake(*s));
    // Marks the two values above as filled in, so that animSeqLength can tell a real length of 0
    // from a default one.
    record.SetBool(isFakeSet, true);
}

void animSEQ_PROP_NAMES::OnBool(const char* key, bool value, animSEQ_PROPS& record) const
{
    if (record.sequence) {
        uint32_t mask = 0;
        if (std::strcmp(key, "ROOT_MOVE") == 0)
            mask = animSEQ_ROOT_MOVE;
        else if (std::strcmp(key, "TERMINAL") == 0)
            mask = animSEQ_TERMINAL;
        else if (std::strcmp(key, "SELF_DESTROYER") == 0)
            mask = animSEQ_SELF_DESTROYER;
        if (mask)
            SetBit(record.sequence->flags, mask, value);
    }
    record.SetBool(animPropNameFind(boolNames, key), value);
}

void animSEQ_PROP_NAMES::OnFloat(const char* key, float value, animSEQ_PROPS& record) const
{
    record.SetFloat(animPropNameFind(floatNames, key), value);
}

void animSEQ_PROP_NAMES::OnString(const char* key, const char* value, animSEQ_PROPS& record) const
{
    // LAYER_ID goes to the sequence and returns early, so this handler never puts it in the
    // record's string list, even though ResolveDerived registers the name there.
    if (std::strcmp(key, "LAYER_ID") == 0) {
        if (record.sequence) {
            const int32_t layer = record.layers ? record.layers->Find(value) : -1;
            // A name not among the set's layers, or a record without a layer set, falls back to
            // layer 0.
            record.sequence->layerIndex = layer < 0 ? 0 : layer;
        }
        return;
    }
    record.SetString(animPropNameFind(stringNames, key), dsSTRID(value));
}

void animSEQ_PROP_NAMES::OnEnum(const char* key, const char* value, animSEQ_PROPS& record) const
{
    if (std::strcmp(key, "CYCLING") == 0 && record.sequence) {
        uint32_t& flags = record.sequence->flags;
        flags &= ~(animSEQ_CYCLIC | animSEQ_NON_CYCLIC);
        if (std::strcmp(value, "CYCLIC") == 0)
            flags |= animSEQ_CYCLIC;
        else if (std::strcmp(value, "NON_CYCLIC") == 0)
            flags |= animSEQ_NON_CYCLIC;
        else if (std::strcmp(value, "REPLAY_CYCLIC") == 0)
            flags |= animSEQ_REPLAY_CYCLIC;
    }
    const int32_t e = FindEnum(enums, key);
    if (e < 0)
        return;
    const int32_t v = animPropNameFind(enums[e].values, value);
    // The value is kept in one byte with 255 meaning none, so positions 0 to 254 fit. Position 3
    // is stored as 3, while an unknown value or position 255 is stored as 255.
    record.SetEnum(e, v < 0 || v > 254 ? uint8_t(255) : uint8_t(v));
}

void animSeqPropsParse(const animSEQ_PROP_NAMES& registry, const psSECTION& section, animSEQ_PROPS& record)
{
    for (psSECTION_ITERATOR it(section, PS_KIND_BOOL); !it.IsEnd(); it.Next())
        registry.OnBool(it.GetKeyName().GetStr(), it.GetBool(0) != 0, record);
    for (psSECTION_ITERATOR it(section, PS_KIND_FLOAT); !it.IsEnd(); it.Next())
        registry.OnFloat(it.GetKeyName().GetStr(), it.GetFloat(0.0f), record);
    for (psSECTION_ITERATOR it(section, PS_KIND_STRING); !it.IsEnd(); it.Next())
        registry.OnString(it.GetKeyName().GetStr(), it.GetString(dsSTRING()).CStr(), record);
    // Enumeration values arrive as string keys, so the strings are walked twice. A key registered
    // as only one of the two kinds is dropped by the other pass.
    for (psSECTION_ITERATOR it(section, PS_KIND_STRING); !it.IsEnd(); it.Next())
        registry.OnEnum(it.GetKeyName().GetStr(), it.GetString(dsSTRING()).CStr(), record);
}

int32_t animSeqLayerIndex(animSEQ_PROPS& record)
{
    // 255 marks the byte as not yet cached. Once filled it wins over the sequence, so the layer
    // must be settled before the first call.
    if (record.cached[2] != 255)
        return record.cached[2];
    if (!record.sequence)
        return -1;
    const int32_t layer = record.sequence->layerIndex;
    // Only 0 to 254 fit beside that marker; any other index is returned but looked up again next
    // time.
    if (layer >= 0 && layer < 255)
        record.cached[2] = uint8_t(layer);
    return layer;
}

bool animSeqIsFake(const m3dANIM_RANGE& sequence)
{
    // Both limits must hold, the frame limit inclusive and the time limit not: 2 frames in 0.05 s
    // make a placeholder, 2 frames in 0.2 s do not.
    return sequence.frameLength <= kFakeFrames && sequence.duration < kFakeLength;
}

bool animSeqLength(const animSEQ_PROP_NAMES& registry, animSEQ_PROPS& record, float& seconds, bool& isFake)
{
    // A record read from file can already carry the flag and then answers without a sequence. On
    // false the outputs stay untouched.
    if (!record.values.GetBool(registry.isFakeSet)) {
        if (!record.sequence)
            return false;
        registry.Finish(record);
    }
    seconds = record.values.GetFloat(registry.timeLen);
    isFake = record.values.GetBool(registry.isFake);
    return true;
}

// --- affected objects --------------------------------------------------------------------

void animAffectLists::Read(const psSECTION& section)
{
    const psARRAY incl = section.GetArray("affIncl");
    for (int i = 0; i < incl.Count(); ++i)
        include.Push(incl.GetString(i, dsSTRING()));
    const psARRAY excl = section.GetArray("affExcl");
    for (int i = 0; i < excl.Count(); ++i)
        exclude.Push(excl.GetString(i, dsSTRING()));
}

bool animAffectTest(const animAffectLists& lists, uint8_t objectFlags, const dsSTRING& propertyText, bool force)
{
    if (objectFlags & 4)
        return false;
    if (force && !dsTestNameAgainstString(propertyText, "export_force_animobj", false))
        return false;
    // Each include name has to be found: with names A and B, a text holding only A fails. An empty
    // list lets the object through to the exclude test.
    for (const dsSTRING& name : lists.include)
        if (!dsTestNameAgainstString(propertyText, name.CStr(), false))
            return false;
    // One hit is enough to refuse, so exclusion wins for an object that matches both lists.
    for (const dsSTRING& name : lists.exclude)
        if (dsTestNameAgainstString(propertyText, name.CStr(), false))
            return false;
    return true;
}
