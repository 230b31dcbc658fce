// Registrations of the gravity mechanics and of the game physics system's
// categories, each false on failure.
//
// Main thread only.
#pragma once

// The gravity manager droGRAVITY (class "dro_gravity", priority 70, started,
// subscribed to the physics notifications 1029 to 1033, told of gravity
// domain locks); dro_gravity_mng.h releases it. Once: a later call changes
// nothing.
bool droRegisterGravity();
// The gravity domain "dom_gravity" with its started system (kind "gravity"),
// the action domain "dom_act_vectorchange" with its own started system (kind
// "act_vectorchange", parent "dom_act", which must be registered), and the
// default gravity source. dro_gravity_domain.h releases them.
bool droRegisterGravityDomain();
// The game physics system's categories: "dro_base" and "default" under the
// category registry's root "base" (the registry is made when missing), and
// the class file "dro_phys_cat.cls" in the registry's list files. Once: a
// later call finds "dro_base" and changes nothing.
bool droRegisterPhysicsCategories();
