// A fog volume made from a level object: the object's own world box with
// the keys of its group's section and then its own section's "fogvolume",
// registered with the visibility domains it overlaps so that the
// visibility system hides it with them.
//
// Main thread, at level start (the fog system's preset rebuild).
#pragma once

class m3dOBJECT;
class psSECTION;

// Adds the volume of `object` (its name, its world box, colour (0, 0, 0,
// 0) before the keys; `groupSection` then the object's parameters), and,
// unless the object's properties hold "visibility_ignore_pvs_system",
// registers the object with every visibility domain taking static or
// animated objects whose volume overlaps the box. A box with a size of 0
// or less along an axis, or a refused "fogvolume", adds nothing: false,
// with an error line naming the object and the reason.
bool gsrAddFogVolumeFromObject(m3dOBJECT* object, const psSECTION& groupSection);
