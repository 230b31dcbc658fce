// The vibration actions of the rule language (sml_registry.h), which make a
// player's game pad vibrate:
//   StartVibration(preset)   starts the input devices' preset by name
//   StopVibration(preset)    stops it
//   SetVibration(...)        hands the pads a vibration record:
//     name, "stop"                        stop the named vibration (flags 3)
//     low, high, duration                 flags 1
//     name, low, high, duration           flags 1 + 4
//     name, low, high, duration, mode     flags 1 + 4, + 0x10 for "ignoretime"
// Numbers are decimal text (no number reads 0); the duration is seconds,
// kept in whole milliseconds, "inf" giving -1 (until stopped). Other
// argument counts, and a two-argument form whose second word is not
// "stop", fail the compilation with the syntax code and "Wrong parameters
// count for action NAME". Equal records share one entry of the action's
// table, and a compiled call keeps the entry's index.
//
// The subject is the running machine's actor when it is a local player,
// else the holder of its first weapon property when that is one; the calls
// go to the vibration of the subject's player input context (the devices of
// its pad). No subject, input or devices: nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

class gsiCONTEXT_VIBRATION;
struct gsiVIBRATION_REQUEST;
class iaIACTOR;

// The player whose pad the actions vibrate (above); null without one.
iaIACTOR* wsFindVibrationSubject(iaIACTOR* actor);
// The vibration of the player's input context (its pad); null without a
// player input or context. The camera shakes reach pads through it.
gsiCONTEXT_VIBRATION* wsGetPadVibration(iaIACTOR* player);
// The SetVibration record at a compiled index; null out of range.
const gsiVIBRATION_REQUEST* wsGetVibrationRecord(int32_t index);
int32_t wsVibrationRecordCount();

// Adds the three actions to the rule-language registry ("SetVibration",
// "StartVibration", "StopVibration"); a name registered already keeps its
// first handler. True when all three were added.
bool plrRegisterVibrationActions();
