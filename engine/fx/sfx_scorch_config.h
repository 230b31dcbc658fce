// The end effects' scorch-mark configuration: the material table by which
// an end effect (ee_base.h) chooses the decal type (scr_registry.h) for the
// surface it hit. Its section is an end effect's "scorch_marks":
//
//   scorch_marks = {
//       wood = { material = ["mtlWOOD"]; scorchmark = "bullet_hole" }
//       rest = { material = ["mtlDEFAULT", "mtlMETAL"]; scorchmark = "dent" }
//   }
//
// Each sub-section is one rule, in order: the materials it lists (their
// names turned into material ids once, from the CRC-32 of the text, by the
// material database, engine/env/mat_database.h) and the decal type. A
// material takes the first rule that lists it; an unlisted one the first
// rule that lists "mtlDEFAULT"; without such a rule the type "null", for
// which no mark is asked.
//
// Counted: a table starts with one reference, its creator's (Create hands
// it over); the end effects made from one prototype share it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/fx/sfx_section_holder.h"

class txmTEXTURE;
struct cdtRESULT;

class sfxSCORCH_CONFIG : public sfxSECTION_HOLDER {
public:
    // A new, empty table (no rules, no default rule).
    static dsREF_PTR<sfxSCORCH_CONFIG> Create();

    const char* DefaultKey() const override { return "scorch_marks"; }
    // Keeps the section and reads its rules in place of the old ones (a
    // null section: none).
    void Assign(psSECTION section) override;

    void AddRef() { ++m_refCount; }
    void Release()
    {
        if (--m_refCount <= 0)
            delete this;
    }

    // The decal type of the material (above).
    dsSTRID GetTypeForMaterial(int32_t materialId) const;
    // The same for the material at a hit, of a texture, of a name.
    dsSTRID GetTypeForHit(const cdtRESULT& hit) const;
    dsSTRID GetTypeForTexture(const txmTEXTURE* texture) const;
    dsSTRID GetTypeForName(const char* materialName) const;
    // Asks for the mark of the hit's material: a request on the hit, along
    // its surface normal, from `source`, to the registry's CreateScorch.
    // False when the type is "null" or the registry refuses (or is absent).
    bool CreateForHit(const cdtRESULT& hit, const void* source) const;

    int32_t GetRuleCount() const { return int32_t(m_rules.size()); }
    // The decal type of rule i; the null id out of range.
    dsSTRID GetRuleType(int32_t i) const
    {
        return i >= 0 && i < GetRuleCount() ? m_rules[size_t(i)].scorchType : dsSTRID();
    }
    int32_t GetDefaultRule() const { return m_defaultRule; }

    // zlib's CRC-32 (from 0) of the text.
    static uint32_t HashName(const char* text);

private:
    struct RULE {
        std::vector<int32_t> materials;
        dsSTRID scorchType;
    };
    std::vector<RULE> m_rules;
    int32_t m_defaultRule = -1;
};
