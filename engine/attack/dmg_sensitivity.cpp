/*
 * Reads layered tables of threshold and multiplier from class sections and scales hit amounts with
 * them. Reading flattens inheritance: each node copies the entries of the root, its parent and its
 * part, so a lookup consults one node and then walks only the damage type's ancestors. Because
 * these are copies, a later change to one node does not reach nodes already read from it.
 * GetSensitivity picks the part, then its bone node, then the entry. dmgSTRENGTH_TABLE shares
 * whole tables between holders and copies one before writing to it.
 */
#include "engine/attack/dmg_sensitivity.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <utility>

#include "engine/fx/ee_bone_registry.h"
#include "engine/obj/m3d_object.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr float kSensNoAmount = 1e-6f;
constexpr float kSensTestAmount = 2000000.0f;

// The entry of (type index, kind) in the list; null when none.
const dmgSENSITIVITY* SensFind(const std::vector<dmgSENSITIVITY>& entries, uint8_t type, uint8_t kind)
{
    for (const dmgSENSITIVITY& entry : entries)
        if (entry.typeIndex == type && entry.hitKinds == kind)
            return &entry;
    return nullptr;
}

dmgSENSITIVITY* SensFind(std::vector<dmgSENSITIVITY>& entries, uint8_t type, uint8_t kind)
{
    return const_cast<dmgSENSITIVITY*>(SensFind(std::as_const(entries), type, kind));
}

// The two searches of one type: the same kind, then a kind sharing a bit.
const dmgSENSITIVITY* SensSearch(const std::vector<dmgSENSITIVITY>& entries, uint8_t type, uint8_t kind)
{
    // The exact kind must be tried over the whole list first, since an entry for both kinds also
    // shares a bit with a direct hit. With "bullet" and "bullet_direct" both present, a direct hit
    // takes the second wherever it stands in the list.
    if (const dmgSENSITIVITY* same = SensFind(entries, type, kind))
        return same;
    for (const dmgSENSITIVITY& entry : entries)
        if (entry.typeIndex == type && (entry.hitKinds & kind) != 0)
            return &entry;
    return nullptr;
}

// [threshold, multiplier] of a value that is an array of exactly two
// elements; false otherwise.
bool SensPair(const dsDATA& value, float& threshold, float& multiplier)
{
    psARRAY array;
    // The outputs are written only on success. The strict count keeps arrays of another length
    // from becoming entries.
    if (!psDataToArray(value, array) || array.Count() != 2)
        return false;
    threshold = array.GetFloat(0, 0.0f);
    multiplier = array.GetFloat(1, 0.0f);
    return true;
}

// Splits a key into the damage type's name and the hit kind its suffix
// names ("_direct" is looked for first).
uint8_t SensSplitKind(std::string& name)
{
    static const char kDirect[] = "_direct";
    static const char kSplash[] = "_splash";
    const size_t direct = name.rfind(kDirect);
    // The match must end the name. For "bullet_direct" rfind gives 6, and 6 + 7 equals the size
    // 13, so "bullet" remains; sizeof counts the terminating zero, hence the - 1. A suffix in
    // mid-name is left as part of the type's name.
    if (direct != std::string::npos && direct + sizeof(kDirect) - 1 == name.size()) {
        name.resize(direct);
        return dmgHIT_DIRECT;
    }
    const size_t splash = name.rfind(kSplash);
    if (splash != std::string::npos && splash + sizeof(kSplash) - 1 == name.size()) {
        name.resize(splash);
        return dmgHIT_SPLASH;
    }
    return dmgHIT_ANY;
}

// The sub-section `name` of the class section; false when there is none.
bool SensSection(const psSECTION& classSection, const dsSTRID& name, psSECTION& out)
{
    return !classSection.IsNull() && classSection.ReadSection(name.GetStr(), out) && !out.IsNull();
}

// Stores the entry of (type, kind). A type past the 255th shares the index
// "no type" with every other such type, so an entry under it would count
// for all of them (and for ancestors walked to it): none is stored, and the
// first such type is reported once.
void SensStore(dmgSENSITIVITY_NODE& node, const dmgTYPE& type, uint8_t kind, float threshold, float multiplier)
{
    if (type.GetIndex() == dmgTYPE_INDEX_NONE) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            osLogOutput("damage type %s has no index of its own (more than 255 types): sensitivity entries for it "
                        "are ignored",
                        type.GetName().CStr());
        }
        return;
    }
    // One entry per type and kind: a repeated key replaces the values in place, so the list
    // doesn't grow when a section is read again.
    dmgSENSITIVITY* entry = SensFind(node.entries, type.GetIndex(), kind);
    if (!entry) {
        node.entries.emplace_back();
        entry = &node.entries.back();
        entry->typeIndex = type.GetIndex();
        entry->hitKinds = kind;
    }
    entry->threshold = threshold;
    entry->multiplier = multiplier;
}

}   // namespace

// Merges by type and kind, so entries for "bullet" and "bullet_direct" live side by side and
// neither replaces the other. A node given itself is left alone, which makes reading the root over
// itself, or a part naming itself as parent, harmless.
void dmgSENSITIVITY_NODE::Inherit(const dmgSENSITIVITY_NODE& q, bool overwrite, bool withChildren)
{
    if (&q == this)
        return;
    for (const dmgSENSITIVITY& entry : q.entries) {
        dmgSENSITIVITY* own = SensFind(entries, entry.typeIndex, entry.hitKinds);
        if (!own)
            entries.push_back(entry);
        else if (overwrite)
            *own = entry;
    }
    // Taken whatever `overwrite` says, together with the flag: a source without a default also
    // clears this node's. ReadNode therefore inherits first and reads "all" afterwards.
    defaultEntry = q.defaultEntry;
    hasDefault = q.hasDefault;
    if (!withChildren)
        return;
    for (const dmgSENSITIVITY_NODE& child : q.children) {
        dmgSENSITIVITY_NODE* own = nullptr;
        for (dmgSENSITIVITY_NODE& mine : children)
            if (mine.name == child.name)
                own = &mine;
        if (!own) {
            children.push_back(child);
            // Bone nodes stay one level deep, in copies as in merges.
            children.back().children.clear();
        } else {
            own->Inherit(child, overwrite, false);
        }
    }
}

const dmgSENSITIVITY_NODE* dmgSENSITIVITY_NODE::FindChild(const char* bone) const
{
    if (!bone || !*bone)
        return nullptr;
    for (const dmgSENSITIVITY_NODE& child : children)
        if (strcasecmp(child.name.GetStr(), bone) == 0)
            return &child;
    return nullptr;
}

const dmgSENSITIVITY& dmgSENSITIVITY_NODE::Select(const dmgTYPE* type, uint8_t kind) const
{
    // Types without an index of their own can't be told apart by entries, so they get the default
    // directly, even when hasDefault is clear.
    if (!type || type->GetIndex() == dmgTYPE_INDEX_NONE)
        return defaultEntry;
    // The nearest type wins over the better kind: an entry of the type itself that shares a bit is
    // taken before an ancestor's exact one. An entry found here also beats the node's default.
    for (const dmgTYPE* t = type; t; t = t->GetParent())
        if (const dmgSENSITIVITY* entry = SensSearch(entries, t->GetIndex(), kind))
            return *entry;
    return hasDefault ? defaultEntry : type->GetSensitivity();
}

dmgSENSITIVITY_TABLE::dmgSENSITIVITY_TABLE(const char* name) : m_name(name) {}

void dmgSENSITIVITY_TABLE::Read(const psSECTION& classSection)
{
    psSECTION table;
    if (SensSection(classSection, m_name, table))
        ReadTable(table);
}

void dmgSENSITIVITY_TABLE::ReadTable(const psSECTION& table)
{
    psSECTION rootSection;
    const bool ownRoot = table.ReadSection("root", rootSection) && !rootSection.IsNull();
    // Without a "root" section the table's own keys describe the root. In that form a sub-section
    // named like a bone is read twice: as a bone node of the root here and as a part below. The
    // root comes first because every part copies it.
    ReadNode(m_root, ownRoot ? rootSection : table, &m_root, true);
    static const dsSTRID rootName("root");
    for (int i = 0; i < table.Count(); ++i) {
        psSECTION part;
        const dsSTRID name = table.GetKeyName(i);
        if (name == rootName || !psDataToSection(table.GetValueAt(i), part) || part.IsNull())
            continue;
        dmgSENSITIVITY_NODE* node = nullptr;
        for (dmgSENSITIVITY_NODE& existing : m_parts)
            if (existing.name == name)
                node = &existing;
        if (!node) {
            m_parts.emplace_back();
            node = &m_parts.back();
            node->name = name;
        }
        // ReadNode adds no parts, so `node` and any parent found in m_parts stay valid throughout
        // the call.
        ReadNode(*node, part, &m_root, true);
    }
}

// Layers are applied from weakest to strongest: base, parent, own keys, each overwriting the one
// before. The bone nodes come last because they copy the finished node.
void dmgSENSITIVITY_TABLE::ReadNode(dmgSENSITIVITY_NODE& node, const psSECTION& section,
                                    const dmgSENSITIVITY_NODE* base, bool inheriting)
{
    if (base)
        node.Inherit(*base, true, inheriting);
    dsSTRING parentName;
    // Only parts already in m_parts are found, so a parent has to stand before its heirs in the
    // table or come from an earlier read. An unknown name is ignored. The parent overwrites what
    // the root gave, its default included.
    if (section.GetString("parent", parentName) && !parentName.IsEmpty())
        if (const dmgSENSITIVITY_NODE* parent = FindPart(dsSTRID(parentName.CStr())))
            node.Inherit(*parent, true, inheriting);
    static const dsSTRID allName("all");
    static const dsSTRID parentKey("parent");
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID key = section.GetKeyName(i);
        const dsDATA value = section.GetValueAt(i);
        if (key == parentKey)
            continue;
        float threshold = 0.0f;
        float multiplier = 0.0f;
        if (key == allName) {
            psARRAY all;
            // Unlike a type's entry, the default is accepted from any array that isn't empty.
            if (psDataToArray(value, all) && all.Count() > 0) {
                node.defaultEntry.threshold = all.GetFloat(0, 0.0f);
                node.defaultEntry.multiplier = all.GetFloat(1, 0.0f);
                node.hasDefault = true;
            }
            continue;
        }
        psSECTION sub;
        // Sub-sections are left for the bone loop below.
        if (psDataToSection(value, sub) || !SensPair(value, threshold, multiplier))
            continue;
        std::string name = key.GetStr();
        const uint8_t kind = SensSplitKind(name);
        if (const dmgTYPE* type = dmgREGISTRY::Get().FindType(name.c_str()))
            SensStore(node, *type, kind, threshold, multiplier);
    }
    if (!inheriting)
        return;
    // The bone nodes there are take what this node has now, then their own
    // sections are read over this node.
    for (dmgSENSITIVITY_NODE& child : node.children)
        child.Inherit(node, false, false);
    const eeBONE_REGISTRY& bones = eeBONE_REGISTRY::Get();
    for (int i = 0; i < section.Count(); ++i) {
        const dsSTRID key = section.GetKeyName(i);
        psSECTION boneSection;
        if (!bones.Contains(key) || !psDataToSection(section.GetValueAt(i), boneSection) || boneSection.IsNull())
            continue;
        dmgSENSITIVITY_NODE* child = nullptr;
        for (dmgSENSITIVITY_NODE& existing : node.children)
            if (existing.name == key)
                child = &existing;
        if (!child) {
            node.children.emplace_back();
            child = &node.children.back();
            child->name = key;
        }
        // The bone node is read with `inheriting` clear, so this call can't recurse further or
        // grow node.children while `child` points into it. Here the part's entries do overwrite
        // the bone's, before the bone's own keys are read.
        ReadNode(*child, boneSection, &node, false);
    }
}

const dmgSENSITIVITY_NODE* dmgSENSITIVITY_TABLE::FindPart(dsSTRID name) const
{
    for (const dmgSENSITIVITY_NODE& part : m_parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

const dmgSENSITIVITY_NODE& dmgSENSITIVITY_TABLE::PartOf(const m3dOBJECT* object) const
{
    // The outer loop climbs the objects, so the nearest named ancestor wins over the order of the
    // parts. With parts "body" and "arm", an object below "arm" below "body" gets "arm".
    for (const m3dOBJECT* o = object; o; o = o->parent)
        for (const dmgSENSITIVITY_NODE& part : m_parts)
            if (strcasecmp(part.name.GetStr(), o->GetName()) == 0)
                return part;
    return m_root;
}

float dmgSENSITIVITY_TABLE::GetSensitivity(const dmgDAMAGE& damage, const dmgTYPE* type, bool directHit, float amount,
                                           const m3dOBJECT* object) const
{
    // A bone hit picks its part from the hit bone and the bones above it
    // (the root without a skeleton); any other hit from the object.
    const m3dOBJECT* bone = damage.GetHitBoneNode();
    // A hit on a sub-part ignores `object`. A null bone then reaches PartOf, which answers with
    // the root.
    const dmgSENSITIVITY_NODE& part =
        damage.params.GetSubPartIndex() >= 0 ? PartOf(bone) : PartOf(object ? object : damage.GetHitObject());
    const dmgSENSITIVITY_NODE* boneNode = bone ? part.FindChild(bone->GetName()) : nullptr;
    // The bone node replaces the part entirely; the two aren't combined, since the bone node
    // already holds copies of the part's entries.
    const dmgSENSITIVITY_NODE& node = boneNode ? *boneNode : part;
    return node.Select(type, directHit ? dmgHIT_DIRECT : dmgHIT_SPLASH).Apply(amount);
}

bool dmgSENSITIVITY_TABLE::IsSensitive(const dmgDAMAGE& damage, const dmgTYPE* type, bool directHit) const
{
    // The test amount stands for a very large hit, so an entry whose threshold lies above
    // 2,000,000 counts as insensitive, as does a multiplier of 0. A multiplier of 0.001 gives 2000
    // and passes.
    return !(GetSensitivity(damage, type, directHit, kSensTestAmount) < kSensNoAmount);
}

void dmgSENSITIVITY_TABLE::SetRootEntry(const char* type, float threshold, float multiplier)
{
    // Only the root changes: parts already read keep the copy they took from it.
    if (const dmgTYPE* found = type ? dmgREGISTRY::Get().FindType(type) : nullptr)
        SensStore(m_root, *found, dmgHIT_ANY, threshold, multiplier);
}

dmgSENSITIVITY_TABLE& dmgSTRENGTH_TABLE::Own()
{
    if (!m_table)
        m_table = dsREF_PTR<dmgSENSITIVITY_TABLE>(new dmgSENSITIVITY_TABLE(m_name));
    else if (m_table->GetRefCount() > 1)
        m_table = dsREF_PTR<dmgSENSITIVITY_TABLE>(new dmgSENSITIVITY_TABLE(*m_table));
    return *m_table;
}

void dmgSTRENGTH_TABLE::Read(const psSECTION& classSection)
{
    psSECTION table;
    // Own is called only once the section is found, so a class without one goes on sharing its
    // parent's table.
    if (SensSection(classSection, dsSTRID(m_name), table))
        Own().ReadTable(table);
}

// Own runs before the type is looked up, so even an unknown type leaves this holder with a table
// of its own. From then on hits go through the table, and types without an entry fall back to its
// defaults or their own.
void dmgSTRENGTH_TABLE::Set(const char* type, float factor) { Own().SetRootEntry(type, 0.0f, factor); }

float dmgSTRENGTH_TABLE::EvaluateTable(const dmgDAMAGE& damage, float amount, const m3dOBJECT* object) const
{
    // Needs a table; Evaluate has tested for it.
    return m_table->GetSensitivity(damage, damage.type, damage.params.isDirectHit != 0, amount, object);
}

bool dmgSTRENGTH_TABLE::IsSensitive(const dmgDAMAGE& damage) const
{
    return !m_table || m_table->IsSensitive(damage, damage.type, damage.params.isDirectHit != 0);
}
