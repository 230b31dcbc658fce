// The collision context: the collision data of the loaded level (static
// geometry, dynamic objects, the instances whose collision data changed).
//
// This is the least the frame calls: whether a dynamic part exists and its
// revalidation ("validate_dyn_coll"). The collision subsystem fills these in when it
// builds the context; until then they do nothing.
//
// The level services create the one context and publish it with
// cdtSetContext; cdtGetContext is null until then (no level services, or
// none loaded yet), and the frame tests it before use.
#pragma once

class cdtCONTEXT {
public:
    cdtCONTEXT() = default;
    cdtCONTEXT(const cdtCONTEXT&) = delete;
    cdtCONTEXT& operator=(const cdtCONTEXT&) = delete;

    // True when the context holds dynamic objects (none yet: false).
    bool HasDynamicPart() const { return false; }
    // Revalidates the collision data of the dynamic objects.
    void RevalidateDynamic() {}
};

// The context of the run, or null.
cdtCONTEXT* cdtGetContext();
void cdtSetContext(cdtCONTEXT* context);
