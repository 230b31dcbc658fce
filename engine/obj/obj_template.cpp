/*
 * Manages what a template owns and how it is emptied for reuse. The destructor and Reset share one
 * release routine, after which Reset also puts the plain fields back to their defaults. The object
 * tree is deleted only while m_ownsRoot is set, as AdoptRoot does; a tree assigned straight to
 * root is merely forgotten.
 */
#include "engine/obj/obj_template.h"

#include <cstring>

#include "engine/geom/obj_template_chunks.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_blob_list.h"
#include "engine/obj/obj_matrix_table.h"
#include "engine/obj/obj_track.h"
#include "engine/os/os_stand_in.h"

namespace {
dsSTRING Capped(const char* text)
{
    if (!text || !text[0])
        return dsSTRING();
    // Measuring stops at 64 characters, enough to spot an overlong name: 63 are kept whole, while
    // 70 measure as 64 and are cut to 63.
    int length = int(strnlen(text, objTEMPLATE_NAME_MAX + 1));
    return dsSTRING(text, length > objTEMPLATE_NAME_MAX ? objTEMPLATE_NAME_MAX : length);
}
}   // namespace

// The loader itself is in obj_template_load.cpp; its mark is kept here, in
// the source every program that has templates links.
TVX_STAND_IN("objTEMPLATE::Load", "the group list chunk (541) is stepped over until "
                                  "its subsystem installs a reader (objSetChunkReader); no template preparation "
                                  "runs until one is set (objSetTemplatePrepare); macro references in affix text are "
                                  "not expanded");

objTEMPLATE::~objTEMPLATE() { FreeLoaded(); }

void objTEMPLATE::FreeLoaded()
{
    // The shapes name objects of the tree.
    FreeCollisionShapes();
    DeleteMatrixTable();
    if (m_ownsRoot)
        m3dOBJECT::DeleteTree(root);
    m_ownsRoot = false;
    delete blobList;
    // Nulled after deletion, like the other owned pointers, so the destructor can follow Reset
    // without freeing anything twice.
    blobList = nullptr;
    delete extraName;
    extraName = nullptr;
    delete auxText;
    auxText = nullptr;
    delete extraBytes;
    extraBytes = nullptr;
    delete anim;
    anim = nullptr;
    delete animBindings;
    animBindings = nullptr;
    FreeCollisionMeshes();
}

void objTEMPLATE::AdoptRoot(m3dOBJECT* tree)
{
    // Adopting the tree already held deletes nothing and only takes ownership of it; a null tree
    // leaves the template owning none.
    if (m_ownsRoot && root != tree)
        m3dOBJECT::DeleteTree(root);
    if (root != tree) {
        // Bindings name objects of the old tree by index, shapes by pointer.
        delete animBindings;
        animBindings = nullptr;
        FreeCollisionShapes();
    }
    root = tree;
    m_ownsRoot = tree != nullptr;
}

void objTEMPLATE::SetAffixes(const dsSTRING& text)
{
    if (&text != &affixes)
        affixes = text;
}

objMATRIX_TABLE* objTEMPLATE::ReplaceMatrixTable(int32_t count, uint32_t flags)
{
    // Pointers returned by an earlier call die here; the new table also stays owned by the
    // template.
    DeleteMatrixTable();
    matrixTable = new objMATRIX_TABLE(count, flags);
    return matrixTable;
}

void objTEMPLATE::DeleteMatrixTable()
{
    delete matrixTable;
    matrixTable = nullptr;
}

void objTEMPLATE::Reset()
{
    // Must run before root is cleared below, since it deletes an owned tree through root.
    FreeLoaded();
    name = dsSTRING();
    flags = 0;
    frameBits = 0;
    root = nullptr;
    secondCount = 0;
    secondName = dsSTRING();
    skin = nullptr;
    marker = 0;
    slot = -1;
    propertyText = dsSTRING();
    bounds = m3dBOX{};
    typeName = dsSTRING();
    script = psSECTION();
    affixes = dsSTRING();
    lodList.Destroy();
    sharedClips.Destroy();
}

void objTEMPLATE::SetName(const char* text) { name = Capped(text); }
void objTEMPLATE::SetSecondName(const char* text) { secondName = Capped(text); }
bool objTEMPLATE::IsDummy() const { return std::strcmp(name.CStr(), objTEMPLATE_DUMMY_NAME) == 0; }
