// The physics property's contact events: 1,000 contacts a frame handed to
// the property's OnContact, each firing CDT_HAPPENED and HIT_HAPPENED on
// script handlers, beside the same two script events raised directly with
// their arguments made beforehand (what remains is the contact's own
// work: finding the sides, the body index, the speeds, the weight class and
// the argument values). "allocs/event" counts the engine heap's allocations
// (every operator new goes there) per contact after a warm-up frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_template.h"
#include "engine/os/os_heap.h"
#include "engine/phys/phys_body_set.h"
#include "engine/physactor/phys_prop.h"
#include "engine/physkit/phys_world_listener.h"
#include "engine/ps/ps_loader.h"
#include "engine/ssl/ssl_system.h"

namespace {

constexpr int kContacts = 1000;

const char* const kHandlers = "var hits : int\n"
                              "override CDT_HAPPENED(*)\n  hits := hits + nmb\nend\n"
                              "override HIT_HAPPENED(*)\n  hits := hits + 1\nend\n";

// Two entities with a body each; the first has a "phys" property whose
// script object handles both events. Made once for the program.
struct WORLD {
    objSCENE scene;
    entENTITY* self = nullptr;
    entENTITY* other = nullptr;
    propPHYS* property = nullptr;
    sslOBJ_REF object;
    std::vector<physCOLLISION_EVENT> contacts;

    WORLD()
    {
        sslGetSystem()->Init();
        psLoaderCreate();
        iaMANAGER::Get().Init();
        iaRegisterActorClasses();
        entRegisterEntityClasses();
        propRegisterPhys();
        objSetScene(&scene);
        self = Entity("crate");
        other = Entity("barrel");
        BRAND_ENTRY* entry = propGetBrand()->FindDesc("phys");
        propGetBrand()->ParseDescTree(entry);
        property = dynamic_cast<propPHYS*>(propCreateObject(entry));
        auto* desc = dynamic_cast<propPHYS_DESC*>(entry->prototype.Get());
        property->SetDesc(desc);
        property->Attach(self, propCREATE_CONTEXT{});
        desc->BuildClass(false, false);
        const sslCLASS_REF cls = sslGetSystem()->CreateClass(desc->GetClass());
        cls.ParseScript(kHandlers, "bench");
        object = sslGetSystem()->CreateObject(cls, "phys", property);
        property->SetSslObj(object);
        property->Init();
        physCOLLISION_EVENT contact;
        contact.link = &physGetBodySet(self->GetInstance())->At(0)->GetLink();
        contact.other = &physGetBodySet(other->GetInstance())->At(0)->GetLink();
        contact.normalSpeed = -2.0f;
        contact.velocity = m3dV{3.0f, 0.0f, 0.0f};
        contact.point = m3dV{0.0f, -1.0f, 0.0f};
        contact.normal = m3dV{0.0f, 1.0f, 0.0f};
        contacts.assign(kContacts, contact);
    }
    // An entity on an instance of its own with a body set of one body.
    entENTITY* Entity(const char* name)
    {
        objTEMPLATE* tpl = scene.AllocTemplate();
        m3dOBJECT* root = m3dOBJECT::Create();
        root->SetName(name);
        tpl->AdoptRoot(root);
        auto* entity = new entENTITY();
        objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
        entity->SetInstance(instance);
        auto* set = new physBODY_SET(instance, physRB_PARAMS{});
        physAttachBodySet(instance, set);
        auto* body = new physBODY(instance);
        body->GetLink().SetNode(0, instance->GetRootObject());
        set->Add(body);
        return entity;
    }
};

WORLD& World()
{
    static WORLD* world = new WORLD;
    return *world;
}

void BM_ContactEvents(benchmark::State& state)
{
    WORLD& world = World();
    const auto frame = [&world] {
        for (const physCOLLISION_EVENT& contact : world.contacts)
            world.property->OnContact(contact);
    };
    frame();
    const int64_t before = dsHeapGetAllocationCount();
    for (auto _ : state)
        frame();
    state.counters["allocs/event"] =
        double(dsHeapGetAllocationCount() - before) / double(state.iterations() * kContacts);
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ContactEvents);

void BM_DirectScriptEvents(benchmark::State& state)
{
    WORLD& world = World();
    const auto* desc = dynamic_cast<const propPHYS_DESC*>(world.property->GetDesc());
    const int cdt = desc->GetEventIndex(physEVENT_CDT_HAPPENED);
    const int hit = desc->GetEventIndex(physEVENT_HIT_HAPPENED);
    dsDATA cdtArguments[2] = {dsMakeIntData(0), dsDATA::FromBool(false)};
    dsDATA hitArguments[5] = {dsDATA::FromString(dsSTRING("crate")), dsDATA::FromBool(false), dsDATA::FromFloat(10.8f),
                              dsDATA::FromString(dsSTRING("default")), dsDATA::FromString(dsSTRING("barrel"))};
    for (auto _ : state) {
        for (int i = 0; i < kContacts; ++i) {
            world.object.HandleEvent(cdt, 2, cdtArguments);
            world.object.HandleEvent(hit, 5, hitArguments);
        }
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_DirectScriptEvents);

}   // namespace
