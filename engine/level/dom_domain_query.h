// Domain objects of the level geometry: objects whose property text has a
// "domain" block mark trigger and visibility volumes.
//
// The domain systems ask these to recognise a domain object and its type; an
// object below another domain object is part of that one, never a domain of
// its own.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;
class objINSTANCE;
class objNODE_FILTER;

// One entry of a domain type list: the "type" text of a domain block and
// the value it stands for.
struct domDOMAIN_TYPE {
    dsSTRING name;
    dsSTRING value;
};

// The longest parent chain followed; a longer one (a loop in bad data) ends
// the walk as if no ancestor were left.
inline constexpr int domMAX_ANCESTORS = 4096;

// True when the object or one of its ancestors has a "domain" block.
bool domHasDomainBlock(const m3dOBJECT* object);
// False when the object has no "domain" block or its key "type" matches no
// name of the list. At the first match the matching value goes to outValue;
// the answer is then true only when no ancestor has a "domain" block.
bool domGetDomainType(const dsVECTOR<domDOMAIN_TYPE>& types, const m3dOBJECT* object, dsSTRING& outValue);

// The scene-object indices of the scene's static objects that the filter
// accepts and that are no domain objects (neither they nor an ancestor has
// a "domain" block); objects past index 65535 are left out. Empty without a
// scene.
void domCollectVisObjects(const objNODE_FILTER& filter, dsVECTOR<uint16_t>& out);

// What a domain tests an instance against.
class domPOINT_VOLUME {
public:
    virtual ~domPOINT_VOLUME() = default;
    virtual bool ContainsPoint(const m3dV& point) const = 0;
};
class domPART_TESTER {
public:
    virtual ~domPART_TESTER() = default;
    // One part of the instance (a node with geometry that is not hidden).
    virtual bool TestPart(objINSTANCE& instance, const m3dOBJECT& part) = 0;
    // The whole instance, when no part qualifies.
    virtual bool TestWhole(objINSTANCE& instance) = 0;
};

// The point by which an instance is tested against a domain: its position
// (second flag word 0x400); for part-averaged instances (first word 0x40)
// the centre of its oriented box, or (second word 0x20 as well) the mean
// world position of its shown parts with geometry (the position when there
// are none); otherwise its position raised by 0.1 on the vertical axis.
m3dV domInstanceReferencePoint(objINSTANCE& instance);
// False for no instance; else the volume's answer for the reference point.
bool domTestInstance(objINSTANCE* instance, const domPOINT_VOLUME& volume);
// The OR of the tester's part test over the instance's shown parts with
// geometry; the whole-instance test when there are none.
bool domTestInstanceParts(objINSTANCE& instance, domPART_TESTER& tester);

// A visibility index list: scene-object indices.
struct domVIS_INDEX_LIST {
    dsVECTOR<uint16_t> indices;
};
// Both vectors get count entries (dropped entries freed, new ones empty);
// every entry's array and both vectors are then trimmed to their counts.
// A negative count counts as 0.
void domResizeIndexLists(int32_t count, dsVECTOR<domVIS_INDEX_LIST>& first, dsVECTOR<domVIS_INDEX_LIST>& second);
