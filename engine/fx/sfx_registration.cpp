#include "engine/fx/sfx_registration.h"

#include "engine/os/os_stand_in.h"

TVX_STAND_IN("sfxRegisterEntity", "registers \"sfx_entity\"");
bool sfxRegisterEntity() { return true; }

TVX_STAND_IN("sfxRegisterEndEffectBases",
             "registers the end-effect base classes (\"ee_base\", \"ee_blood_base\", \"ee_shared\")");
bool sfxRegisterEndEffectBases() { return true; }

TVX_STAND_IN("effectRegister", "registers the effects \"effect\"");
bool effectRegister() { return true; }

TVX_STAND_IN("scorchRegister", "registers the scorch marks \"scr_base\" and the actor \"scorch_manager\"");
bool scorchRegister() { return true; }

TVX_STAND_IN("rainRegister", "registers the rain \"wfx_rain\"");
bool rainRegister() { return true; }
