// The actor subsystem's start-up registrations: the interactive-actor and
// property-container script classes, the entity classes, the domain
// classes and the entity farm.
//
// The least the shell's start-up needs: each function below answers
// success and does nothing else yet; the owning subsystem builds it in
// place.
//
// Main thread only.
#pragma once

// Registers the interactive-actor, property-container and property-base
// script classes and their functions.
bool iaInitActorClasses();
// Registers the entity classes and their script functions.
bool entInitEntities();
// Registers the domain classes.
bool gsInitDomains();
// Registers the entity farm.
bool gsInitFarm();
