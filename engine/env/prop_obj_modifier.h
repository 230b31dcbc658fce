// The property "prop_obj_modifier" (under "prop_ent"): an ordered list of
// named object modifiers (prop_obj_mod_base.h) on its entity's model, such
// as texture scrolls (prop_obj_mod_uv.h), started, stopped and sent events
// by name from scripts.
//
// The description's list comes from its parent (copied) and from the
// sub-section "modifiers" of its section. Each key there holding a section
// E names an entry N:
// - "remove" true takes the entry N out of the list (nothing when absent);
// - the base description is the list's entry named by E's "parent", else
//   the list's entry N; the type is the base's class, else E's "type"
//   (default N), a class of the registry or of a ".objmod" file;
// - the new description is a copy of the base (else of the type's
//   prototype) with E's keys read over it. With a "parent" base it is
//   appended; an existing N is replaced in place, or with "move" true taken
//   out and appended; a new N is appended.
// An entry of an unknown type makes no modifier and says so on the error
// output with the description it is in; so does a modifier that finds no
// target or source on the model (it stays inert).
//
// Legacy blocks: when the first property of a description starts, every
// object of its model whose property text has a block "anim_uv_scroll"
// adds the entry named after the object {"type" "uv_scroll", "obj" the
// object, "u_speed", "v_speed", "u_start", "v_start" as the block has
// them}; "u_start" and "v_start" are not the scroll's offset keys, so such
// a scroll starts at offset 0. It runs only once started.
//
// The property makes one modifier per entry in order when it starts (or,
// for an owner still without a model, at its first update after one
// appears), initialised on the owner's model; each frame it updates them
// in order; at its end each gets its release, then goes. Script calls:
// "StartModifier(name: string, par: params = null)",
// "StopModifier(name: string, par: params = null)" and
// "EventModifier(name: string, ev: string, par: params = null)" reach the
// first entry of that name; an unknown name does nothing. With
// TVX_DEBUG_OUTPUT a start says "modifiers: NAME: CLASS started".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/prop_base.h"
#include "engine/actor/prop_natives_desc.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/env/prop_obj_mod_base.h"

class m3dOBJECT;

class propOBJ_MODIFIER_DESC : public propNATIVES_DESC<propENT_DESC> {
public:
    struct ENTRY {
        dsSTRID name;
        dsREF_PTR<dscDESC> desc;
    };

    const dsCLASS_MASK& GetClassMask() const override;
    // The property keys, then a non-empty "modifiers" section (MergeModifiers).
    void ReadParams(const psSECTION& section, const char* context) override;
    // The merge of one "modifiers" section into the list (see the top);
    // `context` names the description in the lines of refused entries.
    void MergeModifiers(const psSECTION& modifiers, const char* context);
    // The legacy blocks of the model under root (once per description).
    void ReadModelBlocks(m3dOBJECT* root);

    const std::vector<ENTRY>& GetModifiers() const { return m_modifiers; }
    // The index of the first entry of the name; -1.
    int32_t FindModifier(dsSTRID name) const;
    // What the description was read as (its class's parse), for the lines
    // of modifiers that stay inert.
    const dsSTRING& GetContext() const { return m_context; }

    static dsCLASS_MASK s_classMask;

protected:
    sslNATIVE_LIST& Natives() const override;

private:
    std::vector<ENTRY> m_modifiers;
    dsSTRING m_context;
    bool m_modelRead = false;
};

class propOBJ_MODIFIER : public propENT, public propMODIFIER_OWNER {
public:
    ~propOBJ_MODIFIER() override;
    // Makes the modifiers when the owner has its model; true.
    bool Init() override;
    // Makes them when still missing, then updates each with the frame time.
    void Update() override;
    // The base's end, then each modifier's release, and they go.
    void Term() override;

    // The owner's model instance and its root object.
    m3dOBJECT* GetObject3D() override;
    objINSTANCE* GetInstance() override;

    // The script calls: the first entry of the name; false when none.
    bool StartModifier(dsSTRID name);
    bool StopModifier(dsSTRID name);
    bool EventModifier(dsSTRID name, const char* event, const dsPARAM_LIST_VIEW& params);

    int32_t GetModifierCount() const { return int32_t(m_modifiers.size()); }
    // The modifier of entry i (null for an entry that made none).
    objMOD_BASE* GetModifier(int32_t i) const;
    // Makes the modifiers once the owner has a model; true when made.
    bool CreateModifiers();

private:
    const propOBJ_MODIFIER_DESC* Desc() const;
    objMOD_BASE* Find(dsSTRID name);
    void DestroyModifiers();

    std::vector<objMOD_BASE*> m_modifiers;
    bool m_created = false;
};

// Makes the object-modifier registry with "base", "uv_scroll" and
// "uv_scroll_bound", and registers "prop_obj_modifier" under "prop_ent"
// once the property registry holds it; true when all are there.
bool propRegisterObjModifier();
