// Object material setup: prepares a scene object's geometry parts (its
// render orders) for drawing with their materials.
//
// For each part with a base layer, vidMtlSetupObject builds the material variants
// of the part's material inputs, selects the current variant, reads the
// per-layer render parameters the material gives the lighting pass ("tint",
// the detail texture and its "density", the reflection cube and its
// "intensity", below "shaders" / "glt" of the matching layer), binds the
// "_spec" and "_nm" textures of extra layers, tells the material database
// which game material a terrain texture has, and lets each pass of the
// current variant classify the part. Then the object's transparent sort
// group is read from its property text and its texture usage list is
// refreshed. vidMtlSetupTree does this for an object and everything below it.
//
// The level loader sets up every template (after releasing its variants)
// with an empty prefix text, and templates created with parameters a second
// time with the parameters' material text as prefix; the render driver base
// runs the setup through its video hooks (vidInstallMaterialSetup) over the
// scene root and each instance's tree; texture reload runs it with a texture
// filter, which handles only the parts whose base layer has that texture and
// reselects nothing.
//
// vidMtlSetupTree keeps the outcome of an object whose setup inputs did not
// change since its last full setup (vid_mtl_setup_memo.h): the walk the
// render driver runs over the scene every frame then builds, reads and looks
// up nothing for it. vidMtlSetupObject always runs in full.
//
// Runs on the loading thread or the main thread while no frame uses the
// objects; keeps the loading screen alive between objects (but within the
// render driver's scene preparation, a frame step that pauses the
// keep-alive); takes no lock.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ps/ps_section.h"

class m3dOBJECT;
class objMATRIX_TABLE;
class txmTEXTURE;
class txmTEXTURE_REF;
struct vidPASS_OBJ;
struct vidMTL_LAYER;

// Transparent sort groups that an object's property text sets.
inline constexpr uint8_t vidMTL_SORT_GROUP_FIRST = 32;    // "sorting_transparent_group_first"
inline constexpr uint8_t vidMTL_SORT_GROUP_LAST = 224;    // "sorting_transparent_group_last"
inline constexpr uint8_t vidMTL_SORT_GROUP_BLOCK = 128;   // block "sorting_transparent_group" without "group_number"

// Kind flag the setup sets on an object one of whose passes needs the
// object's light data (render flag vidRENDER_FLAG_LIGHT_DATA) while its
// render data holds no counted object of its own (rendORD::object): the
// render driver's scene preparation makes such a level object its shared
// geometry object. The instance push draws marked parts in the ordinary
// draw-item lists (vid_push_inst.h).
inline constexpr uint32_t vidMTL_OBJ_OWN_DRAW_LIST = 0x100000;
// State flag of an object whose tree walk builds no hierarchy matrix table.
inline constexpr uint16_t vidMTL_OBJ_NO_MATRIX_TABLE = 0x1;

// The per-layer render parameters of one layer, kept in the part's object
// record: the base layer's or one blend layer's tint word, detail and
// reflection textures and detail density or reflection intensity. The
// textures are counted references.
struct vidMTL_LAYER_PARAMS {
    uint32_t* tint = nullptr;
    float* value = nullptr;   // reflection intensity or detail density
    txmTEXTURE_REF* detail = nullptr;
    txmTEXTURE_REF* cube = nullptr;

    static vidMTL_LAYER_PARAMS OfBase(vidPASS_OBJ& record);
    // j = 0..2.
    static vidMTL_LAYER_PARAMS OfExtra(vidPASS_OBJ& record, int32_t j);
};

// vidMtlSetupObject of the object when it has faces, then vidMtlSetupTree of each child
// (the child ring once from the first child). Unless a table is given or
// the object's state flag vidMTL_OBJ_NO_MATRIX_TABLE is set, the walk first
// builds the table of the hierarchy's matrices once and hands it down.
// Nothing for a null object.
void vidMtlSetupTree(m3dOBJECT* object, txmTEXTURE* filter, const dsSTRING& prefixText,
                     objMATRIX_TABLE* table = nullptr);

// The setup of one object (see the file comment). filter null: every part,
// with variant selection; else only the parts whose base layer has that
// texture, without selection. table may be null.
void vidMtlSetupObject(m3dOBJECT* object, txmTEXTURE* filter, const dsSTRING& prefixText, objMATRIX_TABLE* table);

// Reads the render parameters of a layer from the material of its texture
// name: the layer whose name has the CRC nameCrc (the CRC of "default" when
// 0) gives "tint", "det", "refCube", "density" and "intensity" below
// "shaders" / "glt". A cube with an intensity above 0 wins over the detail
// texture (the other is dropped); the value is the intensity or the density.
// Nothing for a layer without texture.
void vidMtlReadBaseLayerParams(const vidMTL_LAYER* layer, const vidMTL_LAYER_PARAMS& params, uint32_t nameCrc);
// The same for an extra layer.
void vidMtlReadExtraLayerParams(const vidMTL_LAYER* layer, const vidMTL_LAYER_PARAMS& params, uint32_t nameCrc);
// vidMtlReadExtraLayerParams, then the layer's specular slot (texture 1) from the
// texture named after its texture with "_spec" and its normal-map slot
// (texture 2) from "_nm" (lookup only; a missing texture leaves the slot
// empty). Nothing for a layer without texture.
void vidMtlSetupExtraLayer(uint32_t nameCrc, const vidMTL_LAYER_PARAMS& params, vidMTL_LAYER* layer);

// The index of the first layer whose "game_material" string has the CRC-32
// crc; 0 when none has or crc is 0.
int32_t vidMtlFindLayerByGameMaterialCrc(const dsVECTOR<psSECTION>& layers, uint32_t crc);

// The transparent sort group a property text sets, or current when it sets
// none: "sorting_transparent_group_first" anywhere gives 32, then
// "sorting_transparent_group_last" 224, then a block
// "sorting_transparent_group" its "group_number"'s low byte (128 without
// one); a later rule wins.
uint8_t vidMtlReadTransparentGroup(const dsSTRING& propertyText, uint8_t current);

// The game material database (the shared world's; none until it is made):
// records, for a texture, the game material a layer section's
// "game_material" names, under the texture and the layer's name.
class vidGAME_MATERIAL_DB {
public:
    virtual ~vidGAME_MATERIAL_DB() = default;
    virtual void SetTextureGameMaterial(const psSECTION& layer, txmTEXTURE* texture) = 0;
};
// The database in use; null when none exists (the setup then registers
// nothing). The database does not belong to the setup.
vidGAME_MATERIAL_DB* vidGetMaterialDb();
void vidSetMaterialDb(vidGAME_MATERIAL_DB* database);
// Counts the vidSetMaterialDb calls (the setup's memo of what it registered).
uint32_t vidMaterialDbGeneration();

// The render driver base's material hooks: the scene root's tree with an
// empty prefix text, and one instance's tree with the material text of the
// instance's parameters as prefix.
void vidSetupMaterials(m3dOBJECT* root);
void vidPrepareObjectMaterials(m3dOBJECT* tree);
// Installs the two into the render driver base's video hooks.
void vidInstallMaterialSetup();
