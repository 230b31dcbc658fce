// The AI's navigation script functions: "NavLink", "NavLinkSingle",
// "NavUnLink" and "NavUnLinkSingle" on the script run time's global class.
//
// Each looks the nav system up by name among the level's systems (through
// the AI system's navigation manager) and edits the link between two
// waypoints named in the manager's waypoint set (navLinkByName,
// engine/nav/nav_manager.h): NavLink links both ways, NavLinkSingle from A to
// B, NavUnLink removes both directions and NavUnLinkSingle the one from A to
// B. A smart-object name, when given, goes on the link from A to B. Each
// answers false, changing nothing, for an unknown system or waypoint, an
// unusable waypoint, or waypoints the system lacks; scripts see only the
// boolean.
//
// Main thread only.
#pragma once

class sslSystem;

// Registers the four functions once on the system's global class (a second
// call finds them and does nothing); false when a registration fails.
bool aiRegisterNavScriptFunctions(sslSystem& system);
// The same on the process-wide run time; true while it has no global class
// yet (nothing to bind).
bool aiRegisterNavScriptFunctions();
