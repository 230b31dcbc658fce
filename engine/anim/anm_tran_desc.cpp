/*
 * Turns the transition descriptions of a parameter section into the filled transition tables of an
 * animation set. animTranLoad first tries the cache when the loader has a set name; otherwise the
 * section is read into a description list, the list is compiled into the loader's tables, and a
 * successful result is written back to the cache. Reading filters names as it goes: a plain name
 * must be in the sequence table and share the layer of its description, so the order in which
 * names are met matters. The layer found that way later decides which tables a description is
 * compiled into.
 */
#include "engine/anim/anm_tran_desc.h"

#include <cstring>

#include "engine/anim/anm_tran_cache.h"
#include "engine/anim/anm_tran_compile.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_iter.h"

namespace {

constexpr float kDefaultCoef = 0.18f;

// A name that needs no sequence: empty, qualified by a group, a wildcard.
bool IsFreeName(const dsSTRING& name)
{
    // The mere presence of "::" is enough, so neither half of "g1::a" is looked up here, and such
    // a name never fixes the description's layer.
    return name.IsEmpty() || name.Contains("::") || name == "~UNDEF~" || name == "~ANY~";
}

// The name check of rules and group members: a free name passes; a plain
// name must be a sequence of the description's layer, and the first one
// fixes that layer.
bool CheckName(const dsSTRING& name, const animSEQ_TABLE* sequences, animTRAN_DESC& desc)
{
    // Without a sequence table every name passes and the layer of the description stays as it was.
    if (!sequences || IsFreeName(name))
        return true;
    const int32_t e = sequences->Find(name.CStr());
    if (e < 0)
        return false;
    const int32_t layer = sequences->entries[e].layer;
    // The layer is fixed as soon as one name passes, before the rest of its rule is checked. If
    // the first plain name lies in layer 2, a later name of layer 0 fails.
    if (desc.layer == -1)
        desc.layer = layer;
    return layer == desc.layer;
}

// Groups are appended, so a description read a second time keeps its earlier groups beside the new
// ones.
void ReadGroups(const psSECTION& groups, const animSEQ_TABLE* sequences, animTRAN_DESC& desc)
{
    for (psSECTION_ITERATOR it(groups, -1); !it.IsEnd(); it.Next()) {
        const psARRAY members = it.GetArray();
        if (members.Count() == 0)
            continue;
        // The reference must survive the member loop; it does because the loop pushes to
        // group.members and not to desc.groups.
        animTRAN_GROUP& group = desc.groups.PushDefault();
        group.name = dsSTRING(it.GetKeyName().GetStr());
        for (int i = 0; i < members.Count(); ++i) {
            const dsSTRING member = members.GetString(i, dsSTRING());
            // A failing member drops out alone. A group that loses all its members still stays in
            // the description and counts when emptiness is tested.
            if (CheckName(member, sequences, desc))
                group.members.Push(member);
        }
    }
}

// One rule of "transitions"; false when it is skipped.
bool ReadRule(const psSECTION& element, const animSEQ_TABLE* sequences, animTRAN_DESC& desc, animTRAN_RULE& rule)
{
    // Only "from" is required. A missing "to" becomes an empty name, which passes the check as a
    // free name.
    if (!element.HasKey("from"))
        return false;
    rule.from = element.GetStringDef("from", dsSTRING());
    if (!CheckName(rule.from, sequences, desc))
        return false;
    rule.to = element.GetStringDef("to", dsSTRING());
    if (!CheckName(rule.to, sequences, desc))
        return false;
    // An absent "tran" means interrupt, whereas a text that is present but unknown falls through
    // to WAIT.
    rule.tran = uint8_t(animTranModeFromText(element.GetStringDef("tran", dsSTRING("interrupt")).CStr()));
    rule.blend = uint8_t(animTranBlendFromText(element.GetStringDef("blend", dsSTRING("last")).CStr()));
    rule.next = element.GetStringDef("next", dsSTRING());
    if (!CheckName(rule.next, sequences, desc))
        return false;
    rule.back = element.GetStringDef("back", dsSTRING());
    if (!CheckName(rule.back, sequences, desc))
        return false;
    rule.coef = element.GetFloatDef("coef", kDefaultCoef);
    rule.twoSide = uint8_t(element.GetBoolDef("twoSide", 0) != 0);
    return true;
}

void ReadDesc(const psSECTION& section, const animSEQ_TABLE* sequences, animTRAN_DESC& desc)
{
    // The current value serves as the default, so an inherited setting survives a section that
    // does not mention the key.
    desc.handleUndefSeq = section.GetBoolDef("handleUndefSeq", desc.handleUndefSeq ? 1 : 0) != 0;
    // Groups come before rules, so a plain group member can fix the layer that the rules are then
    // held to.
    const psSECTION groups = section.GetSectionDef("groups");
    if (!groups.IsNull())
        ReadGroups(groups, sequences, desc);
    const psARRAY rules = section.GetArray("transitions");
    for (int i = 0; i < rules.Count(); ++i) {
        if (psValueKind(rules.Get(i)) != PS_KIND_SECTION)
            continue;
        const psSECTION element = rules.GetSection(i);
        if (element.IsEmpty())
            continue;
        animTRAN_RULE rule;
        if (!ReadRule(element, sequences, desc, rule))
            continue;
        desc.rules.Push(rule);
        // The text is read again because "action" and "interrupt" give the same mode in rule.tran.
        // An action from "idle" to "hit" pushes that rule and then "hit" to "idle" as WAIT, with
        // the default blend time and not the rule's own coef.
        if (element.GetStringDef("tran", dsSTRING("interrupt")) == "action") {
            animTRAN_RULE back;
            back.from = rule.to;
            back.to = rule.from;
            back.tran = animTRAN_WAIT;
            back.blend = animBLEND_LAST_BEGINNING;
            desc.rules.Push(back);
        }
    }
}

// The position in the array is the mode's value; eight entries cover everything the mask in
// animTranModeName can yield.
const char* const kModeNames[] = {"DEFAULT",      "INTERRUPT",        "WAIT",      "STOP",
                                  "PROPORTIONAL", "INV_PROPORTIONAL", "NOT_EXIST", "MODE_7"};
const char* const kBlendNames[] = {"NONE", "LAST_BEGINNING", "DUAL_SYNC", "DUAL"};

}   // namespace

int32_t animSEQ_TABLE::Find(const char* name) const
{
    // The search is linear and case-sensitive; of duplicate names the first entry wins.
    for (int32_t i = 0; i < entries.Count(); ++i)
        if (std::strcmp(entries[i].name.CStr(), name) == 0)
            return i;
    return -1;
}

int32_t animTranModeFromText(const char* text)
{
    if (std::strcmp(text, "interrupt") == 0 || std::strcmp(text, "action") == 0)
        return animTRAN_INTERRUPT;
    if (std::strcmp(text, "stop") == 0)
        return animTRAN_STOP;
    if (std::strcmp(text, "proportional") == 0)
        return animTRAN_PROPORTIONAL;
    if (std::strcmp(text, "inverse") == 0)
        return animTRAN_INV_PROPORTIONAL;
    return animTRAN_WAIT;
}

int32_t animTranBlendFromText(const char* text)
{
    if (std::strcmp(text, "none") == 0)
        return animBLEND_NONE;
    // "dual" selects the synchronised kind; no text yields animBLEND_DUAL.
    if (std::strcmp(text, "dual") == 0)
        return animBLEND_DUAL_SYNC;
    return animBLEND_LAST_BEGINNING;
}

// The mask keeps the index inside the array: 9 & 7 is 1, which reads "INTERRUPT".
const char* animTranModeName(int32_t tran) { return kModeNames[tran & 7]; }

const char* animTranBlendName(int32_t blend) { return kBlendNames[blend & 3]; }

void animTranReadDescList(animTRAN_DESC_LIST& list, const psSECTION& section, const animSEQ_TABLE* sequences)
{
    if (section.GetBoolDef("inherit_parent", 1) == 0)
        list.Destroy();
    for (psSECTION_ITERATOR it(section, PS_KIND_SECTION); !it.IsEnd(); it.Next()) {
        const psSECTION sub = it.GetSection();
        if (sub.IsEmpty())
            continue;
        const char* name = it.GetKeyName().GetStr();
        int32_t found = -1;
        for (int32_t i = 0; i < list.Count() && found < 0; ++i)
            if (std::strcmp(list[i].name.CStr(), name) == 0)
                found = i;
        if (found < 0) {
            list.PushDefault().name = dsSTRING(name);
            found = list.Count() - 1;
        }
        // Rules and groups are added to what the found description already holds, which is how a
        // set extends its parent's descriptions.
        ReadDesc(sub, sequences, list[found]);
        // The loop walks the section and not the list, so removing an entry here does not disturb
        // it.
        if (list[found].rules.IsEmpty() && list[found].groups.IsEmpty())
            list.Erase(found);
    }
}

bool animTranCompileAll(animTRAN_LOADER& loader, const animTRAN_DESC_LIST& list)
{
    if (!loader.table)
        return false;
    loader.error = dsSTRING();
    const dsVECTOR<int32_t> sizes = animTranExpectedSizes(loader);
    dsVECTOR<animTRANSITION_TABLE>& tables = loader.table->tables;
    tables.Destroy();
    tables.Resize(sizes.Count());
    for (int32_t i = 0; i < sizes.Count(); ++i) {
        // Size 0 marks a refused layer. Its table keeps no states, and the compile loop below
        // passes over it for that reason.
        if (sizes[i] == 0) {
            osLogOutput("animation layer %d: more than %d sequences; its transitions stay the default", int(i),
                        int(animTRAN_MAX_SEQUENCES));
            continue;
        }
        tables[i].Create(sizes[i]);
        tables[i].InitDefaults();
    }
    // Here 0 means one table for all sequences, which becomes sequenceLayer -1 in the call below;
    // with layers, each table's own index is passed instead.
    const int32_t layerOfAll = loader.layers ? -1 : 0;
    for (const animTRAN_DESC& desc : list) {
        // With three layers, a description of layer 1 covers 1 to 1 and one of layer -1 covers 0
        // to 2. Without layers, the description's layer is ignored.
        const int32_t first = desc.layer == -1 || !loader.layers ? 0 : desc.layer;
        const int32_t last = desc.layer == -1 || !loader.layers ? tables.Count() - 1 : desc.layer;
        // The second condition skips a description whose layer has no table, without reporting an
        // error.
        for (int32_t layer = first; layer <= last && layer < tables.Count(); ++layer) {
            if (tables[layer].GetStateCount() == 0)
                continue;
            const int32_t sequenceLayer = layerOfAll == 0 ? -1 : layer;
            // Descriptions go into the same tables in list order. On failure, the tables compiled
            // so far stay in the loader.
            if (!animTranCompile(tables[layer], desc, loader.sequences, sequenceLayer, &loader.error))
                return false;
        }
    }
    return true;
}

bool animTranLoad(animTRAN_LOADER& loader, const psSECTION& section)
{
    int32_t version = 0;
    const bool cached = !loader.setName.IsEmpty();
    if (cached) {
        version = section.GetIntDef("version", 0);
        if (version < 0)
            version = 0;
        else if (animTranCacheRead(loader, version))
            return true;
    }
    // The list starts empty, so "inherit_parent" has nothing to clear on this path; it matters to
    // callers that pass a filled list.
    animTRAN_DESC_LIST list;
    animTranReadDescList(list, section, loader.sequences);
    if (!animTranCompileAll(loader, list))
        return false;
    if (cached)
        animTranCacheWrite(loader, version);
    return true;
}
