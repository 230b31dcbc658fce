// Fuzz target for object modifiers: any input is the text of a parameter
// script. Every ".objmod" file the registry asks for reads as the input
// (so "parentDesc" chains loop back into it), each top-level section's
// "modifiers" is merged into a property description, the input is also the
// property text of a model node (legacy "anim_uv_scroll" blocks), and the
// modifiers are made on a small model, started, run and stopped. Nothing
// may touch memory outside the input or leak; every entry has a
// description, and every animator goes with its modifier.
#include <cstdint>

#include "engine/ds/ds_strid.h"
#include "engine/env/prop_obj_mod_uv.h"
#include "engine/env/prop_obj_modifier.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_tex_anim.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_loader.h"
#include "engine/ps/ps_section.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

void Silent(const char*) {}

class INPUT_FILES final : public INCLUDE_PREPROCESSOR {
public:
    bool ReadFile(const char*, dsSTRING& out) override
    {
        out = text;
        return true;
    }
    dsSTRING text;
};

class FUZZ_MODIFIERS final : public propOBJ_MODIFIER {
public:
    m3dOBJECT* GetObject3D() override { return root; }
    m3dOBJECT* root = nullptr;
};

m3dOBJECT* Node(const char* name, m3dOBJECT* parent)
{
    auto* node = new m3dOBJECT();
    node->SetName(name);
    node->CreateGeometry();
    if (parent)
        parent->AddChild(node);
    return node;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static INPUT_FILES files;
    static const bool started = [] {
        tvxfuzz::StartDataSystem();
        psLoaderCreate();
        psLOADER::Get()->SetIncludePreprocessor(&files);
        osSetLogOutputHook(&Silent);
        osSetErrorOutputHook(&Silent);
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    files.text = dsSTRING(reinterpret_cast<const char*>(size ? data : nullptr), int(size));
    tvxfuzz::Check(objModCreateBrand() && objModRegisterUvScroll());
    const psSECTION root = psLOADER::Get()->ParseText(files.text, "", "", "fuzz.objmod");
    dsREF_PTR<propOBJ_MODIFIER_DESC> desc(new propOBJ_MODIFIER_DESC());
    for (int i = 0; i < root.Count(); ++i) {
        const psSECTION section = psSECTION::FromData(root.GetValueAt(i));
        const psSECTION modifiers = section.IsNull() ? psSECTION() : section.GetSectionDef("modifiers");
        if (!modifiers.IsNull())
            desc->MergeModifiers(modifiers, "fuzz");
    }
    m3dOBJECT* model = Node("model", nullptr);
    Node("shade", model)->properties = files.text;
    Node("door_l", model);
    Node("handle", model);
    {
        FUZZ_MODIFIERS property;
        property.root = model;
        property.SetDesc(desc.Get());
        property.CreateModifiers();
        for (const propOBJ_MODIFIER_DESC::ENTRY& entry : desc->GetModifiers()) {
            tvxfuzz::Check(entry.desc.Get() != nullptr);
            property.StartModifier(entry.name);
        }
        property.Update();
        texTickAnimations(0.25f);
        for (const propOBJ_MODIFIER_DESC::ENTRY& entry : desc->GetModifiers())
            property.StopModifier(entry.name);
        property.Term();
        for (const m3dOBJECT* node = model->firstChild; node; node = model->NextChild(node))
            tvxfuzz::Check(texCountAnimations(node, nullptr) == 0);
    }
    m3dOBJECT::DeleteTree(model);
    desc = dsREF_PTR<propOBJ_MODIFIER_DESC>();
    propReleaseObjModifiers();
    return 0;
}
