// The actor subsystem's start-up registrations: the class-description
// registries the object model stands on, creation of actors by class name,
// and the entity, domain and farm registrations.
//
// iaRegisterActorClasses makes the registry "properties" (property
// classes, ".prop" files) with its roots "prop_base" and "prop_container"
// and the other property roots (propRegisterClasses), and the registry
// "entities" (actor classes, ".cls" files) with its root "iactor". Despite
// its name "entities" holds every actor class, not only entities: systems,
// domains and script-described actors are registered there too. It then
// binds the script function "CreateIA (nameClass : string, name : string) :
// object" on the script system's global object (when the run time has one)
// and registers the
// rule-language kinds actor programs use (sml/sml_actor_kinds.h).
//
// entInitEntities registers the entity classes (ent_entity.h) and binds the
// entity creation's script functions (ent_create.h). The farm registers
// itself (ent_farm.h, entFarmRegister); the domains register from the
// multiplayer game services (mpgame/dom_register.h).
//
// Main thread only.
#pragma once

#include <cstdint>

class BRAND_ENTRY;
class BRAND_KIND;
class iaIACTOR;

// The actor-class registry's name.
inline constexpr const char* iaBRAND_NAME = "entities";

// Makes both registries with their root classes (a registry made by an
// earlier start-up of the process is kept), binds "CreateIA" and registers
// the rule-language kinds. False when a brand of a registry's name that is
// not the registry is already listed, or a binding fails.
bool iaRegisterActorClasses();
// Deletes the "entities" registry, then the "properties" registry.
void iaReleaseActorClasses();
// The "entities" registry; null before iaRegisterActorClasses and after
// iaReleaseActorClasses.
BRAND_KIND* iaGetActorBrand();

// A new actor of the class (found ignoring letter case) with the class's
// description and update priority; not started, the caller owns it. Null
// for an unknown class or a class that makes no actor.
iaIACTOR* iaCreateActorByClass(const char* className);
// A new actor of the class, named `name` with update priority `priority`
// and started with the actor manager, when `isWanted` takes the actor made
// (the caller's kind: a class of that name from elsewhere may make
// others); null, nothing left behind, for an unknown class, an actor
// `isWanted` refuses or a refused start.
iaIACTOR* iaStartActorOfClass(const char* className, const char* name, int32_t priority,
                              bool (*isWanted)(const iaIACTOR*));
// The same for actors of OBJECT.
template <class OBJECT>
OBJECT* iaStartActorOfClass(const char* className, const char* name, int32_t priority)
{
    iaIACTOR* actor = iaStartActorOfClass(
        className, name, priority, [](const iaIACTOR* made) { return dynamic_cast<const OBJECT*>(made) != nullptr; });
    return static_cast<OBJECT*>(actor);
}
// A new actor of the entry's class: the class parsed, the object made by
// the entry's object factory, the class's prototype description set. Null
// when the entry or its factory is missing.
iaIACTOR* iaCreateFromEntry(BRAND_KIND* brand, BRAND_ENTRY* entry);

// The object factory of actor classes whose run-time objects are OBJECT
// (iaIACTOR or a class derived from it).
template <class OBJECT>
void* iaCreateActorObject()
{
    return static_cast<iaIACTOR*>(new OBJECT());
}

// Registers the entity classes ("entity", "ent_end_effect") in the actor
// registry and binds the creation script functions ("CreateEntity" and the
// others, ent_create.h); false without the registry.
bool entInitEntities();
