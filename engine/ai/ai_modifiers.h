// Behaviour modifiers: named numbers a level script (the unit's "SetPar")
// or the unit's parameters set on one AI unit to change how its behaviours
// act. Each name has one target in the unit's AI state record (aiSTATE):
// a flag (set above 0.5, cleared otherwise: 0.5 clears), an inverted flag
// (the name says the ability, the flag its absence: set below 0.5, so 0.5
// keeps the ability), or a number (stored as given, or raised to at least
// 0). Names compare case-sensitively and whole.
//
// aiUNIT::SetPar offers a name to the body controller first
// (aiBODY::SetSwitch) and, when it does not take it, to the behaviour
// components (aiSUBSYSTEMS::SetModifier): the state record's table, then
// every component that takes names of its own.
//
// Main thread only.
#pragma once

class aiSTATE;

// Applies the name's modifier to the record; false, nothing changed, for a
// name outside the table (or null).
//
// "delayOnAlertMin" raises the maximum to the new minimum when it lies
// below; "delayOnAlertMax" is stored without looking at the minimum, so a
// later maximum may lie below it (the draw then runs from the larger to
// the smaller). "timeStuckWait" and "smtDeathMaxDist" keep negative
// values; "delayOnAlertMin", "delayOnAlertMax", "distFlank" and
// "hoAimedShootExtraTime" store at least 0. A value that is not a number
// is refused (false, nothing changed).
bool aiSetStateModifier(const char* name, aiSTATE& state, float value);

// The value the record holds for the name: a flag as 1 or 0 (an inverted
// flag as the ability: 1 while its flag is clear), a number as stored.
// False for a name outside the table.
bool aiGetStateModifier(const char* name, const aiSTATE& state, float& out);
