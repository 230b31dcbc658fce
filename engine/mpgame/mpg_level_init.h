// The level initialisation entity "mp_level_init" (parent "entity") and the
// game modes' script functions that raise its events.
//
// The class adds no behaviour to the entity: it declares the script events
// "OnLevelInit()", "OnMPLevelInit()", "OnLevelTerm()" and "OnMPLevelTerm()"
// so that a level's script says what happens when its game starts and
// ends. The global script functions "FireLevelInit(obj : object)" and
// "FireLevelTerm(obj : object)" raise on the object, by name and without
// arguments, "OnLevelInit" then "OnMPLevelInit", respectively "OnLevelTerm"
// then "OnMPLevelTerm"; an event the object's class lacks is skipped.
//
// Main thread only.
#pragma once

#include "engine/actor/ent_desc.h"
#include "engine/ssl/ssl_obj_ref.h"

inline constexpr const char mpLEVEL_INIT_CLASS[] = "mp_level_init";

class mpLEVEL_INIT_DESC : public entity {
protected:
    // The entity keys; the first description parsed declares the four
    // events on its script class.
    bool ParseFields(const psSECTION& section, const char* context) override;

private:
    uint8_t m_bound = 0;
};

// Raises "OnLevelInit" then "OnMPLevelInit" on the object (nothing for a
// null one).
void mpFireLevelInit(const sslOBJ_REF& object);
// Raises "OnLevelTerm" then "OnMPLevelTerm".
void mpFireLevelTerm(const sslOBJ_REF& object);

// Binds the two global functions and registers "mp_level_init" under
// "entity" (once each); each waits for what it is bound in (the script
// system's global object, the entity classes). False when the functions do
// not bind or the class does not register.
bool mpLevelInitRegister();
