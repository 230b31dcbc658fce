// Fuzz target for a breakable's saved physical state: any input is loaded
// into a fresh crate breakable (a crate of three leaves and a lamp hanging
// from the world by a constraint). Nothing may touch memory outside the
// buffer, leak or hang; a refused state leaves the breakable as it was
// made; a state that loads leaves a breakable whose own state reads back
// whole.
//
// Input layout: byte 0 bit 0 set: the crate asset's stamp is put in front
// of the rest (so that the sections behind it are reached); clear: the
// rest is the whole state.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_thread.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_rigid_object.h"
#include "engine/physkit/phys_snapshot.h"
#include "engine/physkit/phys_system_hk.h"
#include "fuzz/fuzz_check.h"

namespace {

physASSET_SHAPE Box(float half)
{
    physASSET_SHAPE box;
    box.kind = physASSET_SHAPE_BOX;
    box.halfExtents[0] = box.halfExtents[1] = box.halfExtents[2] = half;
    return box;
}

// The crate: body 0 breakable over a root and three leaves, body 1 the
// lamp on its constraint "pin".
physASSET Crate()
{
    physASSET asset;
    physASSET_SYSTEM& system = asset.systems.emplace_back();
    system.name = "crate";
    system.bodies.resize(2);
    system.bodies[0].name = "rb_crate";
    system.bodies[0].shape.kind = physASSET_SHAPE_LIST;
    system.bodies[1].name = "lamp";
    system.bodies[1].transform.position[1] = 3;
    system.bodies[1].shape = Box(0.25f);
    physASSET_CONSTRAINT& pin = system.constraints.emplace_back();
    pin.name = "pin";
    pin.bodyA = 1;
    pin.bodyB = -1;
    pin.pivotA[1] = 0.25f;
    pin.pivotB[1] = 3.25f;
    physASSET_BREAKABLE& tree = asset.breakables.emplace_back();
    tree.pieces.emplace_back().partName = "crate";
    for (int32_t i = 0; i < 3; ++i) {
        physASSET_PIECE& piece = tree.pieces.emplace_back();
        piece.parent = 0;
        piece.transform.position[0] = 0.5f * float(i);
        piece.shape = Box(0.25f);
        piece.partName = "piece_" + std::to_string(i);
        physASSET_CHILD& child = system.bodies[0].shape.children.emplace_back();
        child.transform = piece.transform;
        child.shape = piece.shape;
    }
    return asset;
}

struct WORLD {
    physSYSTEM_HK system;
    objSCENE scene;
    objTEMPLATE* tpl = nullptr;
    uint32_t stamp = 0;
    WORLD()
    {
        const float bounds[6] = {-100, -100, -100, 100, 100, 100};
        system.InitKit();
        system.CreateWorld(bounds);
        osSetThreadIndex(0);
        const physASSET asset = Crate();
        stamp = physAssetStamp(asset);
        std::vector<uint8_t> bytes;
        physWriteAsset(asset, bytes);
        tpl = scene.AllocTemplate();
        m3dOBJECT* root = new m3dOBJECT();
        root->SetName("crate");
        for (const char* name : {"piece_0", "piece_1", "piece_2", "lamp"}) {
            m3dOBJECT* node = new m3dOBJECT();
            node->SetName(name);
            root->AddChild(node);
        }
        m3dOBJECT::Renumber(root, 0);
        tpl->root = root;
        tpl->blobList = new objTPL_BLOB_LIST;
        tpl->blobList->AddCopy("hkxData", bytes.data(), int32_t(bytes.size()));
    }
};

WORLD& World()
{
    static WORLD* world = new WORLD();
    return *world;
}

// What the breakable is made of.
std::vector<btVector3> Look(physDESTRUCTIBLE* d)
{
    std::vector<btVector3> look;
    for (int32_t k = 0; k < d->Count(); ++k) {
        const btRigidBody* kit = static_cast<physRIGID_OBJECT*>(d->At(k))->GetKitBody();
        look.push_back(kit->getWorldTransform().getOrigin());
        look.push_back(kit->getLinearVelocity());
        look.push_back(btVector3(btScalar(d->FindBreakable(d->At(k)) != nullptr), 0, 0));
    }
    for (int32_t k = 0; k < d->CountConstraints(); ++k)
        look.push_back(btVector3(btScalar(d->IsConstraintEnabled(k)), 0, 0));
    return look;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WORLD& world = World();
    std::vector<uint8_t> state;
    if (size > 0 && (data[0] & 1) != 0) {
        const uint8_t* stamp = reinterpret_cast<const uint8_t*>(&world.stamp);
        state.assign(stamp, stamp + 4);
    }
    if (size > 0)
        state.insert(state.end(), data + 1, data + size);
    state.push_back(0);   // never an empty buffer; not part of the state

    objINSTANCE* instance = world.scene.CreateInstance(world.tpl, nullptr);
    instance->SetTemplateName("crate.tpl");
    physDESTRUCTIBLE* d = world.system.CreateBreakableFrom(instance, physBREAKABLE_DESC());
    tvxfuzz::Check(d != nullptr);
    const std::vector<btVector3> before = Look(d);
    fioFILE_MEM in;
    tvxfuzz::Check(in.OpenBuffer(state.data(), int32_t(state.size()), fioFLAG_READ));
    bool loaded = false;
    {
        physMEQ_LOCK lock;
        loaded = d->LoadState(&in, int32_t(state.size()) - 1, nullptr);
    }
    tvxfuzz::Check(in.GetPosition() <= int32_t(state.size()) - 1);
    if (!loaded) {
        tvxfuzz::Check(Look(d) == before);
    } else {
        // The restored breakable's own state reads back whole.
        fioFILE_MEM out;
        tvxfuzz::Check(out.OpenWrite(256, fioFLAG_WRITE));
        d->SaveState(&out, nullptr);
        const int32_t written = out.GetSize();
        fioFILE_MEM back;
        tvxfuzz::Check(back.OpenBuffer(out.GetBuffer(), written, fioFLAG_READ));
        physSNAPSHOT_READER reader(&back, written);
        int32_t stamp = 0;
        physSNAPSHOT_LIST bodies;
        std::vector<physSNAPSHOT_CONSTRAINT> constraints;
        std::vector<physSNAPSHOT_BROKEN> broken;
        tvxfuzz::Check(reader.I32(stamp) && uint32_t(stamp) == world.stamp);
        tvxfuzz::Check(physReadSnapshotBodies(reader, bodies) && physReadSnapshotConstraints(reader, constraints) &&
                       physReadSnapshotBroken(reader, broken));
        tvxfuzz::Check(back.GetPosition() == written);
        tvxfuzz::Check(int32_t(bodies.records.size()) == d->Count());
    }
    physAttachBodySet(instance, nullptr);
    world.scene.RemoveInstance(instance);
    world.system.GetOperations().ClearAll();
    return 0;
}
