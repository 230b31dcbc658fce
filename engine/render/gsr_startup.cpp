#include "engine/render/gsr_startup.h"

bool gsInitMirrors() { return true; }

bool gsInitGuiRender() { return true; }

bool gsInitScopeScreens() { return true; }

bool gsInitSceneRender() { return true; }

bool gsRegisterWorldScreens() { return true; }
