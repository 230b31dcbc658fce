// Sequence property records: the flags, parameters and enumeration values
// every sequence of a bank carries, the registry of their names, the parse
// of a sequence's property section and the records' file form.
//
// The animation templates register the property names at start-up
// (animPropNameAdd, animPropEnumAdd, animPropEnumValueAdd); an index never
// changes once handed out. A few properties are bits of the sequence itself
// (its m3dANIM_RANGE: "ROOT_MOVE", "TERMINAL", "SELF_DESTROYER", "CYCLING")
// or its layer index ("LAYER_ID", looked up in the set's layer names).
// The finish handler derives "TIME_LEN", "IS_FAKE" and "IS_FAKE_SET" from
// the sequence. The include and exclude lists ("affIncl", "affExcl") decide
// which scene objects an animation affects.
#pragma once

#include <cstdint>

#include "engine/anim/anim_tpl_flag_values.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class fioFILE;
class psSECTION;
struct m3dANIM_RANGE;

// Bits of a sequence's flag word (m3dANIM_RANGE::flags) that its
// properties set; bits 0, 8 and 9 are the range's root motion, valid
// (the sequence has timing) and forward bits.
inline constexpr uint32_t animSEQ_ROOT_MOVE = 0x1;
inline constexpr uint32_t animSEQ_CYCLIC = 0x8;
inline constexpr uint32_t animSEQ_NON_CYCLIC = 0x10;
inline constexpr uint32_t animSEQ_TERMINAL = 0x20;
inline constexpr uint32_t animSEQ_SELF_DESTROYER = 0x80;
inline constexpr uint32_t animSEQ_REPLAY_CYCLIC = 0x800;

// The most entries a record's list holds, on file or by index.
inline constexpr int32_t animSEQ_PROPS_MAX_INDEX = animTPL_FLAG_VALUES::MAX_BOOL_INDEX;

// The layer names of an animation set, in which "LAYER_ID" values are
// looked up.
struct animSET_LAYER_NAMES {
    dsVECTOR<dsSTRING> names;

    // The index of the exact name; -1 when absent.
    int32_t Find(const char* name) const;
};

// An enumeration: its name and its value names.
struct animSEQ_PROP_ENUM {
    dsSTRING name;
    dsVECTOR<dsSTRING> values;
};

class animSEQ_PROP_NAMES;

// One sequence's record.
struct animSEQ_PROPS {
    // (User-provided, so that a record is made field by field, never
    // cleared whole first: records are made by the ten thousand.)
    animSEQ_PROPS() noexcept {}
    // A record of that name whose setters the registry bounds.
    animSEQ_PROPS(const animSEQ_PROP_NAMES* names, const dsSTRING& recordName) : registry(names), name(recordName) {}

    m3dANIM_RANGE* sequence = nullptr;              // the bank's; not owned, may be null
    const animSET_LAYER_NAMES* layers = nullptr;    // the set that owns the sequence; not owned
    const animSEQ_PROP_NAMES* registry = nullptr;   // bounds the setters' indices when set; not owned
    dsSTRING name;
    uint8_t cached[3] = {255, 255, 255};   // the third caches the sequence's layer index
    animTPL_FLAG_VALUES values;            // bools, string ids, floats, enumeration bytes

    // Each refuses (false, nothing changed) a negative index, one at or past
    // the registry's list of that kind, or one at or past
    // animSEQ_PROPS_MAX_INDEX, and otherwise grows its list to index + 1
    // with the list's default (0, the null id, 255).
    bool SetFloat(int32_t i, float value);
    bool SetEnum(int32_t i, uint8_t value);
    bool SetString(int32_t i, dsSTRID value);
    bool SetBool(int32_t i, bool value);

    // The file form: name, the three cached bytes, the bool bits (count,
    // then one 4-byte word per bit), floats, strings, bytes. Read fails
    // (read error set, the record partly read) when a count is negative,
    // above animSEQ_PROPS_MAX_INDEX or more than the bytes left hold.
    bool Read(fioFILE& file);
    void Write(fioFILE& file) const;
};

// The registry of property names. Templates may derive from it and
// override the handlers; these are the base behaviour. A bool key
// "ROOT_MOVE", "TERMINAL" or "SELF_DESTROYER" of a record with a sequence
// sets the sequence's bit and the record's flag alike, so that a finish
// that copies the flag to the bit keeps it.
class animSEQ_PROP_NAMES {
public:
    virtual ~animSEQ_PROP_NAMES() = default;

    // Resolves the indices of "LAYER_ID", "IS_FAKE", "IS_FAKE_SET" and
    // "TIME_LEN" (registering them when absent). Call once the templates
    // registered.
    void ResolveDerived();

    // "TIME_LEN", "IS_FAKE" and "IS_FAKE_SET" from the record's sequence
    // (nothing without one): a sequence of at most 2 frames shorter than
    // 0.1 s is fake.
    virtual void Finish(animSEQ_PROPS& record) const;
    virtual void OnBool(const char* key, bool value, animSEQ_PROPS& record) const;
    virtual void OnFloat(const char* key, float value, animSEQ_PROPS& record) const;
    virtual void OnString(const char* key, const char* value, animSEQ_PROPS& record) const;
    virtual void OnEnum(const char* key, const char* value, animSEQ_PROPS& record) const;

    dsVECTOR<dsSTRING> boolNames;
    dsVECTOR<dsSTRING> floatNames;
    dsVECTOR<dsSTRING> stringNames;
    dsVECTOR<animSEQ_PROP_ENUM> enums;
    int32_t layerId = -1;
    int32_t isFake = -1;
    int32_t isFakeSet = -1;
    int32_t timeLen = -1;
};

// The index of the name in the list, appending it when absent.
int32_t animPropNameAdd(dsVECTOR<dsSTRING>& list, const char* name);
// The index of the enumeration, appending an empty one when absent.
int32_t animPropEnumAdd(dsVECTOR<animSEQ_PROP_ENUM>& list, const char* name);
// The index of the value in the enumeration's values, appending it when
// absent; -1 (nothing added) when the enumeration does not exist.
int32_t animPropEnumValueAdd(dsVECTOR<animSEQ_PROP_ENUM>& list, const char* enumName, const char* value);
// The index of a name in a list; -1 when absent.
int32_t animPropNameFind(const dsVECTOR<dsSTRING>& list, const char* name);

// Parses a sequence's property section into the record: the bool keys,
// then the float keys, the string keys and the string keys again as
// enumeration values, each pass in key order through the registry's
// handlers.
void animSeqPropsParse(const animSEQ_PROP_NAMES& registry, const psSECTION& section, animSEQ_PROPS& record);

// The sequence's layer index: the record's cached byte when set, else the
// sequence's own (then cached); -1 without a sequence.
int32_t animSeqLayerIndex(animSEQ_PROPS& record);

// Whether the sequence is a placeholder: at most 2 frames and shorter than
// 0.1 s.
bool animSeqIsFake(const m3dANIM_RANGE& sequence);
// The sequence's length and whether it is a placeholder: from the record
// once its finish handler ran, else from the sequence (running the
// handler first). False without a sequence and without a finished record.
bool animSeqLength(const animSEQ_PROP_NAMES& registry, animSEQ_PROPS& record, float& seconds, bool& isFake);

// The scene objects an animation affects: every include block present,
// no exclude block.
struct animAffectLists {
    dsVECTOR<dsSTRING> include;
    dsVECTOR<dsSTRING> exclude;

    // Appends the names of the arrays "affIncl" and "affExcl".
    void Read(const psSECTION& section);
};

// Whether an object with that flag byte and property text is affected:
// false with bit 2 of the flag byte, without an "export_force_animobj"
// block when force is set, without any include block or with any exclude
// block.
bool animAffectTest(const animAffectLists& lists, uint8_t objectFlags, const dsSTRING& propertyText, bool force);

// A sequence of a bank is its animation range.
using animSEQUENCE = m3dANIM_RANGE;
