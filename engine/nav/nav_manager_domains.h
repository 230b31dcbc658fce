// Navigation domains: trigger volumes of the class "dom_nav" (on "domain")
// that name regions the AI can be sent to, held by the one domain system of
// the class "dom_nav_sys" (on "domain_sys"); a level lists them under the
// word "navigation".
//
// Main thread only.
#pragma once

class gsDOMAIN;
class gsDOMAIN_SYS;

inline constexpr const char* navDOMAIN_CLASS = "dom_nav";
inline constexpr const char* navDOMAIN_SYS_CLASS = "dom_nav_sys";

// Registers the two classes, makes and starts the system (once: a second
// call finds it). False when the actor registry or the system is missing.
bool navRegisterDomains();
// Removes the system and forgets it; nothing when there is none.
void navReleaseDomains();
// The navigation domain of the name, ignoring letter case; null when none
// or without the system.
gsDOMAIN* navFindDomain(const char* name);
// The system; null before registration and after release.
gsDOMAIN_SYS* navGetDomainSystem();
