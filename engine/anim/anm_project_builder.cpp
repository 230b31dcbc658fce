// The builder of an animation project from its class tree.
#include "engine/anim/anm_project_builder.h"

#include <cstring>

#include "engine/anim/anm_animation.h"
#include "engine/anim/anm_containers.h"
#include "engine/anim/anm_data_loader.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_skel_dict.h"
#include "engine/anim/anm_tpl_flags.h"
#include "engine/obj/m3d_anim_range.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

// Turns the calls of a class-tree walk into the contents of one animation project. Sequence names
// go into a sorted table whose positions also index the records of the holdings, so an insertion
// there has to be mirrored in the project at once. Holding files then bind loaded sequences to
// those records, and the parameter setters write to the record picked by the walk's current
// holding and sequence indices. The graph comes in two steps: PrescanGraph hands out layers and
// nodes, and LoadGraph compiles the transitions over the resulting list sizes, so the prescan has
// to run first.
constexpr uint8_t kNoPlace = 255;
// The parameter keys a builder remembers.
constexpr int32_t kRememberedKeys = 64;

// Key reader for the binary searches over the table. They hold only while the entries stay in name
// order, which RegisterSequence keeps by inserting at the position its own search reports.
const char* TableEntryName(const animSEQ_TABLE_ENTRY& entry) { return entry.name.CStr(); }

bool IsText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A position as a record's byte; 255 (none) when it does not fit.
uint8_t PlaceByte(int32_t position) { return position >= 0 && position < kNoPlace ? uint8_t(position) : kNoPlace; }

// The position of an enumeration type in the schema; -1 when none.
int32_t SchemaEnumType(const animTPL_FLAGS& schema, const char* name)
{
    for (int32_t i = 0; i < schema.enums.Count(); ++i)
        if (IsText(schema.enums[i].name.CStr(), name))
            return i;
    return -1;
}

// Marks every table position a string of the graph names.
void MarkGraphNames(const animSEQ_TABLE& table, const psSECTION& graph, dsVECTOR<uint8_t>& marked)
{
    // A name the table lacks is passed over, so group names or other strings in a rule do no harm
    // here. Marking twice has no further effect.
    const auto mark = [&](const dsSTRING& name) {
        const int32_t at = animSortedFind(table.entries, name.CStr(), TableEntryName);
        if (at >= 0)
            marked[at] = 1;
    };
    for (psSECTION_ITERATOR it(graph, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION desc = it.GetSection();
        if (desc.IsNull())
            continue;
        // Two sources of names are read from each section of the graph: the member arrays under
        // "groups", and the four name keys of each rule under "transitions".
        for (psSECTION_ITERATOR g(desc.GetSectionDef("groups"), PS_KIND_ARRAY); !g.IsEnd(); g.Next()) {
            const psARRAY members = g.GetArray();
            for (int i = 0; i < members.Count(); ++i)
                mark(members.GetString(i, dsSTRING()));
        }
        const psARRAY rules = desc.GetArray("transitions");
        for (int i = 0; i < rules.Count(); ++i) {
            // Entries of the array that are not sections hold no rule keys to read.
            if (psValueKind(rules.Get(i)) != PS_KIND_SECTION)
                continue;
            const psSECTION rule = rules.GetSection(i);
            for (const char* key : {"from", "to", "next", "back"})
                mark(rule.GetStringDef(key, dsSTRING()));
        }
    }
}

}   // namespace

dsSTRING animParentProjectName(const char* text)
{
    dsSTRING name(text ? text : "");
    // The cut is made at the first match, before lower-casing: "Hero.ps" gives "hero", and
    // "Base.ps.old" gives "base". A text without ".ps" is kept whole.
    const char* at = std::strstr(name.CStr(), ".ps");
    if (at)
        name = name.Substr(0, int32_t(at - name.CStr()));
    name.MakeLower();
    return name;
}

animPROJECT_TREE_BUILDER::animPROJECT_TREE_BUILDER(animPROJECT& project, const char* name, animSKEL_DICT_STORE& store,
                                                   animDATA_LOADER& loader, animPROJECT_REGISTRY* registry)
    : m_project(project), m_name(name ? name : ""), m_store(store), m_loader(loader), m_registry(registry)
{
}

// AddHoldingFile reads this name at the moment it remaps a file, so it has to be set before the
// files are added; files already loaded are not remapped again.
void animPROJECT_TREE_BUILDER::SetSkeletonDictionary(const char* name) { m_project.SetDictionaryName(name); }

bool animPROJECT_TREE_BUILDER::BeginClass(const char*, bool streamed)
{
    m_project.SetStreamed(streamed);
    return true;
}

void animPROJECT_TREE_BUILDER::SetParentProject(const char* name)
{
    // An empty name leaves the project's parent as it was, while a name given without a registry
    // sets it to null.
    if (!name || !*name)
        return;
    const dsSTRING parent = animParentProjectName(name);
    m_project.SetParent(m_registry ? m_registry->GetProject(m_registry->FindOrLoadProject(parent.CStr(), true))
                                   : nullptr);
}

int32_t animPROJECT_TREE_BUILDER::RegisterSequence(const char* name)
{
    // Dropped even when the name turns out to be known, because the insertion below can move
    // records that the remembered pointer refers to.
    m_current = CURRENT{};
    const char* text = name ? name : "";
    int32_t at = 0;
    // On a miss the search leaves the insertion position in at. With "idle" and "walk" in the
    // table, "run" gets 1 and "walk" moves from 1 to 2, so an index returned earlier can go stale
    // when a new name is added.
    const int32_t found = animSortedFind(m_table.entries, text, TableEntryName, &at);
    if (found >= 0)
        return found;
    animSEQ_TABLE_ENTRY entry;
    entry.name = text;
    // A slot of -1 means no graph node yet; PrescanGraph tests for it to let the first holding
    // decide.
    entry.layer = -1;
    entry.slot = -1;
    // These two insertions belong together and use the same position; with only one of them, table
    // positions and record positions would no longer match.
    m_table.entries.Insert(at, entry);
    m_project.InsertSequenceSlot(at, text);
    return at;
}

int32_t animPROJECT_TREE_BUILDER::BeginHolding(const char* name)
{
    m_current = CURRENT{};
    m_holdingName = name ? name : "";
    // (An empty name would find the first holding: the insert finds it
    // exactly.)
    const int32_t found = m_holdingName.IsEmpty() ? -1 : m_project.FindHoldingIndex(m_holdingName.CStr());
    // The table is passed along so that a new holding starts with records for the sequences known
    // so far.
    return found >= 0 ? found : m_project.InsertHolding(m_holdingName.CStr(), m_table);
}

int32_t animPROJECT_TREE_BUILDER::AddHoldingFile(const char* fileName)
{
    // Noted before the load, so a file that fails to load is in the list as well.
    m_requestedFiles.Push(dsSTRING(fileName));
    animANIMATION* data = m_loader.Load(fileName, m_store.UsesPaks());
    if (!data)
        return -1;
    // The remap comes before any record is bound, so records point at data already fitted to the
    // project's dictionary.
    animRemapAnimation(true, data, m_store, m_project.GetDictionaryName().CStr());
    animHOLDING* holding = m_holdingName.IsEmpty() ? nullptr : m_project.FindHolding(m_holdingName.CStr());
    if (!holding)
        return -1;
    holding->files.Push(dsSTRING(fileName));
    // The file was just pushed, so its position is the count less one: the third file is stored as
    // 2. From position 255 on, the byte reads as none.
    const uint8_t file = PlaceByte(holding->files.Count() - 1);
    // Files mostly list their sequences in name order: the entry after the
    // last one found is tried before the bisection (names are unique in
    // the table, so an equal name there is the answer).
    int32_t last = -1;
    // A miss leaves last alone, so one unknown name does not lose the place. After a hit at 4,
    // entry 5 is compared first and the bisection runs only if that differs.
    for (int32_t i = 0; i < data->GetSequenceCount(); ++i) {
        m3dANIM_RANGE* sequence = data->GetSequence(i);
        const int32_t next = last + 1;
        const int32_t at = next < m_table.entries.Count() && m_table.entries[next].name == sequence->name
                               ? next
                               : animSortedFind(m_table.entries, sequence->name.CStr(), TableEntryName);
        if (at >= 0)
            last = at;
        animSEQ_PROPS* record = holding->GetRecord(at);
        if (!record)
            continue;
        // The record keeps a pointer into the loaded animation and not a copy, so that data has to
        // outlive the record's use.
        record->sequence = sequence;
        record->name = sequence->name;
        record->cached[0] = file;
    }
    return -1;
}

int32_t animPROJECT_TREE_BUILDER::BeginSequenceHolding(const char* name)
{
    m_current = CURRENT{};
    if (!name || !*name)
        return -1;
    // Open addressing over the name's address: a short probe, and a name
    // not met in it takes its first slot.
    const uint32_t start = uint32_t((uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull) >> 57);
    // The shift by 57 leaves the top 7 bits, a start of 0 to 127 that matches the 128 places;
    // changing the table's size means changing the shift too. The probe wraps: a start of 125
    // visits 125, 126, 127, then 0 to 4.
    for (uint32_t probe = 0; probe < kHoldingProbe; ++probe) {
        const HOLDING_PLACE& place = m_holdingPlaces[(start + probe) % kHoldingPlaces];
        if (place.name == name) {
            const animHOLDING* holding = m_project.GetHolding(place.index);
            if (holding && holding->name == name)
                return place.index;
            // The address matches but the remembered index no longer leads to a holding of that
            // name, as can happen once holdings move. The full lookup runs, and the loop below
            // renews this same place.
            break;
        }
        // Places are never emptied, so a free one ends the probe: the name cannot lie further on.
        if (!place.name)
            break;
    }
    const int32_t found = m_project.FindHoldingIndex(name);
    // A miss is not remembered, so a holding added later under this name will still be found.
    if (found < 0)
        return found;
    // Used when all eight probed places belong to other names: the first is overwritten, which
    // costs its old owner only a new lookup.
    HOLDING_PLACE* slot = &m_holdingPlaces[start % kHoldingPlaces];
    for (uint32_t probe = 0; probe < kHoldingProbe; ++probe) {
        HOLDING_PLACE& place = m_holdingPlaces[(start + probe) % kHoldingPlaces];
        if (!place.name || place.name == name) {
            slot = &place;
            break;
        }
    }
    *slot = HOLDING_PLACE{name, found};
    return found;
}

animSEQ_PROPS* animPROJECT_TREE_BUILDER::CurrentRecord()
{
    // A null record never counts as a hit, so a failed lookup is tried again on the next call.
    if (m_current.record && m_current.holding == sequenceHoldingIndex && m_current.sequence == sequenceIndex)
        return m_current.record;
    animHOLDING* holding = m_project.GetHolding(sequenceHoldingIndex);
    animSEQ_PROPS* record = holding ? holding->GetRecord(sequenceIndex) : nullptr;
    if (record) {
        // Room for every parameter at once (nothing when the record has it):
        // the lists grow slot by slot.
        const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
        // Booleans are packed 32 to a word, rounded up: 33 names need 2 words, 32 need 1, and none
        // need 0.
        record->values.Reserve({(schema.boolNames.Count() + 31) / 32, schema.floatNames.Count(),
                                schema.stringNames.Count(), schema.enums.Count()},
                               &m_arena);
    }
    m_current = CURRENT{record, sequenceHoldingIndex, sequenceIndex};
    return record;
}

animPROJECT_TREE_BUILDER::KEY_PLACE animPROJECT_TREE_BUILDER::PlaceOf(const char* key)
{
    for (const KEY_PLACE& place : m_keys)
        if (place.key == key && IsText(place.key, key))
            return place;
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    // The lists are tried in a fixed order, booleans, floats, enumerations, ids, and a name
    // present in two of them belongs to the first. A key found in none keeps KEY_NONE, which the
    // setters ignore.
    KEY_PLACE place{key, KEY_NONE, -1, nullptr};
    if ((place.position = animPropNameFind(schema.boolNames, key)) >= 0)
        place.list = KEY_BOOL;
    else if ((place.position = animPropNameFind(schema.floatNames, key)) >= 0)
        place.list = KEY_FLOAT;
    else if ((place.position = SchemaEnumType(schema, key)) >= 0)
        place.list = KEY_ENUM;
    else if ((place.position = animPropNameFind(schema.stringNames, key)) >= 0)
        place.list = KEY_ID;
    // Settled once per lookup, so that SetStringParam needs a single text comparison instead of
    // testing the key's name for each value.
    if (place.list == KEY_ENUM)
        place.marker = IsText(key, "ITRC_TYPE") ? "INHERIT_SPEED" : (IsText(key, "MOTION") ? "LOOP" : nullptr);
    else if (place.list == KEY_ID)
        place.marker = IsText(key, "PROC_ANIM_SET")                                    ? "_BY_STATE_"
                       : (IsText(key, "CAMERA_PRESET") || IsText(key, "SHAKE_PRESET")) ? "UNDEFINED"
                                                                                       : nullptr;
    // Only names that stay put are remembered (the walk's are interned),
    // and only so many that the search stays short.
    if (m_keys.Count() < kRememberedKeys && dsSTRID(key, true).GetStr() == key)
        m_keys.Push(place);
    return place;
}

void animPROJECT_TREE_BUILDER::SetBoolParam(const char* key, bool value)
{
    animSEQ_PROPS* record = CurrentRecord();
    // Without a record the place is value-initialised, and its list is then 0, that is KEY_NONE.
    // The test below therefore also guards the null record; KEY_NONE has to stay the first
    // enumerator. The other setters do the same.
    const KEY_PLACE place = record ? PlaceOf(key) : KEY_PLACE{};
    if (place.list == KEY_BOOL)
        record->SetBool(place.position, value);
}

void animPROJECT_TREE_BUILDER::SetFloatParam(const char* key, float value)
{
    animSEQ_PROPS* record = CurrentRecord();
    const KEY_PLACE place = record ? PlaceOf(key) : KEY_PLACE{};
    if (place.list == KEY_FLOAT)
        record->SetFloat(place.position, value);
}

void animPROJECT_TREE_BUILDER::SetStringParam(const char* key, const char* text)
{
    animSEQ_PROPS* record = CurrentRecord();
    const KEY_PLACE place = record ? PlaceOf(key) : KEY_PLACE{};
    const animTPL_FLAGS& schema = animTPL_FLAGS::Get();
    if (place.list == KEY_ENUM) {
        // The value is stored as its position in the enumeration: the third name gives 2, and an
        // unknown text gives -1, which PlaceByte turns into 255.
        const int32_t value = animPropNameFind(schema.enums[place.position].values, text);
        record->SetEnum(place.position, PlaceByte(value));
        // The speed is taken from the sequence bound to the record at this moment, so the
        // holding's files have to be added earlier. A sequence bound afterwards does not update
        // it.
        if (place.marker && IsText(text, place.marker))
            record->SetFloat(schema.linearSpeed, animRootSpeed(record->sequence));
    } else if (place.list == KEY_ID) {
        const bool none = place.marker && IsText(text, place.marker);
        record->SetString(place.position, none ? dsSTRID() : IdOf(place.position, text));
    }
}

dsSTRID animPROJECT_TREE_BUILDER::IdOf(int32_t position, const char* text)
{
    if (position < 0)
        return dsSTRID(text);
    // Grown on demand, so entries for positions skipped over exist but are not yet known.
    if (position >= m_lastIds.Count())
        m_lastIds.Resize(position + 1);
    LAST_ID& last = m_lastIds[position];
    // The known flag separates a fresh entry from one whose text happens to equal the default;
    // without it, such a text would return an id that was never interned.
    if (!last.known || !(last.text == text)) {
        last.text = text;
        last.id = dsSTRID(text);
        last.known = true;
    }
    return last.id;
}

void animPROJECT_TREE_BUILDER::AddLayer(const psSECTION& section)
{
    if (section.IsNull())
        return;
    const animNAMED_LAYER_DESC entry = animReadLayerDesc(section);
    // A section that yields no description adds nothing to the project.
    if (entry.desc)
        m_project.AddLayerEntry(entry);
}

int32_t animPROJECT_TREE_BUILDER::AddProcAnim(const char* name, float panMin, float panMax, float tiltMin,
                                              float tiltMax, float heightBase)
{
    return m_project.AddProcAnim(panMin, panMax, tiltMin, tiltMax, heightBase, dsSTRID(name ? name : ""));
}

void animPROJECT_TREE_BUILDER::AddPivot(const char* bone, int32_t axis, float weight, float angle)
{
    // Pivots go to the entry the walk's current index selects, so AddProcAnim comes first; with no
    // such entry the pivot is dropped.
    if (animPROC_ANIM* entry = m_project.GetProcAnim(procAnimIndex))
        entry->AddPivot(axis, bone, weight, angle);
}

void animPROJECT_TREE_BUILDER::PrescanGraph(const psSECTION& graph)
{
    m_project.ResolveLayers();
    const animPROJECT* parent = m_project.GetParent();
    // A project with a parent takes the number of layers from the parent, not from its own list.
    // One node list is made per layer.
    const int32_t layerCount = (parent ? parent->GetLayers() : m_project.GetLayers()).Count();
    dsVECTOR<dsVECTOR<int32_t>>& lists = m_project.GetGraphLists();
    lists.Resize(layerCount);
    dsVECTOR<uint8_t> marked;
    // One flag per table entry, by the same index, so no name may be registered between this and
    // the loop below.
    marked.Resize(m_table.entries.Count(), uint8_t(0));
    if (!graph.IsNull())
        MarkGraphNames(m_table, graph, marked);
    for (int32_t j = 0; j < m_table.entries.Count(); ++j) {
        if (!marked[j])
            continue;
        animSEQ_TABLE_ENTRY& entry = m_table.entries[j];
        for (int32_t h = 0; h < m_project.GetHoldingCount(); ++h) {
            animSEQ_PROPS* record = m_project.GetHolding(h)->GetRecord(j);
            const m3dANIM_RANGE* sequence = record ? record->sequence : nullptr;
            if (!sequence || !sequence->IsValid())
                continue;
            const int32_t layer = sequence->layerIndex;
            // Checked before indexing lists, since the layer comes from the loaded sequence and
            // the count from the project or its parent.
            if (layer < 0 || layer >= lists.Count())
                continue;
            dsVECTOR<int32_t>& list = lists[layer];
            // A node is the sequence's position in its layer's list, and a sequence already there
            // keeps it. Say entry 5 is on layer 1 in the first holding, with three nodes listed:
            // it gets node 3. If a second holding has it on layer 2, it is listed there too, but
            // that record's byte becomes 255.
            int32_t node = list.FindFrom(j);
            if (node < 0) {
                list.Push(j);
                node = list.Count() - 1;
            }
            // Only the first usable holding gets here for an entry; later ones are compared with
            // its choice.
            if (entry.slot < 0) {
                entry.layer = layer;
                entry.slot = node;
            }
            record->cached[1] = entry.layer == layer && entry.slot == node ? PlaceByte(node) : kNoPlace;
        }
    }
}

void animPROJECT_TREE_BUILDER::LoadGraph(const psSECTION& graph)
{
    // Made before the early return, so a project without graph data still ends up with a
    // transition set.
    animTRANSITION_SET& table = m_project.MakeGraph();
    if (graph.IsNull() || graph.IsEmpty())
        return;
    dsVECTOR<int32_t> sizes;
    // The sizes come from the lists PrescanGraph filled, in layer order, so that position i is the
    // node count of layer i.
    for (const dsVECTOR<int32_t>& list : m_project.GetGraphLists())
        sizes.Push(list.Count());
    animTRAN_LOADER loader;
    loader.table = &table;
    loader.sequences = &m_table;
    loader.layers = &sizes;
    // No set name: the compiled tables are not cached in a file.
    animTranLoad(loader, graph);
}
