/*
 * Puts the package system under an actor so that the actor manager's messages drive it. Start-up
 * makes the system only where the platform offers a content-pack service, publishes it, then
 * registers the class, creates the actor and hands the system over to it. The actor's destructor
 * deletes the system, and the global names the actor only after a successful start.
 */
#include "engine/levelsys/gs_package_sys_actor.h"

#include <new>

#include "engine/actor/brand.h"
#include "engine/actor/ia_actor_class.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_data.h"
#include "engine/level/gs_package_sys.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "platform/plt_content_packs.h"

namespace {
constexpr const char* kPackageClassName = "gs_package_sys";
constexpr const char* kScriptClass = "gs_package";
constexpr const char* kObjectName = "gs_package_sys";
constexpr int32_t kUpdateMessage = 1000;
constexpr int32_t kLevelStartedMessage = 1012;

gsPACKAGE_SYS_ACTOR* gPackageActor = nullptr;

void NativeIsBusy(void* owner, int, dsDATA*, dsDATA* result, sslOBJ_REF)
{
    // The untyped owner is cast back to the actor base first and only then checked for the derived
    // type. Without such an actor or its system the answer is false.
    auto* actor = static_cast<iaIACTOR*>(owner);
    auto* holder = actor ? dynamic_cast<gsPACKAGE_SYS_ACTOR*>(actor) : nullptr;
    if (result)
        *result = dsDATA(holder && holder->GetSystem() && holder->GetSystem()->IsBusy());
}

// The description of "gs_package_sys": the actor's, with "IsBusy" on its
// script class "gs_package".
class PACKAGE_SYS_DESC : public iactor {
public:
    bool RegisterScriptMethods() override
    {
        if (!iactor::RegisterScriptMethods())
            return false;
        // A false here means there is nothing to bind now and counts as success; the base methods
        // are already registered.
        if (!BeginOwnBinding(m_bound, true))
            return true;
        return GetClass().AddCbFunc("IsBusy() : bool", &NativeIsBusy, kScriptClass, &m_isBusy).IsOk();
    }

private:
    uint8_t m_bound = 0;
    int m_isBusy = -1;
};

bool RegisterClass()
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand)
        return false;
    if (brand->FindDesc(kPackageClassName))
        return true;
    static dsCLASS_MASK mask;
    BRAND_ENTRY* entry = iaRegisterActorClass<PACKAGE_SYS_DESC, gsPACKAGE_SYS_ACTOR>(brand, kPackageClassName, mask);
    auto* kind = dynamic_cast<BRAND_KIND_ENTRY*>(entry);
    if (!kind)
        return false;
    // The update pass hands the update to PreMessage.
    kind->updateThroughHandlers = true;
    return true;
}

}   // namespace

gsPACKAGE_SYS_ACTOR::~gsPACKAGE_SYS_ACTOR()
{
    delete m_system;
    if (gPackageActor == this)
        gPackageActor = nullptr;
}

gsPACKAGE_SYS_ACTOR* gsGetPackageSysActor() { return gPackageActor; }

int gsPACKAGE_SYS_ACTOR::PreMessage(int32_t id, intptr_t data, iaOBJECT* sender)
{
    if (m_system) {
        // The system gets its turn before the base handling, which follows for every message.
        if (id == kUpdateMessage)
            m_system->Update();
        else if (id == kLevelStartedMessage)
            m_system->OnLevelStarted();
    }
    return iaIACTOR::PreMessage(id, data, sender);
}

bool gsStartPackageSysActor(gsPACKAGE_SYS& system)
{
    iaIACTOR* made = RegisterClass() ? iaCreateActorByClass(kPackageClassName) : nullptr;
    auto* actor = made ? dynamic_cast<gsPACKAGE_SYS_ACTOR*>(made) : nullptr;
    if (!actor) {
        // A class of that name from elsewhere makes other actors.
        delete made;
        // The system is owned from the moment of the call, though passed by reference. Before
        // Adopt it has to be deleted directly; after it the actor's destructor does so, and the
        // failed start below deletes the actor alone.
        delete &system;
        return false;
    }
    actor->Adopt(&system);
    actor->SetName(dsSTRING(kObjectName));
    if (!iaMANAGER::Get().StartObject(actor, 0)) {
        delete actor;
        return false;
    }
    gPackageActor = actor;
    return true;
}

bool gsInitPackages()
{
    pltCONTENT_PACKS* service = pltGetContentPacks();
    if (!service)
        return true;
    auto* system = new (std::nothrow) gsPACKAGE_SYS(*service);
    if (!system)
        return false;
    // Published first, so the global is set by the time the actor starts.
    gsSetPackageSys(system);
    return gsStartPackageSysActor(*system);
}
