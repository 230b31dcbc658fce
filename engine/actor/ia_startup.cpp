/*
 * Sets up the two class registries, properties first and actors second, binds the script function
 * that creates actors, and hands the rule language a table of functions that work on actors.
 * Creation runs along one path: a class name is looked up in the registry, the entry is parsed,
 * its factory makes the object, and the class description and priority are set. The actor is then
 * named and started with the manager; if the start is refused, the code that asked for the actor
 * deletes it.
 */
#include "engine/actor/ia_startup.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_create.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_desc.h"
#include "engine/actor/ia_manager.h"
#include "engine/actor/prop_base.h"
#include "engine/actor/prop_container.h"
#include "engine/os/os_stand_in.h"
#include "engine/sml/sml_actor_kinds.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The "entities" registry: actor classes, ".cls" files (the registry
// default).
class iaBRAND final : public BRAND_KIND {
public:
    // The name passed here is the key iaGetActorBrand searches by, so both must use the same
    // constant.
    iaBRAND() : BRAND_KIND(iaBRAND_NAME, false) {}
};

int32_t AddStateNameOf(dscDESC* desc, const char* name)
{
    // A null description, or one that is not an actor's, fails the cast and gives -1.
    iactor* actorDesc = dynamic_cast<iactor*>(desc);
    return actorDesc ? actorDesc->AddStateName(name) : -1;
}

bool TestStateBitOf(void* actor, int32_t bit) { return static_cast<iaIACTOR*>(actor)->GetStateBits().Test(bit); }

int32_t FindSoundOf(dscDESC* desc, dsSTRID name)
{
    const iactor* actorDesc = dynamic_cast<iactor*>(desc);
    return actorDesc ? actorDesc->GetSounds().Find(name) : sndNO_SOUND;
}

// The rule kinds' sound operations: the class's sound by handle, at the
// locator's node (none: the actor's place) with the gain, unless the
// actor's sounds are blocked.
void PlaySoundOf(void* actor, int32_t sound, float gain, dsSTRID locator)
{
    // The cast from void* is unchecked: the pointer passed must have been an iaIACTOR* before it
    // became void*.
    iaIACTOR* owner = static_cast<iaIACTOR*>(actor);
    const iactor* desc = owner->GetClassDesc();
    // An actor can be without a class description (iaCreateFromEntry may set null); the id then
    // stays invalid and nothing is played.
    const dsSTRID id = desc ? desc->GetSounds().NameOf(sound) : dsSTRID();
    if (!id.IsValid())
        return;
    sndPLAY_PARAMS params;
    params.volume = gain;
    owner->PlaySoundEx(id, &params, locator.IsValid() ? locator.GetStr() : "", false);
}

void MuteSoundOf(void* actor, int32_t sound, bool now)
{
    iaIACTOR* owner = static_cast<iaIACTOR*>(actor);
    const iactor* desc = owner->GetClassDesc();
    const dsSTRID id = desc ? desc->GetSounds().NameOf(sound) : dsSTRID();
    if (!id.IsValid())
        return;
    (void)now;   // every stop fades as the sound's event defines
    owner->StopSound(id);
}

void SetSoundLevelsOf(void* actor, int32_t first, int32_t second)
{
    // Both levels must be 0 or more, otherwise the range stays as it is: (2, 5) sets it, (2, -1)
    // changes nothing.
    if (first >= 0 && second >= 0)
        static_cast<iaIACTOR*>(actor)->GetSoundList().SetPriorityRange(first, second);
}

void ShowMsgOf(void* actor, const char* text) { static_cast<iaIACTOR*>(actor)->ShowMsg(text, 0.0f, "", false, true); }

// "CreateIA (nameClass : string, name : string) : object".
void CreateIA(int count, dsDATA* arguments, sslOBJ_REF self, dsDATA* result, sslOBJ_REF caller)
{
    (void)self;
    (void)caller;
    dsSTRING className;
    dsSTRING name;
    // A missing argument leaves its string as constructed, so a call with the class name alone
    // still goes on to create the actor.
    if (count > 0)
        arguments[0].GetString(className, dsCONV_EXPLICIT);
    if (count > 1)
        arguments[1].GetString(name, dsCONV_EXPLICIT);
    sslOBJ_REF object;
    if (iaIACTOR* actor = iaCreateActorByClass(className.CStr())) {
        // Named before the start, so the manager receives an actor that already has its name.
        actor->SetName(name);
        if (iaMANAGER::Get().StartObject(actor, 0)) {
            object = actor->GetSslObj();
        } else {
            // A refused start leaves the actor to its creator: it goes, with
            // its script object, as a refused entity does.
            const sslOBJ_REF made = actor->GetSslObj();
            if (made)
                sslGetSystem()->RemoveObject(made);
            delete actor;
        }
    }
    // Written on every path: an unknown class or a refused start returns the reference as
    // constructed, with no object in it.
    dsDataFromObjectRef(*result, object);
}

bool RegisterPropertyRoots()
{
    // An existing registry skips everything below, propRegisterClasses included, so effect
    // functions installed after the first run are not picked up here.
    if (propGetBrand())
        return true;
    propBRAND* brand = new propBRAND();
    // Nothing here lists the brand explicitly; the lookup checks that the name now leads to this
    // object. If a brand of another type holds the name, the lookup gives null and the new one is
    // deleted.
    if (propGetBrand() != brand) {
        delete brand;
        return false;
    }
    brand->SetReloadable(true);
    // Parents go first: "prop_container" names "prop_base" as its parent and passes that class's
    // mask.
    RegisterKindClass<propDESC, propBASE>("prop_base", "null", brand, propDESC::s_classMask, nullptr);
    RegisterKindClass<propCONTAINER_DESC, propCONTAINER>("prop_container", "prop_base", brand,
                                                         propCONTAINER_DESC::s_classMask, &propDESC::s_classMask);
    propRegisterClasses();
    return true;
}

bool RegisterActorRoot()
{
    if (iaGetActorBrand())
        return true;
    iaBRAND* brand = new iaBRAND();
    if (iaGetActorBrand() != brand) {
        delete brand;
        return false;
    }
    brand->SetReloadable(true);
    // The factory turns an iaIACTOR* into void*, and iaCreateFromEntry casts it back to exactly
    // that type. A factory that returned a derived pointer directly would break this.
    BrandRegisterKindClass(brand, "iactor", "null", &BrandCreateDesc<iactor>, &BrandCopyDesc<iactor>,
                           &iaCreateActorObject<iaIACTOR>, iactor::ClassMask(), nullptr);
    return true;
}

bool BindCreateIA()
{
    sslSystem* system = sslGetSystem();
    const sslCLASS_REF global = system->GetGlobalObject().GetClass();
    // Before the run time has its global object (programs that use only
    // the registries) there is nothing to bind on.
    if (global.IsNull())
        return true;
    const dsSTRID name("CreateIA");
    // A second registration in one process finds it bound.
    if (global.FindMember(name) >= 0)
        return true;
    return global.AddCbFuncEx("CreateIA (nameClass : string, name : string) : object", &CreateIA, "CreateIA", nullptr)
        .IsOk();
}

}   // namespace

bool iaRegisterActorClasses()
{
    // The actor root is tried only once the property registry stands. A failure here or below
    // leaves the registries already made in place; iaReleaseActorClasses deletes them.
    if (!RegisterPropertyRoots() || !RegisterActorRoot())
        return false;
    if (!BindCreateIA())
        return false;
    smlACTOR_ACCESS access;
    access.addStateName = &AddStateNameOf;
    access.testStateBit = &TestStateBitOf;
    access.findSound = &FindSoundOf;
    access.playSound = &PlaySoundOf;
    access.muteSound = &MuteSoundOf;
    access.setSoundLevels = &SetSoundLevelsOf;
    access.showMsg = &ShowMsgOf;
    access.levelOfText = &sndLevelOfText;
    return smlRegisterActorKinds(access);
}

void iaReleaseActorClasses()
{
    // Reverse of the order of creation. Each registry is looked up first, so a call with one or
    // both missing does nothing for those.
    if (BRAND_KIND* actors = iaGetActorBrand())
        delete actors;
    if (BRAND_KIND* properties = propGetBrand())
        delete properties;
}

BRAND_KIND* iaGetActorBrand()
{
    BRAND_LIST* list = BRAND_LIST::Existing();
    return list ? dynamic_cast<BRAND_KIND*>(list->FindBrand(iaBRAND_NAME)) : nullptr;
}

iaIACTOR* iaCreateFromEntry(BRAND_KIND* brand, BRAND_ENTRY* entry)
{
    // The cast of a null entry is null too, which lets iaCreateActorByClass pass on the result of
    // FindDesc unchecked.
    const BRAND_KIND_ENTRY* kind = dynamic_cast<const BRAND_KIND_ENTRY*>(entry);
    if (!brand || !kind || !kind->objectCreateFunc)
        return nullptr;
    // Parsing comes before the factory runs and before the prototype is read below, so the actor
    // is given the parsed description.
    brand->ParseDescTree(entry);
    // Every object factory of the registry makes an iaIACTOR
    // (iaCreateActorObject).
    iaIACTOR* actor = static_cast<iaIACTOR*>(kind->objectCreateFunc());
    if (!actor)
        return nullptr;
    // A prototype that is not an iactor sets a null description, so users of GetClassDesc have to
    // test it.
    actor->SetClassDesc(dynamic_cast<iactor*>(entry->prototype.Get()));
    return actor;
}

iaIACTOR* iaCreateActorByClass(const char* className)
{
    BRAND_KIND* brand = iaGetActorBrand();
    if (!brand || !className)
        return nullptr;
    iaIACTOR* actor = iaCreateFromEntry(brand, brand->FindDesc(className));
    if (actor && actor->GetClassDesc())
        actor->SetUpdatePriority(actor->GetClassDesc()->GetPriority());
    return actor;
}

iaIACTOR* iaStartActorOfClass(const char* className, const char* name, int32_t priority,
                              bool (*isWanted)(const iaIACTOR*))
{
    iaIACTOR* actor = iaCreateActorByClass(className);
    // The filter is called only with a real actor, and deleting null does nothing, so both
    // failures can share this branch.
    if (!actor || (isWanted && !isWanted(actor))) {
        delete actor;
        return nullptr;
    }
    actor->SetName(dsSTRING(name ? name : ""));
    // Replaces the priority taken from the class: with 10 in the class and 5 passed, the actor
    // starts at 5.
    actor->SetUpdatePriority(priority);
    if (!iaMANAGER::Get().StartObject(actor, 0)) {
        delete actor;
        return nullptr;
    }
    return actor;
}

// Needs the "entities" registry, so it has to run after iaRegisterActorClasses.
bool entInitEntities() { return entRegisterCreation(); }
