// The water entity: its table, its part scan and set-up, the point test
// and the class's registration.
#include "engine/env/env_water.h"

#include "engine/actor/brand.h"
#include "engine/actor/dom_domain.h"
#include "engine/actor/ia_startup.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/ds/ds_data.h"
#include "engine/env/fog_system.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/os/os_crash.h"
#include "engine/proptext/obj_prop_text.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"

namespace {

// Holds plain pointers and owns nothing. Init takes a slot, and both Term and the destructor give
// it back, so no entry outlives its entity.
entWATER* gWater[envMAX_WATER] = {};

// The water description is tried before its base, because a water source would pass the base test
// too and lose its texture names. A plain entity source leaves those names as they were.
void CopyWaterDesc(dscDESC* destination, const dscDESC* source)
{
    auto* to = dynamic_cast<entWATER_DESC*>(destination);
    if (!to || to == source)
        return;
    if (const auto* from = dynamic_cast<const entWATER_DESC*>(source))
        *to = *from;
    else if (const auto* base = dynamic_cast<const entity*>(source))
        static_cast<entity&>(*to) = *base;
}

enum class PART_KIND { NONE, FOG_DOMAIN, FOG_VIEW, WATER };

// A part without property text is ignored. Any other text counts as water unless a block says
// otherwise, and the fog domain test comes first, so it wins over "fog_view". A "domain" block of
// another type falls through to the later tests.
PART_KIND ClassifyPart(const m3dOBJECT* object)
{
    if (object->properties.Length() == 0)
        return PART_KIND::NONE;
    objPROP_TEXT text(object->properties);
    if (text.SelectBlock("domain", false) && text.IsValue("type", "fog"))
        return PART_KIND::FOG_DOMAIN;
    if (text.SelectBlock("fog_view", false))
        return PART_KIND::FOG_VIEW;
    return PART_KIND::WATER;
}

void ClearRenderStateTree(m3dOBJECT* root)
{
    // The complement works on int, hence the cast back to 16 bits.
    root->stateFlags = uint16_t(root->stateFlags & ~entOBJ_HIDDEN_RENDER);
    // The iterator advances in the loop condition, before Current is first read, and the loop ends
    // when Current is null.
    for (m3dOBJECT_ITER it(root); it.Next(), it.Current();)
        it.Current()->stateFlags = uint16_t(it.Current()->stateFlags & ~entOBJ_HIDDEN_RENDER);
}

}   // namespace

// --- the description ----------------------------------------------------------------------

entWATER_DESC::entWATER_DESC() { SetPriority(envWATER_PRIORITY); }

entWATER_DESC::~entWATER_DESC() = default;

bool entWATER_DESC::ParseFields(const psSECTION& section, const char* context)
{
    if (!entity::ParseFields(section, context))
        return false;
    // Puts the water priority back when the section names none, whatever the base parse has left
    // there.
    if (!section.HasKey("priority"))
        SetPriority(envWATER_PRIORITY);
    // The present value serves as the default, so a missing key keeps a name that was copied in
    // earlier.
    m_texDuDv = section.GetStringDef("texDuDv", m_texDuDv);
    m_texNormal = section.GetStringDef("texNormal", m_texNormal);
    m_texEmbmRefl = section.GetStringDef("texEmbmRefl", m_texEmbmRefl);
    return true;
}

// --- the entity ---------------------------------------------------------------------------

entWATER::entWATER() { SetUpdatePriority(envWATER_PRIORITY); }

// Term clears the slot too; this covers an entity that is destroyed without it.
entWATER::~entWATER()
{
    for (entWATER*& slot : gWater)
        if (slot == this)
            slot = nullptr;
}

int32_t entWATER::GetSlot() const
{
    for (int32_t i = 0; i < envMAX_WATER; ++i)
        if (gWater[i] == this)
            return i;
    return -1;
}

bool entWATER::Init(intptr_t data)
{
    if (!entENTITY::Init(data))
        return false;
    // An entity that already has a slot keeps it. When all slots are taken the entity still
    // starts, but GetSlot returns -1 and envIsPointInWater never asks it.
    if (GetSlot() < 0)
        for (entWATER*& slot : gWater)
            if (!slot) {
                slot = this;
                break;
            }
    SetEntityFlags(entFLAG_WATER);
    for (float& p : m_params)
        p = 0.0f;
    m_params[0] = 0.3f;
    m_params[1] = 0.3f;
    m_time = 0.0f;
    m_ready = 1;
    return true;
}

void entWATER::Term()
{
    // Leaves the table first, so that a lookup through it cannot find an entity whose lists are
    // being emptied.
    for (entWATER*& slot : gWater)
        if (slot == this)
            slot = nullptr;
    ReleaseTextures();
    m_parts.Clear();
    m_fogDomains.Clear();
    entENTITY::Term();
}

void entWATER::Update()
{
    entENTITY::Update();
    // Copies the game time and does not add up frame steps, so the value set in Init lasts only
    // until the first update.
    m_time = gsFRAME_STATE::GetGameTime();
}

bool entWATER::LevelStart()
{
    const bool started = entENTITY::LevelStart();
    // Runs after the base class's level start and regardless of its result, which is returned
    // unchanged.
    ScanParts();
    return started;
}

void entWATER::ScanParts()
{
    objINSTANCE* instance = GetInstance();
    m3dOBJECT* root = instance ? instance->GetRootObject() : nullptr;
    if (root) {
        // The parts' world heights are read below: the tree's matrices are
        // brought up to the instance's placement first.
        instance->Update(objDIRTY_TREE);
        // The root object's own parameters take precedence; the instance's are used only when the
        // root has none.
        psSECTION defaults = root->params.IsNull() ? instance->GetParams() : root->params;
        m3dOBJECT::SetFlagsOn(root, envWATER_ROOT_FLAG);
        // Emptied so that a second scan does not list parts twice. Without a root object this is
        // not reached and the earlier lists stay.
        m_parts.Clear();
        m_fogDomains.Clear();
        ReleaseTextures();
        fogSYSTEM* fog = fogFindSystem();
        // The nodes are collected first, so the walk is finished before the set-up starts changing
        // the parts' flags.
        dsVECTOR<m3dOBJECT*> nodes;
        m3dOBJECT::Walk(root, [&](m3dOBJECT* o) {
            nodes.Push(o);
            return true;
        });
        for (m3dOBJECT* part : nodes) {
            const PART_KIND kind = ClassifyPart(part);
            if (kind == PART_KIND::NONE || kind == PART_KIND::FOG_VIEW)
                continue;
            if (kind == PART_KIND::FOG_DOMAIN) {
                // The fog domain is matched by the part's name. Without a fog system, or with a
                // name it does not know, the part is passed over and adds nothing to the point
                // test.
                if (gsDOMAIN* domain = fog ? fog->FindDomain(part->GetName()) : nullptr)
                    m_fogDomains.Push(dsWEAK_REF<gsDOMAIN>(domain));
                continue;
            }
            psSECTION section = defaults;
            if (!part->params.IsNull()) {
                // The part's own parameters become the section, with the defaults linked to it.
                section = part->params;
                section.LinkSection(defaults);
            }
            if (!SetupWaterPart(part, section))
                break;
        }
        if (osDebugOutputOn())
            osDebugPrint(dsStrFormat("water: %s: %d surface%s, %d fog domain%s\n", GetName().CStr(), m_parts.Count(),
                                     m_parts.Count() == 1 ? "" : "s", m_fogDomains.Count(),
                                     m_fogDomains.Count() == 1 ? "" : "s")
                             .CStr());
    }
    m_ready = 1;
}

bool entWATER::SetupWaterPart(m3dOBJECT* part, const psSECTION& section)
{
    // The height first: the hide word's frozen bit stops the matrix passes
    // at the part.
    m3dV first = {0.0f, 0.0f, 0.0f};
    // Takes the height of vertex 0 alone. Each water part overwrites the last, so parts at 2 and
    // then 5 leave m_level at 5; a part without vertices changes nothing.
    if (part->vertexCount > 0 && part->GetVertexWorld(0, first))
        m_level = first.y;
    // Clears before it sets, so a bit found in both masks ends up set.
    part->hideFlags = (part->hideFlags & ~envWATER_HIDE_CLEAR) | envWATER_HIDE_SET;
    part->flags64[0] &= ~envWATER_COLLISION_CLEAR;

    const psSECTION water = section.IsNull() ? psSECTION() : section.GetSectionDef("WATER");
    dsSTRING cubeMap;
    float maxAmp = 0.0f;
    if (!water.IsNull()) {
        cubeMap = water.GetStringDef("reflCubemap", cubeMap);
        maxAmp = water.GetFloatDef("maxAmp", maxAmp);
    }
    if (m3dGEOM_DESC* geometry = part->GetDesc())
        geometry->bounds.Inflate(maxAmp);

    if (txmMANAGER* textures = txmGetManager()) {
        // Null when the entity has a description of another class; then only the cube map is
        // requested.
        const entWATER_DESC* desc = dynamic_cast<const entWATER_DESC*>(GetDesc());
        // Keeps a reference to each texture found until ReleaseTextures empties the list. A
        // texture the manager does not return is left out without an error.
        auto hold = [&](const dsSTRING& name, uint32_t flags) {
            if (txmTEXTURE* texture = textures->GetTexture(name.CStr(), flags))
                m_textures.Push(txmTEXTURE_REF(texture));
        };
        if (desc) {
            hold(desc->GetTexNormal(), 0);
            hold(desc->GetTexEmbmRefl(), 0);
        }
        hold(cubeMap, envWATER_CUBE_TEXTURE);
    }

    m_parts.Push(part);
    part->hideFlags |= m3dHIDE_COLLISION_OFF;
    part->flags64[1] |= envWATER_COLLISION_SET_HIGH;
    // Covers the part's whole subtree, so objects below it lose the hidden bit as well.
    ClearRenderStateTree(part);
    part->SetOpacity(envWATER_OPACITY);
    return true;
}

// Tests the fog domains and not the surfaces, so an entity without fog domains answers false for
// every point. Both height bounds are strict and the tolerance raises only the top: with yMin 0,
// yMax 10 and tolerance 0.5, a height of 10.4 is inside, while 10.5 and 0 are outside. The height
// reported is 10, without the tolerance.
bool entWATER::IsPointInWater(const m3dV& point, float tolerance, float* surfaceHeight) const
{
    for (const dsWEAK_REF<gsDOMAIN>& ref : m_fogDomains) {
        const gsDOMAIN* domain = ref.Get();
        // The references are weak, so a domain may have gone since the scan; it is skipped.
        if (!domain)
            continue;
        const cdtDOMAIN_VOLUME& volume = domain->GetVolume();
        if (point.y > volume.yMin && point.y < volume.yMax + tolerance && volume.ContainsPointFlat(point)) {
            if (surfaceHeight)
                *surfaceHeight = volume.yMax;
            return true;
        }
    }
    return false;
}

void entWATER::ReleaseTextures() { m_textures.Clear(); }

// --- the table and the class --------------------------------------------------------------

entWATER* envGetWater(int32_t slot) { return slot >= 0 && slot < envMAX_WATER ? gWater[slot] : nullptr; }

// Asks the table in slot order and stops at the first hit, so where waters overlap the lowest slot
// gives the height. If none matches, surfaceHeight is left untouched, and the caller must check
// the result before reading it.
bool envIsPointInWater(const m3dV& point, float tolerance, float* surfaceHeight)
{
    for (entWATER* water : gWater)
        if (water && water->IsReady() && water->IsPointInWater(point, tolerance, surfaceHeight))
            return true;
    return false;
}

bool waterRegister()
{
    BRAND_KIND* brand = iaGetActorBrand();
    // The entity classes register once, whichever start-up step comes first.
    if (!brand || !entRegisterEntityClasses())
        return false;
    // Allows repeated calls: a class that is already known is not registered again.
    if (!brand->FindDesc(envWATER_CLASS))
        BrandRegisterKindClass(brand, envWATER_CLASS, "entity", &BrandCreateDesc<entWATER_DESC>, &CopyWaterDesc,
                               &iaCreateActorObject<entWATER>, entity::ClassMask(), &iactor::ClassMask());
    // The result comes from a fresh lookup, so it is true both for a class registered just now and
    // for one that was there before.
    return brand->FindDesc(envWATER_CLASS) != nullptr;
}
