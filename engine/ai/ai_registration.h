// The AI subsystem's class registration and its start-up and shut-down.
//
// aiRegisterClasses installs the units' pushed notice and the actors' unit
// questions (ai_unit.h), registers the AI's own classes in this order:
// "A8" on "iactor" (the AI system actor, priority 44, its description
// aiGLOBAL_DESC carrying the global AI script table, ai_global_desc.h), "CACHE8" on
// "iactor" (priority 40), "ai_brain" on "entity" (the AI units with their
// aiBRAIN_DESC, priority 46; its class mask is what aiIsBrain tests) and
// "ai_squad" on "entity"; then the AI spawn domains (gsDomainAiRegister,
// ai_spawn.h), so it runs after the entity classes and the standard domain
// kinds, and the navigation domains (navRegisterDomains);
// aiShutdownClasses releases both domain systems. aiStartup takes the AI
// manager (the game AI makes it), names it "AI" before starting it (its
// script object, "$AI" in level scripts, takes the name), creates "CACHE8" by class
// name and starts both; its data (aiSYSTEM::LoadData) comes with the first
// unit (aiEnsureStarted) or level start. aiShutdown removes both and
// forgets them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"

class aiSYSTEM;
class sslSystem;

inline constexpr const char* aiSYSTEM_CLASS = "A8";
inline constexpr const char* aiBRAIN_CLASS = "ai_brain";
inline constexpr const char* aiSQUAD_CLASS = "ai_squad";
inline constexpr int32_t aiSYSTEM_PRIORITY = 44;

// False when a registration fails.
bool aiRegisterClasses();
// The four AI classes alone (what aiRegisterClasses registers first), after
// the entity classes (entRegisterEntityClasses) when they are missing;
// false without the actor registry or its "iactor" class.
bool aiRegisterUnitClasses();
void aiShutdownClasses();
// Registers the game AI's manager class on "A8" (its objects made by
// `create`, which must make an aiSYSTEM); false without "A8".
bool aiRegisterManagerClass(const char* name, BRAND_OBJECT_CREATE_FUNC create);
// False when the system is null or either actor does not start (the
// system is then not taken).
bool aiStartup(aiSYSTEM* system);
void aiShutdown();
// Makes the AI system actor by its class ("A8") and runs aiStartup, unless
// a system is there (its LoadData then); the first AI unit of a level
// calls it. False when the
// class is missing or the start-up fails.
bool aiEnsureStarted();

// Registers the sparser system "sparser_sys" (gs_sparser_sys.h) under
// "iactor" and the global script function "CreateSparserSys ()"; false
// without the actor brand.
bool sparserRegister();
