/*
 * Moves the textures of named objects on an entity's model, either at fixed speeds or by following
 * another object's position. A description takes its values from a section, and the modifier it
 * creates keeps a pointer back to it. Init finds the objects and puts paused animators on them;
 * from then on Start and Stop work only through the animators' pause bit. An animator can vanish
 * together with its object, which AnimatorGone records, so the other methods must cope with having
 * none left.
 */
#include "engine/env/prop_obj_mod_uv.h"

#include <cstring>
#include <string>

#include "engine/m3d/m3d_matrix.h"
#include "engine/obj/m3d_object.h"
#include "engine/ps/ps_section.h"

namespace {

void ObjModReadFloat(const psSECTION& section, const char* key, float& value)
{
    // Read into a local, so a missing key leaves the caller's value alone, be it the default or
    // one copied from a parent class.
    float read = 0.0f;
    if (section.GetFloat(key, read))
        value = read;
}

void ObjModReadBool(const psSECTION& section, const char* key, bool& value)
{
    int read = 0;
    if (section.GetBool(key, read))
        value = read != 0;
}

void ObjModReadString(const psSECTION& section, const char* key, dsSTRING& value)
{
    dsSTRING read;
    if (section.GetString(key, read))
        value = read;
}

// Every node under root (root first, then each child's subtree in order)
// whose name begins with the prefix.
void ObjModCollectByPrefix(m3dOBJECT* root, const std::string& prefix, std::vector<m3dOBJECT*>& out, int depth = 0)
{
    // The root counts as depth 0, so nodes down to depth 256 are tested and deeper ones are left
    // out.
    if (!root || depth > 256)
        return;
    // Compares just the prefix's length: "screen_" takes "screen_" and "screen_01", and an empty
    // prefix takes every node visited.
    if (std::strncmp(root->GetName(), prefix.c_str(), prefix.size()) == 0)
        out.push_back(root);
    for (m3dOBJECT* child = root->firstChild; child; child = root->NextChild(child))
        ObjModCollectByPrefix(child, prefix, out, depth + 1);
}

}   // namespace

// --- uv_scroll -----------------------------------------------------------------------------

void objMOD_UV_SCROLL_DESC::ReadParams(const psSECTION& section)
{
    ObjModReadFloat(section, "u_offset", uOffset);
    ObjModReadFloat(section, "u_speed", uSpeed);
    ObjModReadFloat(section, "v_offset", vOffset);
    ObjModReadFloat(section, "v_speed", vSpeed);
    ObjModReadBool(section, "isStartOnInit", isStartOnInit);
    ObjModReadString(section, "obj", obj);
}

objMOD_BASE* objMOD_UV_SCROLL_DESC::CreateModifier() const
{
    auto* modifier = new objMOD_UV_SCROLL();
    modifier->SetDesc(this);
    return modifier;
}

objMOD_UV_SCROLL::~objMOD_UV_SCROLL() { Release(); }

int32_t objMOD_UV_SCROLL::Init(propMODIFIER_OWNER& owner)
{
    const auto* desc = static_cast<const objMOD_UV_SCROLL_DESC*>(GetDesc());
    // A second Init while an animator is held returns 0 and leaves that animator as it was; after
    // Release or AnimatorGone a new one can be attached.
    if (!desc || m_controller)
        return 0;
    m3dOBJECT* target = m3dOBJECT::FindByName(owner.GetObject3D(), desc->obj.CStr());
    if (!target)
        return 0;
    auto* controller = new texUV_SCROLL(desc->uSpeed, desc->vSpeed, desc->uOffset, desc->vOffset);
    // Paused before it is attached, so the scroll cannot run until Start clears the bit.
    controller->controlFlags |= texANIM_PAUSED;
    if (!controller->Attach(target)) {
        delete controller;
        return 0;
    }
    // Ownership is claimed only after Attach succeeds; until then the animator belongs to this
    // function, which deletes it on failure.
    controller->SetOwner(this);
    m_controller = controller;
    m_target = target;
    if (desc->isStartOnInit)
        Start();
    return 1;
}

void objMOD_UV_SCROLL::Release()
{
    if (texUV_SCROLL* controller = m_controller) {
        // The pointer is cleared and the owner removed before the delete, so the dying animator
        // does not report back to a modifier that is letting it go. A repeated Release, as from
        // the destructor, finds null and does nothing.
        m_controller = nullptr;
        controller->SetOwner(nullptr);
        delete controller;
    }
    m_target = nullptr;
}

void objMOD_UV_SCROLL::Start()
{
    if (m_controller)
        m_controller->controlFlags &= ~uint32_t(texANIM_PAUSED);
}

void objMOD_UV_SCROLL::Stop()
{
    if (m_controller)
        m_controller->controlFlags |= texANIM_PAUSED;
}

bool objMOD_UV_SCROLL::IsRunning() const { return m_controller && !(m_controller->controlFlags & texANIM_PAUSED); }

// The animator is already being destroyed by its object, so the pointers are dropped and nothing
// is deleted. Start and Stop then do nothing and IsRunning gives false.
void objMOD_UV_SCROLL::AnimatorGone(texANIMATOR* animator)
{
    if (animator == m_controller) {
        m_controller = nullptr;
        m_target = nullptr;
    }
}

// --- uv_scroll_bound -----------------------------------------------------------------------

void objMOD_UV_SCROLL_BOUND_DESC::ReadParams(const psSECTION& section)
{
    ObjModReadBool(section, "isStartOnInit", isStartOnInit);
    ObjModReadString(section, "obj", obj);
    ObjModReadString(section, "objSource", objSource);
}

objMOD_BASE* objMOD_UV_SCROLL_BOUND_DESC::CreateModifier() const
{
    auto* modifier = new objMOD_UV_SCROLL_BOUND();
    modifier->SetDesc(this);
    return modifier;
}

objMOD_UV_SCROLL_BOUND::~objMOD_UV_SCROLL_BOUND() { Release(); }

int32_t objMOD_UV_SCROLL_BOUND::Init(propMODIFIER_OWNER& owner)
{
    const auto* desc = static_cast<const objMOD_UV_SCROLL_BOUND_DESC*>(GetDesc());
    if (!desc || !m_controllers.empty())
        return 0;
    m3dOBJECT* root = owner.GetObject3D();
    std::vector<m3dOBJECT*> targets;
    const char* name = desc->obj.CStr();
    // Only the text before the first "*" counts: "lamp_*_glass" collects by "lamp_". A lone "*"
    // gives an empty prefix and so collects the root and the whole tree.
    if (const char* star = std::strchr(name, '*'))
        ObjModCollectByPrefix(root, std::string(name, size_t(star - name)), targets);
    else if (m3dOBJECT* target = m3dOBJECT::FindByName(root, name))
        targets.push_back(target);
    m3dOBJECT* source = m3dOBJECT::FindByName(root, desc->objSource.CStr());
    if (targets.empty() || !source)
        return 0;
    for (m3dOBJECT* target : targets) {
        auto* controller = new texUV_SET();
        controller->controlFlags |= texANIM_PAUSED;
        // A target that refuses its animator is skipped and the others go on; Init reports 0 only
        // when none took one.
        if (!controller->Attach(target)) {
            delete controller;
            continue;
        }
        controller->SetOwner(this);
        m_controllers.push_back(controller);
    }
    m_source = source;
    // Start runs Update at once, so the source and the animators must be in place before this.
    if (desc->isStartOnInit)
        Start();
    return m_controllers.empty() ? 0 : 1;
}

void objMOD_UV_SCROLL_BOUND::Update(float)
{
    // The first animator speaks for the whole list, because Start and Stop change the pause bit of
    // all of them together.
    if (m_controllers.empty() || !m_source || (m_controllers.front()->controlFlags & texANIM_PAUSED))
        return;
    m_source->UpdateWorldMatrix();
    if (!m_source->localMatrix)
        m_source->AllocLocalMatrix();
    // Row 3 of the matrix holds the translation: a source at (0.25, 0.5, 7) gives the offset
    // (0.25, 0.5), and z is ignored. The frame time plays no part, so after a stop the offset is
    // simply the source's current position.
    const m3dMATR& local = m_source->GetLocal();
    for (texUV_SET* controller : m_controllers)
        controller->value = m3dV2{local.m[3][0], local.m[3][1]};
}

void objMOD_UV_SCROLL_BOUND::Release()
{
    std::vector<texUV_SET*> controllers;
    // Swapped out first, so the loop walks a list that AnimatorGone cannot erase from.
    controllers.swap(m_controllers);
    for (texUV_SET* controller : controllers) {
        controller->SetOwner(nullptr);
        delete controller;
    }
    m_source = nullptr;
}

void objMOD_UV_SCROLL_BOUND::Start()
{
    for (texUV_SET* controller : m_controllers)
        controller->controlFlags &= ~uint32_t(texANIM_PAUSED);
    // The pause bits must be cleared first, or Update would return without setting the offsets.
    Update(0.0f);
}

void objMOD_UV_SCROLL_BOUND::Stop()
{
    for (texUV_SET* controller : m_controllers)
        controller->controlFlags |= texANIM_PAUSED;
}

bool objMOD_UV_SCROLL_BOUND::IsRunning() const
{
    return !m_controllers.empty() && !(m_controllers.front()->controlFlags & texANIM_PAUSED);
}

void objMOD_UV_SCROLL_BOUND::AnimatorGone(texANIMATOR* animator)
{
    for (size_t i = 0; i < m_controllers.size(); ++i)
        if (m_controllers[i] == animator) {
            // Erasing shifts the later elements, so the loop ends here; each animator is in the
            // list once.
            m_controllers.erase(m_controllers.begin() + long(i));
            break;
        }
}

bool objModRegisterUvScroll()
{
    // The registry refuses a name already taken, so each class is looked up first; this lets a
    // repeated call succeed. Both classes are tried even when the first is refused.
    const bool scroll = objModGetBrand() && (objModGetBrand()->FindDesc("uv_scroll") ||
                                             objModRegisterClass<objMOD_UV_SCROLL_DESC>("uv_scroll", "base"));
    const bool bound =
        objModGetBrand() && (objModGetBrand()->FindDesc("uv_scroll_bound") ||
                             objModRegisterClass<objMOD_UV_SCROLL_BOUND_DESC>("uv_scroll_bound", "base"));
    return scroll && bound;
}
