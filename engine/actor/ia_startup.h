// The actor subsystem's start-up registrations: the interactive-actor and
// property-container script classes, the entity classes, the domain
// classes and the entity farm.
//
// iaInitActorClasses makes the property registry "properties" (reloadable,
// ".prop" files) with its root classes "prop_base" and "prop_container",
// then the other property roots (propRegisterClasses); the "entities"
// registry and the script function "CreateIA" are still to come. The other
// functions are the least the shell's start-up needs: each answers success
// and does nothing else yet; the owning subsystem builds it in place.
//
// Main thread only.
#pragma once

// Registers the actor and property registries and their root classes.
// False when a brand of the registry's name that is not the registry is
// already listed.
bool iaInitActorClasses();
// Deletes the property registry.
void iaReleaseActorClasses();
// Registers the entity classes and their script functions.
bool entInitEntities();
// Registers the domain classes.
bool gsInitDomains();
// Registers the entity farm.
bool gsInitFarm();
