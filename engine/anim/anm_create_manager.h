// The animation manager of an entity's 3D instance, made from its class's
// manager configuration ("animMng": type, nameFile, curClass,
// nameDictSkel).
//
// The manager is the instance's animation set (objBODY_SET). The type
// "ANIM_MNG" and the empty type make the default manager, which receives
// the class's transition table (not owned; it must outlive the manager);
// "PROPS_MNG", "PROP_MNG_SIMPLE", "TRAN_CTRL_MNG" (the project of nameFile,
// its holding curClass, the dictionary nameDictSkel), "VAVOZU_MNG",
// "BANK_MNG" (the bank nameFile; the default manager without it) and
// "CINE_BANK_MNG" make their kinds (anm_mng_kinds.h); any other text
// (names are case-sensitive) makes none.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

class objBODY_SET;
class objINSTANCE;
struct animTRANSITION_SET;

struct animMNG_CONFIG {
    dsSTRING type;
    dsSTRING nameFile;
    dsSTRING curClass;
    dsSTRING nameDictSkel;
};

// A new manager for the instance (owned by the caller until attached with
// anmAttachBodySet), null for a kind that makes none.
objBODY_SET* animCreateManager(objINSTANCE* instance, const animMNG_CONFIG& config,
                               const animTRANSITION_SET* transitions);
