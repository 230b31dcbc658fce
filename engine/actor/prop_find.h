// Property lookup by class: the first property of a class in a property
// tree.
//
// A property is of class K, or of a class derived from K, when its class
// mask includes K's mask (dsCLASS_MASK::Includes). propFindByKind searches
// depth-first, children first: in a container every plain property's
// subtree in list order, then every named property's, and only then the
// container itself. Each member below is the search for one target class.
//
// The target classes belong to later subsystems. Their static class masks
// live here (propGetKindMask), and the registration of each class passes
// its mask to RegisterKindClass, so the searches need nothing of the class
// itself. A mask still all zero (the class is not registered) finds
// nothing.
//
// propFindFirstOfKindCached finds the first "gravity" property among the
// plain properties and remembers, in each container, the index that led to
// it (the tree of a container does not change after its creation).
//
// Main thread only. No search allocates.
#pragma once

#include "engine/actor/prop_base.h"
#include "engine/os/ds_class_mask.h"

class propCONTAINER;

// The target classes of the searches.
enum propFIND_KIND : int {
    propKIND_USE_PROCESSOR,     // "use_processor"
    propKIND_PLAYER_CAMERA,     // "plr_camera"
    propKIND_GAME_INFO,         // "game_info" and the classes under it
    propKIND_SYNCABLE_ENTITY,   // "prop_syncable_entity"
    propKIND_FIREABLE,          // "main"
    propKIND_WPN_LIST_BASE,     // "wpn_list_base"
    propKIND_MP_OWNER_REF,      // "prop_mp_owner_ref"
    propKIND_FSM,               // "fsm"
    propKIND_WEAPON,            // "weapon"
    propKIND_SMT,               // "prop_smt"
    propKIND_PHYS_CONT,         // "phys_cont"
    propKIND_PHYS,              // "phys"
    propKIND_BODY_FSM,          // "body_fsm"
    propKIND_WPN_LIST,          // "wpn_list"
    propKIND_EXPLOSIVE,         // "explosive"
    propKIND_GRAVITY,           // "gravity"
    propKIND_SYNCABLE,          // "prop_syncable"
    propKIND_PLR_INPUT,         // "plr_input"
    propKIND_FLY_CAMERA,        // "fly_camera"
    propKIND_GIBS,              // "gibs", the gib body
    propKIND_TURRET,            // "turret"
    propKIND_COUNT
};

// The static class masks of the target classes, by kind.
extern dsCLASS_MASK propKIND_MASKS[propKIND_COUNT];

inline dsCLASS_MASK& propGetKindMask(propFIND_KIND kind) { return propKIND_MASKS[kind]; }

// The first property of `root`'s tree (root included) whose class mask
// includes `target`; null when none, for a null root, or for an empty target.
propBASE* propFindByMask(propBASE* root, const dsCLASS_MASK& target);

// The search for one target class.
template <propFIND_KIND KIND>
inline propBASE* propFindByKind(propBASE* root)
{
    return propFindByMask(root, propKIND_MASKS[KIND]);
}

inline propBASE* propFindUseProcessor(propBASE* root) { return propFindByKind<propKIND_USE_PROCESSOR>(root); }
inline propBASE* propFindPlayerCamera(propBASE* root) { return propFindByKind<propKIND_PLAYER_CAMERA>(root); }
inline propBASE* propFindGameInfo(propBASE* root) { return propFindByKind<propKIND_GAME_INFO>(root); }
inline propBASE* propFindSyncableEntity(propBASE* root) { return propFindByKind<propKIND_SYNCABLE_ENTITY>(root); }
inline propBASE* propFindFireable(propBASE* root) { return propFindByKind<propKIND_FIREABLE>(root); }
inline propBASE* propFindWpnListBase(propBASE* root) { return propFindByKind<propKIND_WPN_LIST_BASE>(root); }
inline propBASE* propFindMpOwnerRef(propBASE* root) { return propFindByKind<propKIND_MP_OWNER_REF>(root); }
inline propBASE* propFindFsm(propBASE* root) { return propFindByKind<propKIND_FSM>(root); }
inline propBASE* propFindWeapon(propBASE* root) { return propFindByKind<propKIND_WEAPON>(root); }
inline propBASE* propFindSmt(propBASE* root) { return propFindByKind<propKIND_SMT>(root); }
inline propBASE* propFindPhysCont(propBASE* root) { return propFindByKind<propKIND_PHYS_CONT>(root); }
inline propBASE* propFindPhys(propBASE* root) { return propFindByKind<propKIND_PHYS>(root); }
inline propBASE* propFindBodyFsm(propBASE* root) { return propFindByKind<propKIND_BODY_FSM>(root); }
inline propBASE* propFindGibs(propBASE* root) { return propFindByKind<propKIND_GIBS>(root); }
inline propBASE* propFindTurret(propBASE* root) { return propFindByKind<propKIND_TURRET>(root); }
inline propBASE* propFindWpnList(propBASE* root) { return propFindByKind<propKIND_WPN_LIST>(root); }
inline propBASE* propFindPlrInput(propBASE* root) { return propFindByKind<propKIND_PLR_INPUT>(root); }
inline propBASE* propFindFlyCamera(propBASE* root) { return propFindByKind<propKIND_FLY_CAMERA>(root); }
inline propBASE* propFindExplosive(propBASE* root) { return propFindByKind<propKIND_EXPLOSIVE>(root); }

// The cached search for the first "gravity" property among `root`'s plain
// properties: a plain property answers itself when it matches; a container
// answers through its cached index (-1: null), or searches its plain
// properties in order once and caches the index of the first that yields a
// property (-1 for none). Named properties are not searched; a container is
// never the answer. The cache serves this one target class.
propBASE* propFindFirstOfKindCached(propBASE* root);
