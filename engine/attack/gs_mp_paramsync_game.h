// What the parameter lists that cross the network need of the game's
// actors and damage (engine/mp gs_mp_paramsync.h): the entity hooks (a
// script object of an entity with a syncable-entity property travels as
// that entity's network id; an id comes back as the script object of the
// live entity registered under it) and the handler of the compact damage
// ("refSIMPLE_DAMAGE"), which travels as its wire record (keys
// "dmgSIMPLE_DAMAGE::..." of prop_fireable_mp): its wire copies are filled
// before sending and resolved into the type and the references after
// arrival.
//
// Main thread; run once by the player manager's start-up step.
#pragma once

void gsRegisterParamSyncGameHandlers();
