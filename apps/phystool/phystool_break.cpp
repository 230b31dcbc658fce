/*
 * Turns asset bytes into a breakable in a stepped physics world and prints where its pieces end
 * up. The asset is used in two forms: parsed, it gives the names for a hand-built node tree, and
 * as raw bytes it becomes a blob of the same template. The breakable is made from an instance of
 * that template, so both must be in place first. Breaks are requested before the first step, and
 * teardown is shared by success and a failed creation.
 */
#include "apps/phystool/phystool_break.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/phystool/phystool_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_system_hk.h"

namespace {

// True only if strtof consumes the whole text and the result is finite: "1.5" passes, while "",
// "1.5x" and "inf" fail. The value is overwritten even on failure.
bool Number(const char* text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

// The node name a body binds to: without "rb_" or "ragdoll_".
std::string NodeNameOf(const std::string& body)
{
    // At most one prefix is cut: "rb_ragdoll_arm" gives "ragdoll_arm", and a bare "rb_" gives an
    // empty name, which NodesOf skips.
    for (const char* prefix : {"rb_", "ragdoll_"})
        if (body.rfind(prefix, 0) == 0)
            return body.substr(std::strlen(prefix));
    return body;
}

// An instance's template: a root with one node per body and piece name.
m3dOBJECT* NodesOf(const physASSET& asset)
{
    std::vector<std::string> names;
    for (const physASSET_SYSTEM& system : asset.systems)
        for (const physASSET_BODY& body : system.bodies)
            names.push_back(NodeNameOf(body.name));
    for (const physASSET_BREAKABLE& tree : asset.breakables)
        for (const physASSET_PIECE& piece : tree.pieces)
            names.push_back(piece.partName);
    // The caller owns the returned tree; phystoolBreak frees it with DeleteTree.
    m3dOBJECT* root = new m3dOBJECT();
    root->SetName("phystool_root");
    std::vector<std::string> made;
    for (const std::string& name : names) {
        // One node serves all users of a name: a body "rb_door" and a piece "door" share the node
        // "door".
        if (name.empty() || std::find(made.begin(), made.end(), name) != made.end())
            continue;
        made.push_back(name);
        m3dOBJECT* node = new m3dOBJECT();
        node->SetName(name.c_str());
        root->AddChild(node);
    }
    m3dOBJECT::Renumber(root, 0);
    return root;
}

}   // namespace

int phystoolBreak(int argc, const char* const* argv, const std::vector<uint8_t>& bytes, std::FILE* out, std::FILE* err)
{
    if (argc < 3) {
        std::fputs("phystool: break needs an asset file\n", err);
        return 1;
    }
    m3dV impulse{0.0f, 0.0f, 0.0f};
    int frames = 90;
    for (int i = 3; i < argc; ++i) {
        // An incomplete triple falls through to the error below, so a partly written impulse is
        // never used.
        if (std::strcmp(argv[i], "-impulse") == 0 && i + 3 < argc && Number(argv[i + 1], impulse.x) &&
            Number(argv[i + 2], impulse.y) && Number(argv[i + 3], impulse.z)) {
            i += 3;
            continue;
        }
        float n = 0.0f;
        // Zero is allowed and prints the places before any step; "2.5" fails the floor test.
        if (std::strcmp(argv[i], "-frames") == 0 && i + 1 < argc && Number(argv[i + 1], n) && n >= 0.0f &&
            n <= 100000.0f && n == std::floor(n)) {
            frames = int(n);
            ++i;
            continue;
        }
        std::fprintf(err, "phystool: bad break argument \"%s\"\n", argv[i]);
        return 1;
    }
    physASSET asset;
    std::string problem;
    const bool valid = physReadAsset(bytes.data(), bytes.size(), asset, &problem);
    if (!valid) {
        std::fprintf(out, "invalid: %s\n", problem.c_str());
        return 1;
    }

    physSYSTEM_HK system;
    const std::unique_ptr<physRIGID_OBJECT> ground = phystoolStartWorldOnGround(system);

    objSCENE scene;
    objTEMPLATE* tpl = scene.AllocTemplate();
    tpl->root = NodesOf(asset);
    tpl->blobList = new objTPL_BLOB_LIST;
    // CreateBreakableFrom is handed no bytes, only the instance, so the asset travels on the
    // template.
    tpl->blobList->AddCopy("hkxData", bytes.data(), int32_t(bytes.size()));
    objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
    instance->SetTemplateName("phystool_break.tpl");
    m3dMATR at;
    at.SetTranslation(0.0f, 1.0f, 0.0f);
    instance->SetMatrix(at);
    physDESTRUCTIBLE* breakable = system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
    int status = 0;
    if (!breakable) {
        std::fprintf(err, "phystool: no breakable can be made of \"%s\"\n", argv[2]);
        status = 1;
    } else {
        // One request at the breakable's centre for each breakable body.
        for (int32_t k = 0; k < breakable->Count(); ++k)
            if (breakable->FindBreakable(breakable->At(k)))
                breakable->RequestBreak(breakable->At(k), breakable->GetCentre(), impulse);
        for (int f = 0; f < frames; ++f)
            system.Step(physNOMINAL_SUBSTEP);
        // The count is read afresh after the steps, and bodies that FindBreakable does not know
        // are left out.
        for (int32_t k = 0; k < breakable->Count(); ++k) {
            if (!breakable->FindBreakable(breakable->At(k)))
                continue;
            auto* object = static_cast<physRIGID_OBJECT*>(breakable->At(k));
            const m3dOBJECT* node = object->GetLink().GetNode(0);
            m3dMATR place;
            object->GetProxy()->GetTransform(place);
            std::fprintf(out, "piece %s %.3f %.3f %.3f %s\n", node ? node->GetName() : "-", double(place.m[3][0]),
                         double(place.m[3][1]), double(place.m[3][2]),
                         object->GetProxy()->IsActive() ? "awake" : "asleep");
        }
    }
    // The body set is detached while the instance's nodes still exist. The tree is deleted next,
    // and the null root keeps the template from pointing at freed nodes.
    physAttachBodySet(instance, nullptr);
    m3dOBJECT::DeleteTree(tpl->root);
    tpl->root = nullptr;
    if (ground)
        system.RemoveFromWorld(ground.get());
    return status;
}
