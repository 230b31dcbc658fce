// The AI subsystem's class registration and its start-up and shut-down.
//
// aiRegisterClasses installs the units' pushed notice and the actors' unit
// questions (ai_unit.h), registers
// the AI's own classes ("CACHE8" on "iactor") and then the AI spawn domains
// (gsDomainAiRegister, ai_spawn.h), so it runs after the standard domain
// kinds, and the navigation script functions (ai_nav_script.h);
// aiShutdownClasses removes the
// spawn domains' system. aiStartup takes the AI system actor (the game AI
// makes it), creates "CACHE8" by class name and starts both; aiShutdown
// removes both and forgets them.
//
// Main thread only.
#pragma once

class aiSYSTEM;

// False when a registration fails.
bool aiRegisterClasses();
void aiShutdownClasses();
// False when the system is null or either actor does not start (the
// system is then not taken).
bool aiStartup(aiSYSTEM* system);
void aiShutdown();
