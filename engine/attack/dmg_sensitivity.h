// Damage and impulse sensitivity tables: how strongly a hit counts for a
// receiver, by the part of the model it lands on and its damage type.
//
// A table (dmgSENSITIVITY_TABLE) is a root node and named part nodes. A node
// holds entries per damage type and hit kind (dmgSENSITIVITY: threshold and
// multiplier; direct hits, splash hits or both) and a default entry. It is
// read from the class sub-section named like the table ("dmg_sensitivity" or
// "imp_sensitivity"):
//
//   dmg_sensitivity {
//       root {                      // or these keys in the table itself
//           all = [0, 1]
//           bullet = [5, 0.5]
//       }
//       body { explosive_splash = [10, 2] }
//       head {
//           parent = "body"
//           bullet_direct = [0, 4]
//       }
//   }
//
// Keys of a node: "parent" (a part node of the same table to inherit from),
// "all" [threshold, multiplier] (the default entry), a damage type name
// [threshold, multiplier] (both hit kinds), the name followed by "_direct"
// or "_splash" (one kind), and sub-sections named like bones of the bone
// registry (engine/fx/ee_bone_registry.h): child nodes for single bones,
// with the same keys (other sub-sections are ignored). Type names are
// looked up in the damage type registry (letter case ignored); unknown
// types, types past the 255th (they have no index of their own; reported
// once) and arrays of other than two elements are ignored. A part node
// first takes the root's entries and bone nodes, then its parent's, then
// its own keys; a bone node takes its part node's entries, then its own.
// Reading the same section into a table again replaces entries of the same
// type and kind.
//
// Evaluating a hit: the part node is the first whose name (letter case
// ignored) is the hit object's or one of its ancestors' (the root without
// one); for a bone hit (a live hit on a sub-part: a collision primitive of
// an instance with a skeleton) the primitive's bone node's or one of the
// bones' above it, whatever object is given (the root without a
// skeleton): a bone without a part node of its own takes its nearest named
// ancestor's. When that node has a bone node for the hit bone, the bone
// node answers. The hit takes the node's entry for the type and kind
// (exact kind first, then any kind sharing a bit), else for the type's
// ancestors in turn, else the type's own entry when the node has no
// default, else the node's default. An amount below the threshold counts
// 0, else amount × multiplier, never below 0.
//
// dmgSTRENGTH_TABLE is a description's hold on a table: shared between
// descriptions by reference count (a derived class shares its parent's),
// copied before it changes while shared; without a table every hit counts
// in full.
//
// Main thread only; tables are read with the classes and read-only after.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/damage/dmg_damage.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"

class m3dOBJECT;
class psSECTION;

struct dmgSENSITIVITY_NODE {
    dsSTRID name;
    std::vector<dmgSENSITIVITY> entries;
    dmgSENSITIVITY defaultEntry;
    bool hasDefault = false;
    // Bone nodes, by bone name (a part node's; a bone node has none).
    std::vector<dmgSENSITIVITY_NODE> children;

    // Q's entries this node lacks (by type and kind) are appended; with
    // `overwrite` those it has take Q's values. Takes Q's default. With
    // `withChildren` Q's bone nodes are merged the same way into this
    // node's of the same name (their own bone nodes not), or copied.
    void Inherit(const dmgSENSITIVITY_NODE& q, bool overwrite = true, bool withChildren = false);
    // The bone node of that bone (letter case ignored); null when none.
    const dmgSENSITIVITY_NODE* FindChild(const char* bone) const;
    // The entry for the type and kind (see the top).
    const dmgSENSITIVITY& Select(const dmgTYPE* type, uint8_t kind) const;
};

class dmgSENSITIVITY_TABLE : public dsREF_COUNT {
public:
    // An empty table read from the sub-section `name`.
    explicit dmgSENSITIVITY_TABLE(const char* name);

    const dsSTRID& GetName() const { return m_name; }
    // Reads the table's sub-section of the class section (nothing when
    // absent).
    void Read(const psSECTION& classSection);
    // Reads the table from that sub-section itself.
    void ReadTable(const psSECTION& table);
    // The amount as the hit counts: `object`, else the hit object, picks
    // the part node.
    float GetSensitivity(const dmgDAMAGE& damage, const dmgTYPE* type, bool directHit, float amount,
                         const m3dOBJECT* object = nullptr) const;
    // Some amount counts: GetSensitivity of 2,000,000 at least 1e-6.
    bool IsSensitive(const dmgDAMAGE& damage, const dmgTYPE* type, bool directHit) const;

    // Sets the root's entry of the type for both hit kinds (a type the
    // registry lacks: nothing).
    void SetRootEntry(const char* type, float threshold, float multiplier);
    const dmgSENSITIVITY_NODE& GetRoot() const { return m_root; }
    // The part node of that name (exact); null when none.
    const dmgSENSITIVITY_NODE* FindPart(dsSTRID name) const;

private:
    // Reads a node over `base`; `inheriting` for the root and part nodes
    // (their bone nodes are read), clear for bone nodes.
    void ReadNode(dmgSENSITIVITY_NODE& node, const psSECTION& section, const dmgSENSITIVITY_NODE* base,
                  bool inheriting);
    const dmgSENSITIVITY_NODE& PartOf(const m3dOBJECT* object) const;

    dsSTRID m_name;
    dmgSENSITIVITY_NODE m_root;
    std::vector<dmgSENSITIVITY_NODE> m_parts;
};

class dmgSTRENGTH_TABLE {
public:
    // No table yet; `name` ("dmg_sensitivity", "imp_sensitivity") is the
    // sub-section it is read from. The text must outlive the hold.
    explicit dmgSTRENGTH_TABLE(const char* name) : m_name(name) {}

    // With the sub-section present: a table of its own (new, or a copy of
    // a shared one), then its Read.
    void Read(const psSECTION& classSection);
    // The root entry of the type becomes [0, factor] (a table of its own
    // first).
    void Set(const char* type, float factor);
    // The amount as the table counts the hit (the damage's type and
    // direct-hit mark, `object` or else the hit object); without a table the
    // amount itself.
    // Inline: every hit asks, and most receivers have no table.
    float Evaluate(const dmgDAMAGE& damage, float amount, const m3dOBJECT* object = nullptr) const
    {
        return m_table ? EvaluateTable(damage, amount, object) : amount;
    }
    // Some of the hit counts (the table's IsSensitive for the damage's type
    // and direct-hit mark); always without a table.
    bool IsSensitive(const dmgDAMAGE& damage) const;
    // Null without a table.
    const dmgSENSITIVITY_TABLE* Get() const { return m_table.Get(); }

private:
    dmgSENSITIVITY_TABLE& Own();
    // Evaluate with a table, out of line so the inline test stays small.
    float EvaluateTable(const dmgDAMAGE& damage, float amount, const m3dOBJECT* object) const;

    const char* m_name;
    dsREF_PTR<dmgSENSITIVITY_TABLE> m_table;
};
