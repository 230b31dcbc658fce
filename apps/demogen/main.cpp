// demogen: writes the demo level "demo" with the object library's writers.
//
//   demogen FOLDER
//
// writes, below FOLDER (each folder made when missing):
//   SCENES/demo.lg           the level: a floor (the static tree), the
//                            object records "crate" of the entity class
//                            "demo_crate" on the template "crate" and
//                            "lamp" of "demo_lamp" on "lamp" (the lamp's
//                            ceiling hook: its shade is its companion,
//                            made when it starts), "lamp_flare" of the
//                            object type "flare" on "gravdir" (the glow
//                            of the bulb under the lamp's shade),
//                            "wp_crate" of the object type "navaid" on
//                            "gravdir" (the crate's waypoint, above it),
//                            "chain" of
//                            "demo_chain" on "chain", "walker" of
//                            "demo_walker" on "walker" (a character
//                            walking its path), "guard" of
//                            "demo_guard" on "guard" (an AI unit beside
//                            the crate), "gravity_box_gravdir"
//                            of "demo_gravdir" on "gravdir" (turned 20
//                            degrees about y: its forward axis is
//                            (sin 20, 0, cos 20)), "fire" of "demo_fire"
//                            on "fire" (a damaging volume on the crate),
//                            "gun" of "demo_gun" on "gun" (in front of
//                            the crate, facing it), "floor_gun" of
//                            "demo_gun" on "gravdir" (beside it) and the
//                            spot it shoots at, "floor_spot" of "demo_spot"
//                            on "gravdir" (the floor before the crate),
//                            "barrel" of
//                            "demo_barrel" on "gravdir" (beside the crate,
//                            an explosive), "turret" of "demo_turret" on
//                            "gravdir" (beside the gun), the two start
//                            positions and
//                            a script container naming "$crate" (the
//                            scene's script section); under the floor the
//                            node "gravity_box", a gravity domain behind
//                            the crate (x -2 to 2, z 1.5 to 5.5, 4 high)
//                            that pulls along that axis, and the node
//                            "lamp_sound_zone", a sound zone around the
//                            lamp (x and z -3 to 3, 5 high, preset "Cave"),
//                            and the node "guard_spawn", an AI spawn domain
//                            behind the camera's start that spawns two
//                            "demo_soldier" units when the level starts,
//                            and the node "zero_g_box", a zero-gravity
//                            domain 40 above the floor, where
//                            "zg_walls" of "demo_zg_walls" on "zg_walls"
//                            (two walls of zero-gravity cover) floats;
//                            the grass area "grass_patch" (x -6 to -3,
//                            z -5 to -2, above the floor beside the crate,
//                            planted with "demo_grass"), grown by the
//                            entity "grass" of "dro_grass" on "gravdir";
//                            the visibility domains "demo_vis_floor"
//                            (around the floor) and "demo_vis_zero_g"
//                            (around the zero-gravity box), not linked;
//                            "bench" of "demo_bench" on "gravdir" (the
//                            smart object of a bench by the guard's
//                            post, not drawn); "lever" of "demo_lever"
//                            on "gravdir" (the smart object the walker
//                            pulls, not drawn); the sky-fog presets
//                            "demo_clear" (the default) on "fog_clear"
//                            and "demo_haze" on "fog_haze", and the fog
//                            volume "demo_mist" on "fog_mist" beside the
//                            crate, under the lamp; "Light_zones" of
//                            "demo_light_zones" on "gravdir" (the light
//                            zones) and the light domains "demo_light_dom"
//                            (around the walker's start: the lamp on) and
//                            "demo_dark_dom" (ahead of it: the lamp off);
//                            the common domain "demo_common_start"
//                            (around the camera's first start and the
//                            walker's: the presets "lamp_warm" and
//                            "lamp_on" of the scene's "presets");
//                            the material domain "demo_mtl_puddle"
//                            (water, on the floor behind the crate); the
//                            cube-map domain "demo_cube" with its probe
//                            "p1"; the voice-over domain "demo_vo";
//                            "sl_points" of "demo_points" and
//                            "level_init" of "demo_level_init" on
//                            "gravdir" (the save points and the level's
//                            start, not drawn, in the floor's corner at
//                            x -9, z 9);
//                            the level's waypoints (the scene's text): a
//                            square of four around the crate, linked both
//                            ways in the nav system "demo_ns", and one
//                            under the crate linked to two corners;
//                            behind the camera's start "cart" of
//                            "demo_cart" on "cart" (a vehicle) and its
//                            route "cart_route" of "demo_cart_route" on
//                            "cart_route" (turned to run along x), and
//                            ahead of the camera "look" of "demo_look" on
//                            "gravdir" (a look trigger); beside the
//                            camera's start the pool "pool" of the entity
//                            class "water" on "pool" (its surface, and
//                            the part that names its fog domain) and,
//                            under the floor, that fog domain "pool_fog"
//                            (x 2.5 to 4.5, z -7.5 to -5.5, from 1 below
//                            the floor up to the surface); last the rain
//                            domain "rain_box" (x 3 to 9, z -2 to 4 at
//                            height 6) and the rain entity "rain" of
//                            "wfx_rain" on "gravdir" above it

//   SCENES/demo.slo          the level's restored objects: two "demo_crate"
//                            records behind the camera's start, the second
//                            with flag 1 (blood around it)
//   DATABASE/crate.tpl       the template "crate": the eight pieces of its
//                            breakable tree, box meshes with texture
//                            coordinates listing the texture "crate_planks",
//                            under a root node without a mesh
//   DATABASE/lamp.tpl        the template "lamp": the lamp's ceiling hook
//   DATABASE/lamp_shade.tpl  the template "lamp_shade": the lamp's shade,
//                            hanging 1 below its origin
//   DATABASE/grenade.tpl     the template "grenade": the thrown grenade, a
//                            box of 0.12 around its origin
//   DATABASE/chain.tpl       the template "chain": a hook and five links,
//                            each a small box, every link below the one
//                            before it
//   DATABASE/walker.tpl      the template "walker": a box 0.8 x 1.8 x 0.8
//                            standing on its origin (the character's feet),
//                            which is its collision shape for shots alone
//   DATABASE/guard.tpl       the template "guard": the demo ragdoll's
//                            bones with the walker's box on its pelvis,
//                            which is its collision shape for shots alone
//   DATABASE/guard_walk.tpl  the guard's moves: its bones and an animation
//                            whose loops "WALK" and "WALK_AIM" carry the
//                            pelvis 1.5 forward a second (each foot's
//                            footfall the event "step_l" or "step_r"), and
//                            whose stops "STOP_WALK" and "STOP_WALK_AIM" 1
//                            further, and
//                            whose standing and hit sequences keep it in
//                            place (the animation project
//                            data/demo/guard_walk.ps)
//   DATABASE/cart.tpl        the template "cart": its body "body" and its
//                            front wheel "wheel_fl" (radius 0.5, turning
//                            about x) under a root node without a mesh,
//                            its script the wheel's collision items
//   DATABASE/cart_route.tpl  the template "cart_route": a root and its node
//                            "path", whose sequence "drive" carries it
//                            6 forward (+z) in 6 s
//   DATABASE/gravdir.tpl     the template "gravdir": a node without a mesh
//   DATABASE/fire.tpl        the template "fire": the same node ("marker")
//   DATABASE/embers.tpl      the template "embers": a marker whose node
//                            "pool" holds six small boxes (the embers)
//   DATABASE/gun.tpl         the template "gun": the same node, carrying the
//                            navigation of the spot its gunner stands at
//   DATABASE/demo_grass.tpl  the grass type "demo_grass": a few green blades
//                            (data/demo/grass_types.ps names it, and
//                            mtl_grass_incl.ps the floor's texture)
//   DATABASE/zg_walls.tpl    the template "zg_walls": two zero-gravity walls
//                            and the marker a floating unit starts at,
//                            around its origin, which the level places
//                            inside its zero-gravity domain "zero_g_box"
//   DATABASE/fog_clear.tpl, fog_haze.tpl  the presets' markers, tagged
//                            "fog_global" (the clear one also
//                            "fog_global_default"), their fog in their
//                            scripts
//   DATABASE/fog_mist.tpl    the mist's box, tagged "fog_volume", its
//                            "fogvolume" in its script
//   DATABASE/pool.tpl        the template "pool": the water surface
//                            "pool_surface" (2 x 2, just above the floor,
//                            its "WATER" wave amplitude in its script) and
//                            the node "pool_fog" tagged as the fog domain
//                            of that name
//   SCENES/materials.lg      the test level "materials": the same floor, sky
//                            and clear sky-fog preset, and nine panels
//                            facing the camera's start,
//                            one for each kind of level material, each
//                            holding the texture "mat_KIND" (its material
//                            is the record "mat_KIND.td", which the level's
//                            user brings: tests/data/level_materials)
//   TEXTURES/mat_KIND.pct    their textures: a checker of two greys
// The physics of the crate, the lamp and the grenade (their bodies, the
// crate's pieces, the hook's fixed body and the shade's, the grenade's
// ball) are the assets crate.hkx, lamp.hkx, lamp_shade.hkx and grenade.hkx, the chain's bones the ragdoll chain.hkx,
// the guard's the ragdoll ragdoll.hkx, packed from data/demo/phys.
// Each mesh is one part whose base material layer holds "crate_planks": its
// material (the passes it draws with) is the record "crate_planks.td" of the
// game's data folder.
//   TEXTURES/crate_planks.pct the texture: an 8 x 8 checker of two browns
//   TEXTURES/lig_flare_02.pct the flares' glow: a white spot fading out
//   TEXTURES/bullet_hole.pct  the bullet hole decal: a dark disc
//   TEXTURES/rain_curtain.pct the rain curtains' streaks
//   TEXTURES/grass_blades.pct the grass blades: a checker of two greens
//   TEXTURES/demo_tracer.pct  the tracer's and the grenade preview's beam
//   sounds/pc/sound_config.ps the sound configuration: the project "demo",
//                            its banks autoloaded
//   sounds/pc/demo.sprj      the event project: "crate_hit" (a short 3D
//                            hit), the guards' voice lines
//                            "ex_guard1_alarm_rnd" and "ex_guard2_alarm_rnd",
//                            the soldiers' "ex_guard1_spotted_rnd",
//                            "ex_guard2_spotted_rnd", "ex_guard1_hit_rnd" and
//                            "ex_guard2_hit_rnd" (the hit again, 2D),
//                            "demo_loop" (a 2D loop), "pistol_shot" (a
//                            gun's shot), "crate_break" (3D) and "footstep"
//                            (3D, the bodies' footfalls) in the bank
//                            "demo", and "music_loading_track" (the level
//                            load's music) in the bank "music_loading"
//   sounds/pc/demo.sbnk, music_loading.sbnk  the banks: synthesised
//                            samples
//   SWF/video/hud_feed.usm   the HUD's video (demo_video.h), where the
//                            configuration's "CONFIG"."PathToUSM" looks
//                            ("..\\prebuild\\swf\\video" from the game's
//                            folder)
//
// Exit 0 when every file was written; 1 (with "demogen: PATH: cannot
// write") when one was not, or when the engine wrote a line (on stderr as
// "demogen: TEXT": something written is not as made); 2 for a wrong command
// line, which makes nothing. `demogen --help` prints the usage.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/demogen/demo_packers.h"
#include "apps/demogen/demo_strings.h"
#include "apps/demogen/demo_video.h"
#include "engine/ds/ds_tool_main.h"
#include "engine/fio/fio_file_disk.h"
#include "engine/m3d/m3d_spline.h"
#include "engine/obj/m3d_geom_part.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_load.h"
#include "engine/obj/obj_scene.h"
#include "engine/obj/obj_scene_script.h"
#include "engine/obj/obj_slo_file.h"
#include "engine/obj/obj_template.h"
#include "engine/obj/obj_track.h"
#include "engine/picture/pct_file.h"
#include "engine/picture/pct_picture.h"
#include "engine/ps/ps_loader.h"
#include "engine/video/txm_manager.h"
#include "engine/video/vid_mtl_layer.h"
#include "platform/audio/plt_audio.h"

namespace {

const char kUsage[] = "usage: demogen FOLDER | demogen --help\n"
                      "  FOLDER   writes the demo level below FOLDER: SCENES/demo.lg, demo.slo, DATABASE/crate.tpl,\n"
                      "           lamp.tpl, lamp_shade.tpl, chain.tpl, walker.tpl, guard.tpl, guard_walk.tpl,\n"
                      "           cart.tpl, cart_route.tpl, gravdir.tpl, fire.tpl, gun.tpl, zg_walls.tpl,\n"
                      "           fog_clear.tpl, fog_haze.tpl, fog_mist.tpl, grenade.tpl,\n"
                      "           TEXTURES/crate_planks.pct, lig_flare_02.pct, bullet_hole.pct,\n"
                      "           rain_curtain.pct, grass_blades.pct, demo_tracer.pct and the sounds:\n"
                      "           sounds/pc/sound_config.ps,\n"
                      "           demo.sprj, demo.sbnk, music_loading.sbnk; and the test level of a\n"
                      "           material of each kind: SCENES/materials.lg, TEXTURES/mat_KIND.pct;\n"
                      "           the HUD's video SWF/video/hud_feed.usm\n"
                      "usage: demogen --strings FILE DEMO_FOLDER\n"
                      "           writes the demo's static string dictionary (data/demo/mp_strid_dict.ps)\n"
                      "usage: demogen --packers FILE\n"
                      "           writes the demo's packer file (data/demo/packers.dat) from statistics\n"
                      "           collected while the demo's records are packed\n";

// The level's navigation: four waypoints in a square around the crate,
// linked both ways round it in the nav system "demo_ns", a fifth under
// the crate, linked both ways to two opposite corners (the short way across,
// while the crate does not stand on it), and a sixth, "demo_ho_wall", in
// front of the low wall beyond the guard's post, facing it (its forward -z):
// the hideout waypoint of the wall's cover, linked both ways to the two
// corners on the guard's side; a seventh, "demo_wp_f", past the wall's
// far end, linked both ways to the wall's hideout waypoint: the way to it
// from the soldiers' spawn domain (whose units join the nav system at the
// waypoints they see within 10 m). High above, the zero-gravity walls'
// hideout waypoints "zg_ho_a" and "zg_ho_b" (in front of the faces of
// "zg_walls/wall_a" and "wall_b", which data/demo/zg_hideouts.ps ties them
// to), linked both ways in their own nav system "demo_zg_ns": the weightless
// unit's jumps between the walls.
constexpr const char* kSceneWaypoints =
    "Navigation {\n"
    "  WayPoints {\n"
    "    array = [\n"
    "      { name = \"demo_wp_a\" ; pos = [-2, 0, -2] ; flags = 16 },\n"
    "      { name = \"demo_wp_b\" ; pos = [2, 0, -2] ; flags = 16 },\n"
    "      { name = \"demo_wp_c\" ; pos = [2, 0, 2] ; flags = 16 },\n"
    "      { name = \"demo_wp_d\" ; pos = [-2, 0, 2] ; flags = 16 },\n"
    "      { name = \"demo_wp_e\" ; pos = [0, 0, 0] ; flags = 16 },\n"
    "      { name = \"demo_ho_wall\" ; flags = 16 ;\n"
    "        matrix = [-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 7, 0, -0.5, 1] },\n"
    "      { name = \"demo_wp_f\" ; pos = [9, 0, -0.5] ; flags = 16 },\n"
    "      { name = \"zg_ho_a\" ; pos = [-1.5, 41.5, 0] ; flags = 16 },\n"
    "      { name = \"zg_ho_b\" ; pos = [1.5, 41.5, 0] ; flags = 16 }\n"
    "    ]\n"
    "  }\n"
    "  NavSystems {\n"
    "    array = [ {\n"
    "      name = \"demo_ns\"\n"
    "      edges = [\n"
    "        { from = 0 ; to = [ { id = 1 ; state = 3 } ] },\n"
    "        { from = 1 ; to = [ { id = 2 ; state = 3 } ] },\n"
    "        { from = 2 ; to = [ { id = 3 ; state = 3 } ] },\n"
    "        { from = 3 ; to = [ { id = 0 ; state = 3 } ] },\n"
    "        { from = 4 ; to = [ { id = 0 ; state = 3 }, { id = 2 ; state = 3 } ] },\n"
    "        { from = 5 ; to = [ { id = 1 ; state = 3 }, { id = 2 ; state = 3 } ] },\n"
    "        { from = 6 ; to = [ { id = 5 ; state = 3 } ] }\n"
    "      ]\n"
    "    }, {\n"
    "      name = \"demo_zg_ns\"\n"
    "      edges = [ { from = 7 ; to = [ { id = 8 ; state = 3 } ] } ]\n"
    "    } ]\n"
    "  }\n"
    "}\n";

// The gun's template carries the spot its gunner stands at (its navigation
// text, which the level's start merges as the waypoint "gun|gunner" and
// links into the level's nav system): 1 behind the gun's marker, on the
// floor (the marker stands half-way up the crate).
constexpr const char* kGunWaypoints = "Navigation {\n"
                                      "  WayPoints {\n"
                                      "    array = [ { name = \"gunner\" ; pos = [0, -0.5, -1] ; flags = 16 } ]\n"
                                      "  }\n"
                                      "}\n";

// The level's script section: where the camera starts (the first start
// outside the lamp's sound zone, facing the crate; the second inside it,
// near the crate, which it sees ahead on its right), the colour behind
// the level where no sky is drawn (the views' background), the level's
// presets (the ambient "lamp_warm", a warm light from above, and the light
// zone "lamp_on", the lamp shade's light; no fog presets) with the common
// domain "demo_common_start" that switches both, and the level's one
// script container, which names the crate's object.
constexpr const char* kSceneScript = "start_pos = [ { pos = [0 1.7 -6]; dir = [0 0 1] },"
                                     " { pos = [1.5 1.7 -1.5]; dir = [0 0 1] } ]\n"
                                     "background_color = [150 180 220]\n"
                                     "presets = {\n"
                                     "  ambient = { list = [ { name = \"lamp_warm\"; custom = { default = {\n"
                                     "    indoor = { Ypos = [255 190 120 96]; Yneg = [120 80 50 32] } } } } ] }\n"
                                     "  lightzones = { list = [ { name = \"lamp_on\"; lights = [\"lamp_light\"] } ] }\n"
                                     "  fog = { list = [] }\n"
                                     "  DOM = { list = [ { name = \"demo_common_start\"; lightzones = \"lamp_on\";"
                                     " ambient = \"lamp_warm\" } ] }\n"
                                     "}\n"
                                     "script_containers = [ {\n"
                                     "  name = \"demo_container\"\n"
                                     "  script = <<<\n"
                                     "func Crate : string\n"
                                     "  return $crate.Name()\n"
                                     "end\n"
                                     ">>>\n"
                                     "} ]\n";

// The glow of the lamp's bulb: a flare 0.1 below its shade's lower face
// (2.25), of the keys of data/demo/demo_lamp_flare.ps. It follows nothing:
// the lamp's hook and its shade are entities made after the level's flares.
constexpr float kLampBulbY = 2.15f;
constexpr const char* kLampFlareKeys = "nameTex = \"lig_flare_02\"\n"
                                       "distVisible = 40\n"
                                       "fadeOutDuration = 0.2\n"
                                       "scale = 0.5\n";

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

// Writes one object file through the object library's current file.
template <class SAVE>
bool SaveObjectFile(const std::string& path, SAVE save)
{
    fioFILE_DISK disk;
    if (!disk.Open(path.c_str(), fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0))
        return false;
    objSetLoadFile(&disk, false);
    const bool saved = save();
    objSetLoadFile(nullptr, false);
    if (!saved) {
        disk.Discard();
        return false;
    }
    return disk.Close();
}

// The texture every mesh's material layer holds.
constexpr const char* kTextureName = "crate_planks";

// A mesh of quads: four corners each, two faces per quad, texture set 0
// spanning each quad once, each quad's own normal at its corners (the
// depth pre-pass and the lit pass light by them), one part over all faces
// whose base layer holds the texture on set 0, and its local box. Without a
// texture the mesh has no part: nothing draws it.
void QuadMesh(m3dOBJECT& node, const m3dV (*corners)[4], int32_t quads, txmTEXTURE* texture)
{
    node.CreateGeometry();
    node.ResizePositions(quads * 4);
    node.ResizeTexCoordSet(0, quads * 4);
    node.ResizeFaces(quads * 2);
    const m3dV2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int32_t q = 0; q < quads; ++q) {
        for (int32_t c = 0; c < 4; ++c) {
            node.SetVertex(q * 4 + c, corners[q][c]);
            node.SetTexCoord(0, q * 4 + c, uv[c]);
        }
        const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int32_t f = 0; f < 2; ++f)
            for (int32_t c = 0; c < 3; ++c)
                node.SetFaceVertexIndex(q * 2 + f, c, q * 4 + faces[f][c]);
    }
    // No corner is shared between quads, so the corners' normals are flat.
    node.EnsureNormals();
    if (!texture) {
        // Faces nothing draws: no part holds them.
        node.ComputeLocalBox(nullptr);
        return;
    }
    m3dGEOM_PARTS* parts = node.NewParts();
    parts->Resize(1);
    m3dGEOM_PART& part = *parts->items[0];
    part.firstFace = 0;
    part.faceCount = uint16_t(quads * 2);
    vidMTL_LAYER base;
    base.Init(vidMTL_BASE, texture, 0, nullptr, -1);
    part.layers.Add(base);
    node.UpdatePartVertexRanges();
    // The object files store the box; views and shadows cull by it.
    node.ComputeLocalBox(nullptr);
}

// The floor: one quad of 20 x 20 units at height 0.
m3dOBJECT* Floor(txmTEXTURE* texture)
{
    m3dOBJECT* floor = m3dOBJECT::Create();
    floor->SetName("floor");
    // Cover geometry of both kinds: the cover system builds its records
    // when the level starts. Its texture drifts slowly along U (a level
    // object's texture animation, made when the level starts).
    floor->properties = "cdt_hideout_geometry\n\nanim_uv_translate_u_base_texture\nscroll_speed\n0.01\n\n";
    const m3dV quad[1][4] = {{{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}}};
    QuadMesh(*floor, quad, 1, texture);
    return floor;
}

// A box mesh of the half extents `half` around `centre`, six quads facing
// out.
void BoxMesh(m3dOBJECT& node, const m3dV& centre, const m3dV& half, txmTEXTURE* texture)
{
    const float a = centre.x - half.x, b = centre.x + half.x, y0 = centre.y - half.y, y1 = centre.y + half.y,
                c = centre.z - half.z, d = centre.z + half.z;
    const m3dV box[6][4] = {
        {{a, y0, c}, {b, y0, c}, {b, y0, d}, {a, y0, d}}, {{a, y1, c}, {a, y1, d}, {b, y1, d}, {b, y1, c}},
        {{a, y0, c}, {a, y1, c}, {b, y1, c}, {b, y0, c}}, {{a, y0, d}, {b, y0, d}, {b, y1, d}, {a, y1, d}},
        {{a, y0, c}, {a, y0, d}, {a, y1, d}, {a, y1, c}}, {{b, y0, c}, {b, y1, c}, {b, y1, d}, {b, y0, d}},
    };
    QuadMesh(node, box, 6, texture);
}

// A node named `name` at `at` in its parent whose mesh is a box of the
// half extents `half` around the node's origin. The physics puts a body's
// node at the body, so each node's origin is the centre of its body
// (data/demo/phys).
m3dOBJECT* BoxNode(const char* name, const m3dV& at, const m3dV& half, txmTEXTURE* texture)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName(name);
    m3dMATR& local = node->AllocLocalMatrix();
    local.SetIdentity();
    local.SetTranslation(at.x, at.y, at.z);
    BoxMesh(*node, m3dV{0.0f, 0.0f, 0.0f}, half, texture);
    return node;
}

// The low wall beyond the guard's post, out of the first view: a box 2
// long, 0.9 high and 0.3 thick on the floor, x 6 to 8, its near face at
// z -0.85, whose low floor cover the cover system builds when the level
// starts; units take cover at its waypoint "demo_ho_wall".
// Static geometry is in level coordinates: the node stays at the origin.
m3dOBJECT* CoverWall(txmTEXTURE* texture)
{
    m3dOBJECT* wall = m3dOBJECT::Create();
    wall->SetName("cover_wall");
    BoxMesh(*wall, m3dV{7.0f, 0.45f, -1.0f}, m3dV{1.0f, 0.45f, 0.15f}, texture);
    wall->properties = "cdt_hideout_geometry\nheight\nlow\n\n";
    return wall;
}

// The zero-gravity walls the demo's wall-jump scene floats between (the
// template "zg_walls", placed 40 above the floor's middle, inside the
// zero-gravity domain "zero_g_box", too steeply above for the player's
// camera to see from anywhere on the floor; placed there rather than at the
// origin so that the instance's own position, by which the visibility
// domains test it, lies among its walls): two panels 2 long, 1.5 high and
// 0.2 thick, 4 apart and facing each other across x, "wall_a" at x -2 and
// "wall_b" at x 2 (y 0.75 to 2.25 above the origin, z -1 to 1), each wall
// cover only ("geomType" "zero_g"); and the marker "float_start" 1 from
// wall_a's face, facing it, where the floating unit starts.
m3dOBJECT* ZeroGWalls(txmTEXTURE* texture)
{
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("zg_walls");
    const struct {
        const char* name;
        float x;
    } walls[] = {{"wall_a", -2.0f}, {"wall_b", 2.0f}};
    for (const auto& w : walls) {
        m3dOBJECT* wall = m3dOBJECT::Create();
        wall->SetName(w.name);
        BoxMesh(*wall, m3dV{w.x, 1.5f, 0.0f}, m3dV{0.1f, 0.75f, 1.0f}, texture);
        wall->properties = "cdt_hideout_geometry\ngeomType\nzero_g\n\n";
        root->AddChild(wall);
    }
    m3dOBJECT* start = m3dOBJECT::Create();
    start->SetName("float_start");
    const m3dV at{-0.9f, 1.5f, 0.0f}, up{0.0f, 1.0f, 0.0f}, facing{-1.0f, 0.0f, 0.0f};
    start->AllocLocalMatrix().SetAxes(at, nullptr, &up, &facing);
    root->AddChild(start);
    m3dOBJECT::Renumber(root, 0);
    return root;
}

// A domain node of the level tree: its "domain" block gives the kind, its
// volume the footprint x0 to x1, z0 to z1 at height y (two faces), extruded
// as its parameters' "DOMAIN" block says. No mesh part: it is not drawn, and
// as a trigger volume it is no part of the static collision either.
m3dOBJECT* DomainNode(psLOADER& loader, const char* name, const char* kind, float x0, float x1, float y, float z0,
                      float z1, const dsSTRING& params)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName(name);
    node->CreateGeometry();
    node->ResizePositions(4);
    node->ResizeFaces(2);
    const m3dV corners[4] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    for (int32_t v = 0; v < 4; ++v)
        node->SetVertex(v, corners[v]);
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c)
            node->SetFaceVertexIndex(f, c, faces[f][c]);
    node->ComputeLocalBox(nullptr);
    node->properties = dsSTRING((std::string("domain\ntype\n") + kind + "\n\n").c_str());
    node->params = loader.ParseText(params, name, "", "demogen");
    return node;
}

// The grass area "grass_patch" over the floor beside the crate: x -6 to -3,
// z -5 to -2 at height 0.5, planted with the grass type "demo_grass" two
// attempts a square unit, without thinning towards its border (every drop
// onto the floor's listed texture places a blade).
m3dOBJECT* GrassPatch(psLOADER& loader)
{
    return DomainNode(loader, "grass_patch", "grass", -6.0f, -3.0f, 0.5f, -5.0f, -2.0f,
                      dsSTRING("Grass {\n  demo {\n    type = [\"demo_grass\"]\n    density = 2\n"
                               "    distBoundaryMaxDensity = 0\n  }\n}\n"));
}

// The rain domain "rain_box" over part of the floor: x 3 to 9, z -2 to 4
// at height 6; the rain entity "rain" draws curtains over the floor below
// it (data/demo/rain_params.ps).
m3dOBJECT* RainBox(psLOADER& loader)
{
    return DomainNode(loader, "rain_box", "rain", 3.0f, 9.0f, 6.0f, -2.0f, 4.0f, dsSTRING(""));
}

// The grass type "demo_grass": a few green blades, thin upright quads
// around its origin, in the mesh "demo_grass" (texture "grass_blades").
m3dOBJECT* GrassBlades(txmTEXTURE* texture)
{
    m3dOBJECT* blades = m3dOBJECT::Create();
    blades->SetName("demo_grass");
    const m3dV quads[3][4] = {{{-0.03f, 0, 0}, {-0.03f, 0.4f, 0.02f}, {0.03f, 0.4f, 0.02f}, {0.03f, 0, 0}},
                              {{0.05f, 0, -0.05f}, {0.08f, 0.3f, -0.05f}, {0.1f, 0.3f, -0.02f}, {0.07f, 0, -0.02f}},
                              {{-0.08f, 0, 0.04f}, {-0.1f, 0.35f, 0.06f}, {-0.06f, 0.35f, 0.08f}, {-0.05f, 0, 0.06f}}};
    QuadMesh(*blades, quads, 3, texture);
    return blades;
}

// The zero-gravity domain around the walls of "zg_walls": a gravity domain
// ("dom_gravity") without a direction entity, so weightless, its footprint
// x -3.5 to 3.5, z -2 to 2 at height 39.5, extruded 4 up: high above
// everything else of the level.
m3dOBJECT* ZeroGravityBox(psLOADER& loader)
{
    return DomainNode(loader, "zero_g_box", "gravity", -3.5f, 3.5f, 39.5f, -2.0f, 2.0f,
                      dsSTRING("DOMAIN {\n  height = 4\n}\n"));
}

// The visibility domain of the floor ("dom_vis"): its footprint the
// floor's, x and z -10 to 10, from 1 below it extruded 20 up. A camera on
// the floor sees it; it links no other domain, so the zero-gravity box's
// objects stay hidden from there.
m3dOBJECT* FloorVisibility(psLOADER& loader)
{
    return DomainNode(loader, "demo_vis_floor", "visibility", -10.0f, 10.0f, -1.0f, -10.0f, 10.0f,
                      dsSTRING("DOMAIN {\n  height = 20\n}\n"));
}

// The visibility domain around the zero-gravity box: its footprint, x -3.5
// to 3.5, z -2 to 2, from 39 extruded 5 up, not linked to the floor's.
m3dOBJECT* ZeroGravityVisibility(psLOADER& loader)
{
    return DomainNode(loader, "demo_vis_zero_g", "visibility", -3.5f, 3.5f, 39.0f, -2.0f, 2.0f,
                      dsSTRING("DOMAIN {\n  height = 5\n}\n"));
}

// The crate: a unit box standing on the floor, made of the eight corner
// cubes its breakable tree splits it into, "crate_piece_0" to
// "crate_piece_7" (the piece names of data/demo/phys/crate.ps), under the
// node "crate" of its body. The breakable draws a body through the parts of
// its tree's leaves, whole or broken: the root node has no mesh, else it
// would still stand there, whole, once the pieces flew apart. Its cover is
// the node "crate_cover", the whole box again, faces that are neither drawn
// nor collide: the cover system builds its low floor cover when the crate's
// instance appears (a piece's edges, half as long, are too short for cover).
m3dOBJECT* Crate(txmTEXTURE* texture)
{
    m3dOBJECT* crate = m3dOBJECT::Create();
    crate->SetName("crate");
    m3dMATR& local = crate->AllocLocalMatrix();
    local.SetIdentity();
    local.SetTranslation(0.0f, 0.5f, 0.0f);
    for (int32_t i = 0; i < 8; ++i) {
        // Piece i: x from bit 2, y from bit 1, z from bit 0.
        const m3dV at{(i & 4) ? 0.25f : -0.25f, (i & 2) ? 0.25f : -0.25f, (i & 1) ? 0.25f : -0.25f};
        const std::string name = "crate_piece_" + std::to_string(i);
        crate->AddChild(BoxNode(name.c_str(), at, m3dV{0.25f, 0.25f, 0.25f}, texture));
    }
    m3dOBJECT* cover = BoxNode("crate_cover", m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.5f, 0.5f, 0.5f}, nullptr);
    cover->properties = "cdt_hideout_geometry\nheight\nlow\n\ncdt_no_collision\n\n";
    crate->AddChild(cover);
    // The records name each node's parent by its index.
    m3dOBJECT::Renumber(crate, 0);
    return crate;
}

// The lamp's ceiling hook: a plate of 0.1 x 0.04 x 0.1 at its instance's
// origin, the node "HOOK" of the hook's body (data/demo/phys/lamp.ps) and
// the point its shade is made at and hangs from (data/demo/demo_lamp.cls).
m3dOBJECT* Lamp(txmTEXTURE* texture)
{
    return BoxNode("HOOK", m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.05f, 0.02f, 0.05f}, texture);
}

// The lamp's shade: 0.3 x 0.5 x 0.3 hanging 1 below its instance's origin
// (the hook), the node "shade" of its body (data/demo/phys/lamp_shade.ps).
m3dOBJECT* LampShade(txmTEXTURE* texture)
{
    return BoxNode("shade", m3dV{0.0f, -1.0f, 0.0f}, m3dV{0.15f, 0.25f, 0.15f}, texture);
}

// The chain: the hook 3 above the instance's origin and the links LINK1 to
// LINK5 hanging 0.3 apart below it, each the child of the one above, as the
// bones of data/demo/phys/chain.ps (the ragdoll binds its bones to the
// nodes of their names and poses each below its parent bone).
m3dOBJECT* Chain(txmTEXTURE* texture)
{
    m3dOBJECT* hook = BoxNode("HOOK", m3dV{0.0f, 3.0f, 0.0f}, m3dV{0.12f, 0.04f, 0.12f}, texture);
    m3dOBJECT* above = hook;
    for (int32_t i = 1; i <= 5; ++i) {
        const std::string name = "LINK" + std::to_string(i);
        m3dOBJECT* link = BoxNode(name.c_str(), m3dV{0.0f, -0.3f, 0.0f}, m3dV{0.04f, 0.13f, 0.04f}, texture);
        above->AddChild(link);
        above = link;
    }
    m3dOBJECT::Renumber(hook, 0);
    return hook;
}

// The guard's bones: those of the demo ragdoll (data/demo/phys/ragdoll.ps),
// each at its body's place (the ragdoll binds its bones to the nodes of
// their names and brings its bodies to where they stand); the pelvis, 1
// above the instance's origin, is the root.
struct GUARD_BONE {
    const char* name;
    int32_t parent;
    m3dV at;   // in the instance's frame
};
const GUARD_BONE kGuardBones[] = {
    {"PELVIS", -1, {0.0f, 1.0f, 0.0f}},  {"SPINE", 0, {0.0f, 1.25f, 0.0f}},  {"CHEST", 1, {0.0f, 1.5f, 0.0f}},
    {"NECK", 2, {0.0f, 1.72f, 0.0f}},    {"HEAD", 3, {0.0f, 1.88f, 0.0f}},   {"ARM1L", 2, {-0.32f, 1.5f, 0.0f}},
    {"ARM2L", 5, {-0.58f, 1.5f, 0.0f}},  {"ARM1R", 2, {0.32f, 1.5f, 0.0f}},  {"ARM2R", 7, {0.58f, 1.5f, 0.0f}},
    {"LEG1L", 0, {-0.12f, 0.72f, 0.0f}}, {"LEG2L", 9, {-0.12f, 0.4f, 0.0f}}, {"FOOTL", 10, {-0.12f, 0.1f, 0.06f}},
    {"LEG1R", 0, {0.12f, 0.72f, 0.0f}},  {"LEG2R", 12, {0.12f, 0.4f, 0.0f}}, {"FOOTR", 13, {0.12f, 0.1f, 0.06f}},
};

// The guard's bones, each a node without a mesh at its place, the child of
// its parent bone's node; the pelvis first.
std::vector<m3dOBJECT*> GuardBones()
{
    std::vector<m3dOBJECT*> nodes;
    for (const GUARD_BONE& bone : kGuardBones) {
        m3dOBJECT* node = m3dOBJECT::Create();
        node->SetName(bone.name);
        const m3dV at = bone.parent < 0 ? bone.at : bone.at - kGuardBones[bone.parent].at;
        m3dMATR& local = node->AllocLocalMatrix();
        local.SetIdentity();
        local.SetTranslation(at.x, at.y, at.z);
        if (bone.parent >= 0)
            nodes[size_t(bone.parent)]->AddChild(node);
        nodes.push_back(node);
    }
    return nodes;
}

// The demo's characters, the player's walker and the guard: the bones of
// the demo ragdoll with a box of 0.8 x 1.8 x 0.8 hanging from the pelvis,
// standing on the instance's origin (the character's feet); the box
// follows the pelvis.
m3dOBJECT* Character(txmTEXTURE* texture)
{
    m3dOBJECT* pelvis = GuardBones().front();
    pelvis->AddChild(BoxNode("body", m3dV{0.0f, -0.1f, 0.0f}, m3dV{0.4f, 0.9f, 0.4f}, texture));
    m3dOBJECT::Renumber(pelvis, 0);
    return pelvis;
}

// An animation file of the characters' bones whose root, the pelvis, the
// root motion comes from: its track carries the pelvis forward (+z) by
// each leg's distance in turn over the leg's frames, the other bones keep
// their rest pose; a stepping leg's sequences mark its footfalls. Each sequence plays its frames in its length of
// seconds; a loop's speed and a stop's length are its root's (the
// animation projects data/demo/guard_walk.ps and walker_moves.ps).
struct MOVES_LEG {
    float frames;
    float distance;
    bool steps = false;   // a stride: each foot comes down once (StepEvents)
};
struct MOVES_SEQUENCE {
    const char* name;
    int32_t leg;
    float length;       // seconds
    int32_t legs = 1;   // the legs it plays from `leg` on
};

// The footfalls of a sequence's stepping legs, as the named animation
// events "step_l" and "step_r" (the markers' "&" tags, which the classes'
// footstep rules listen for): in each stride the left foot comes down a
// quarter of the way through its frames, the right three quarters, so a
// loop steps evenly across its wrap.
void StepEvents(objANIM_SEQUENCE& move, const std::vector<MOVES_LEG>& legs, const std::vector<float>& starts,
                const MOVES_SEQUENCE& sequence)
{
    int32_t marker = 0;
    for (int32_t leg = sequence.leg; leg < sequence.leg + sequence.legs; ++leg) {
        if (!legs[size_t(leg)].steps)
            continue;
        const float start = starts[size_t(leg)];
        const float frames = legs[size_t(leg)].frames;
        move.SetMarker(marker++, int32_t(std::lround(start + 0.25f * frames)), "&step_l");
        move.SetMarker(marker++, int32_t(std::lround(start + 0.75f * frames)), "&step_r");
    }
}

bool WriteMoves(const std::string& path, const char* name, const std::vector<MOVES_LEG>& legs,
                const std::vector<MOVES_SEQUENCE>& sequences)
{
    // The object library's start-up is not run here: the track table's
    // writer is installed by hand.
    objInstallTrackChunks();
    objTEMPLATE tpl;
    tpl.name = name;
    tpl.typeName = "box";
    m3dOBJECT* pelvis = GuardBones().front();
    // Every bone is animated (the characters' animation rule) and holds
    // the channel of its node index.
    const int32_t count = m3dOBJECT::Renumber(pelvis, 0);
    m3dOBJECT::Walk(pelvis, [](m3dOBJECT* node) {
        node->nodeId = int16_t(node->nodeIndex);
        node->properties = dsSTRING("export_force_animobj\n");
        return true;
    });
    tpl.AdoptRoot(pelvis);
    tpl.anim = new objTEMPLATE_ANIM;
    for (int32_t i = 0; i < count; ++i)
        tpl.anim->tracks.PushDefault();
    objTRACK& root = tpl.anim->tracks[0];
    root.posSpline = m3dSplCreate(2, int32_t(legs.size()) + 1);
    const m3dV rest = kGuardBones[0].at;
    std::vector<float> starts{0.0f};
    float frame = 0.0f, z = rest.z;
    const float first[4] = {frame, rest.x, rest.y, z};
    root.posSpline->SetKeyRaw(0, first);
    for (size_t i = 0; i < legs.size(); ++i) {
        frame += legs[i].frames;
        z += legs[i].distance;
        starts.push_back(frame);
        const float key[4] = {frame, rest.x, rest.y, z};
        root.posSpline->SetKeyRaw(int32_t(i) + 1, key);
    }
    root.flags = objTRACK_POS;
    for (const MOVES_SEQUENCE& sequence : sequences) {
        objANIM_SEQUENCE& move = tpl.anim->sequences.PushDefault();
        move.name = sequence.name;
        move.startFrame = starts[size_t(sequence.leg)];
        move.endFrame = starts[size_t(sequence.leg + sequence.legs)];
        std::memcpy(&move.values[2], &sequence.length, sizeof sequence.length);
        StepEvents(move, legs, starts, sequence);
    }
    tpl.ComputeBounds();
    return SaveObjectFile(path, [&] { return tpl.Save(true) != 0; });
}

// The demo cart (data/demo/demo_cart.cls): a body 1.8 long on its front
// wheel "wheel_fl", a disc of radius 0.5 standing on the floor, turning
// about x, under a root without a mesh.
m3dOBJECT* Cart(txmTEXTURE* texture)
{
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("cart");
    root->AddChild(BoxNode("body", m3dV{0.0f, 0.85f, 0.0f}, m3dV{0.5f, 0.25f, 0.9f}, texture));
    root->AddChild(BoxNode("wheel_fl", m3dV{-0.6f, 0.5f, 0.6f}, m3dV{0.08f, 0.5f, 0.5f}, texture));
    m3dOBJECT::Renumber(root, 0);
    return root;
}

// The cart's route: a root and its node "path", whose one sequence "drive"
// (180 frames, played in 6 s) carries the node from the root's origin 6
// forward (+z); the cart drives where the node goes.
constexpr float kCartRouteLength = 6.0f;
constexpr float kCartRouteFrames = 180.0f;
constexpr float kCartRouteSeconds = 6.0f;

bool WriteCartRoute(const std::string& path)
{
    objInstallTrackChunks();
    objTEMPLATE tpl;
    tpl.name = "cart_route";
    tpl.typeName = "box";
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("cart_route");
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName("path");
    root->AddChild(node);
    const int32_t count = m3dOBJECT::Renumber(root, 0);
    m3dOBJECT::Walk(root, [](m3dOBJECT* object) {
        object->nodeId = int16_t(object->nodeIndex);
        object->properties = dsSTRING("export_force_animobj\n");
        return true;
    });
    tpl.AdoptRoot(root);
    tpl.anim = new objTEMPLATE_ANIM;
    for (int32_t i = 0; i < count; ++i)
        tpl.anim->tracks.PushDefault();
    objTRACK& track = tpl.anim->tracks[node->nodeIndex];
    track.posSpline = m3dSplCreate(2, 2);
    const float from[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float to[4] = {kCartRouteFrames, 0.0f, 0.0f, kCartRouteLength};
    track.posSpline->SetKeyRaw(0, from);
    track.posSpline->SetKeyRaw(1, to);
    track.flags = objTRACK_POS;
    objANIM_SEQUENCE& drive = tpl.anim->sequences.PushDefault();
    drive.name = "drive";
    drive.startFrame = 0.0f;
    drive.endFrame = kCartRouteFrames;
    std::memcpy(&drive.values[2], &kCartRouteSeconds, sizeof kCartRouteSeconds);
    tpl.ComputeBounds();
    return SaveObjectFile(path, [&] { return tpl.Save(true) != 0; });
}

// The guard's moves: loops "WALK" and "WALK_AIM" carrying the pelvis
// kGuardWalkSpeed forward in 1 s, their stops "STOP_WALK" and
// "STOP_WALK_AIM" kGuardStopLength further in 1 s: the stop's length,
// which the floor state starts it within, and its root motion. In place:
// standing ("IDLE"), the upper body holding the weapon ("HOLD") and aiming
// it ("AIM_IDLE"), and the hit reaction "HIT_CHEST" in half a second.
constexpr float kGuardWalkSpeed = 1.5f;
constexpr float kGuardStopLength = 1.0f;

bool WriteGuardWalk(const std::string& path)
{
    enum { WALK, STOP, STAND };
    return WriteMoves(path, "guard_walk", {{30.0f, kGuardWalkSpeed, true}, {30.0f, kGuardStopLength}, {30.0f, 0.0f}},
                      {{"WALK", WALK, 1.0f},
                       {"WALK_AIM", WALK, 1.0f},
                       {"STOP_WALK", STOP, 1.0f},
                       {"STOP_WALK_AIM", STOP, 1.0f},
                       {"IDLE", STAND, 1.0f},
                       {"HOLD", STAND, 1.0f},
                       {"AIM_IDLE", STAND, 1.0f},
                       {"HIT_CHEST", STAND, 0.5f}});
}

// The walker's moves, the floor moves a player's body picks by its move,
// its tool and whether it aims: walking loops at kWalkerWalkSpeed, running
// at kWalkerRunSpeed and sprinting at kWalkerSprintSpeed a second (the
// same loop for every direction: the mover takes the direction from the
// move, the speed from the loop), and their stops, kWalkerStopLength in
// half a second; its low floor cover poses, whose root stays; its roll
// from them along the cover, kWalkerRollLength forward in kWalkerRollTime,
// the first sixth of it a tuck in place (the body turns the way it rolls
// before it goes); and its standing "IDLE" and its upper body's weapon
// holds and pistol reload, whose root stays.
constexpr float kWalkerWalkSpeed = 1.5f;
constexpr float kWalkerRunSpeed = 3.5f;
constexpr float kWalkerSprintSpeed = 5.5f;
constexpr float kWalkerStopLength = 0.4f;
constexpr float kWalkerRollLength = 2.0f;
constexpr float kWalkerRollTime = 0.6f;

bool WriteWalkerMoves(const std::string& path)
{
    enum { WALK, RUN, SPRINT, STOP, COVER, TUCK, ROLL };
    struct NAMED {
        std::string name;
        int32_t leg;
        float length;
        int32_t legs = 1;
    };
    std::vector<NAMED> named;
    // A group's loops, front, back, left and right, each with its stop:
    // "WALK_AIM" gives WALK_AIM, BACK_WALK_AIM, STRAFE_WALK_LEFT_AIM,
    // STRAFE_WALK_RIGHT_AIM and their STOP_ names.
    const auto group = [&named](const std::string& loop, int32_t leg) {
        const size_t cut = loop.find('_');
        const std::string head = loop.substr(0, cut);
        const std::string tail = cut == std::string::npos ? "" : loop.substr(cut);
        for (const std::string& direction :
             {loop, "BACK_" + loop, "STRAFE_" + head + "_LEFT" + tail, "STRAFE_" + head + "_RIGHT" + tail}) {
            named.push_back({direction, leg, 1.0f});
            named.push_back({"STOP_" + direction, STOP, 0.5f});
        }
    };
    for (const char* walk : {"WALK", "WALK_AIM", "WALK_AIM_PLR", "WALK_BL_AIM", "WALK_HOLSTER"})
        group(walk, WALK);
    for (const char* run : {"RUN", "RUN_AIM", "RUN_HOLSTER"})
        group(run, RUN);
    named.push_back({"RUN_SPRINT", SPRINT, 1.0f});
    named.push_back({"HOLSTER_SPRINT", SPRINT, 1.0f});
    named.push_back({"STOP_SPRINT", STOP, 0.5f});
    named.push_back({"HOLSTER_STOP_SPRINT", STOP, 0.5f});
    // Low floor cover: sitting, and moving along it either way; the root
    // stays (the cover carries the walker).
    for (const char* cover : {"HO_SIT_IDLE", "HO_SIT_MOVE_LEFT", "HO_SIT_MOVE_RIGHT"})
        named.push_back({cover, COVER, 1.0f});
    named.push_back({"HO_SIT_ROLL", TUCK, kWalkerRollTime, 2});
    // Standing, and the upper body holding each tool (the holster, the
    // pistol, the gravity link) and reloading the pistol in a second.
    for (const char* still : {"IDLE", "HOLSTER_HOLD", "PISTOL_HOLD", "GRAVLINK_HOLD", "RELOAD_PISTOL"})
        named.push_back({still, COVER, 1.0f});
    std::vector<MOVES_SEQUENCE> sequences;
    for (const NAMED& sequence : named)
        sequences.push_back({sequence.name.c_str(), sequence.leg, sequence.length, sequence.legs});
    return WriteMoves(path, "walker_moves",
                      {{30.0f, kWalkerWalkSpeed, true},
                       {30.0f, kWalkerRunSpeed, true},
                       {30.0f, kWalkerSprintSpeed, true},
                       {15.0f, kWalkerStopLength},
                       {30.0f, 0.0f},
                       {3.0f, 0.0f},
                       {15.0f, kWalkerRollLength}},
                      sequences);
}

// A marker: a node without a mesh, only its placement counts.
m3dOBJECT* Marker(txmTEXTURE*)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName("marker");
    return node;
}

// The embers over the fire (data/demo/demo_embers.cls): a root without a
// mesh, its node "pool" and six small boxes under it, the pieces its
// object emitter flies on its particles.
m3dOBJECT* Embers(txmTEXTURE* texture)
{
    m3dOBJECT* root = Marker(nullptr);
    m3dOBJECT* pool = m3dOBJECT::Create();
    pool->SetName("pool");
    root->AddChild(pool);
    for (int i = 0; i < 6; ++i)
        pool->AddChild(
            BoxNode(("ember" + std::to_string(i)).c_str(), m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.03f, 0.03f, 0.05f}, texture));
    // The records name each node's parent by its index.
    m3dOBJECT::Renumber(root, 0);
    return root;
}

// The sky-fog presets: markers whose tags name them presets, the clear
// one the level's default; their instances' parameters carry the fog.
m3dOBJECT* FogPresetMarker(const char* tags)
{
    m3dOBJECT* node = Marker(nullptr);
    node->properties = tags;
    return node;
}
m3dOBJECT* FogClear(txmTEXTURE*) { return FogPresetMarker("fog_global\n\nfog_global_default\n\n"); }
m3dOBJECT* FogHaze(txmTEXTURE*) { return FogPresetMarker("fog_global\n\n"); }

// The mist by the lamp: a fog volume, the box x 1 to 3, y 0 to 1, z -1 to
// 1 around its instance's origin (the eight corners, no faces: nothing of
// it is drawn as a mesh).
m3dOBJECT* FogMist(txmTEXTURE*)
{
    m3dOBJECT* node = m3dOBJECT::Create();
    node->SetName("demo_mist");
    node->CreateGeometry();
    node->ResizePositions(8);
    for (int32_t v = 0; v < 8; ++v)
        node->SetVertex(v, m3dV{(v & 1) ? 3.0f : 1.0f, (v & 2) ? 1.0f : 0.0f, (v & 4) ? 1.0f : -1.0f});
    node->ComputeLocalBox(nullptr);
    node->properties = "fog_volume\n\n";
    return node;
}

// The pool beside the camera's start, centred at kPoolCentre: its water
// surface "pool_surface", a 2 x 2 square kPoolSurfaceY above the floor
// that the water entity sets up, and "pool_fog", a node without a mesh
// whose "domain" block names the fog domain of its name below the surface.
constexpr m3dV kPoolCentre = {3.5f, 0.0f, -6.5f};
constexpr float kPoolSurfaceY = 0.02f;
m3dOBJECT* Pool(txmTEXTURE*)
{
    m3dOBJECT* root = m3dOBJECT::Create();
    root->SetName("pool");
    m3dOBJECT* surface = m3dOBJECT::Create();
    surface->SetName("pool_surface");
    surface->CreateGeometry();
    surface->ResizePositions(4);
    surface->ResizeFaces(2);
    const m3dV corners[4] = {{-1.0f, kPoolSurfaceY, -1.0f},
                             {-1.0f, kPoolSurfaceY, 1.0f},
                             {1.0f, kPoolSurfaceY, 1.0f},
                             {1.0f, kPoolSurfaceY, -1.0f}};
    for (int32_t v = 0; v < 4; ++v)
        surface->SetVertex(v, corners[v]);
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int32_t f = 0; f < 2; ++f)
        for (int32_t c = 0; c < 3; ++c)
            surface->SetFaceVertexIndex(f, c, faces[f][c]);
    surface->ComputeLocalBox(nullptr);
    surface->properties = "water_surface\n\n";
    root->AddChild(surface);
    m3dOBJECT* fog = m3dOBJECT::Create();
    fog->SetName("pool_fog");
    fog->properties = "domain\ntype\nfog\n\n";
    root->AddChild(fog);
    m3dOBJECT::Renumber(root, 0);
    return root;
}

// The pool's fog domain: a node of the level tree whose "domain" block
// makes it a domain of the kind "fog" ("dom_fog"), the pool's footprint
// from 1 below the floor up to its surface. Under water the camera's fog
// turns a dense green.
m3dOBJECT* PoolFog(psLOADER& loader)
{
    return DomainNode(loader, "pool_fog", "fog", kPoolCentre.x - 1.0f, kPoolCentre.x + 1.0f, -1.0f,
                      kPoolCentre.z - 1.0f, kPoolCentre.z + 1.0f,
                      dsSTRING("DOMAIN {\n  height = 1.02\n}\nfog = { density = 0.4; color = [40 90 80] }\n"));
}

// The gravity domain beside the crate: a node of the level tree whose
// "domain" block makes it a domain of the kind "gravity" ("dom_gravity"),
// its volume the footprint x -2 to 2, z 1.5 to 5.5 on the floor,
// extruded 4 up ("DOMAIN" of its parameters). The entity
// "gravity_box_gravdir" gives its direction. No mesh part: it is not drawn;
// a trigger volume, it is no part of the static collision either.
m3dOBJECT* GravityBox(psLOADER& loader)
{
    return DomainNode(loader, "gravity_box", "gravity", -2.0f, 2.0f, 0.0f, 1.5f, 5.5f,
                      dsSTRING("DOMAIN {\n  height = 4\n}\n"));
}

// The sound zone around the lamp: a node of the level tree whose "domain"
// block makes it a domain of the kind "sound" ("dom_snd"), its volume the
// footprint x -3 to 3, z -3 to 3 on the floor, extruded 5 up; inside it the
// reverb preset is "Cave". Not drawn, no part of the static collision.
m3dOBJECT* LampSoundZone(psLOADER& loader)
{
    return DomainNode(loader, "lamp_sound_zone", "sound", -3.0f, 3.0f, 0.0f, -3.0f, 3.0f,
                      dsSTRING("EAX {\n  preset = \"Cave\"\n}\nDOMAIN {\n  height = 5\n}\n"));
}

// The light domains of the walker's start (kind "light", "dom_light"),
// footprints on the floor extruded 3 up: "demo_light_dom" around the start,
// x -5 to -1, z -4.5 to -1.5, switches the light zone "lamp_zone" on for the
// player standing in it; "demo_dark_dom" ahead of it, z -0.5 to 3.5,
// switches it off again for a player walking on. Not drawn, no part of the
// static collision.
m3dOBJECT* LightDomain(psLOADER& loader, const char* name, float z0, float z1, bool lampOn)
{
    const std::string params = std::string("DOMAIN {\n  height = 3\n}\nEffectedGroups {\n  lamp_zone = ") +
                               (lampOn ? "true" : "false") + "\n}\n";
    return DomainNode(loader, name, "light", -5.0f, -1.0f, 0.0f, z0, z1, dsSTRING(params.c_str()));
}

// The common domain around the camera's first start and the walker's
// (kind "common", "dom_common"): its footprint x -5 to 1, z -7 to -1.5 on
// the floor, extruded 3 up; the level's "presets.DOM.list" names the
// presets it switches for each player in it. Not drawn, no part of the
// static collision.
m3dOBJECT* CommonStart(psLOADER& loader)
{
    return DomainNode(loader, "demo_common_start", "common", -5.0f, 1.0f, 0.0f, -7.0f, -1.5f,
                      dsSTRING("DOMAIN {\n  height = 3\n}\n"));
}

// The puddle behind the crate, where a shot past it would carry on (kind
// "mtl", "dom_mtl"): its footprint x -1 to 1, z 1 to 3 on the floor,
// extruded 0.5 up; a hit inside it is a hit on water. Not drawn, no part of
// the static collision.
m3dOBJECT* MaterialPuddle(psLOADER& loader)
{
    return DomainNode(loader, "demo_mtl_puddle", "mtl", -1.0f, 1.0f, 0.0f, 1.0f, 3.0f,
                      dsSTRING("DOMAIN {\n  height = 0.5\n}\nDOM_MTL {\n  material = \"mtlWATER\"\n}\n"));
}

// The voice-over domain "demo_vo" (kind "voiceover", "dom_voiceover")
// where the walker starts: its footprint x -2 to 0, z -5 to -3 on the
// floor, extruded 2 up. Not drawn, no part of the static collision.
m3dOBJECT* VoiceOverDomain(psLOADER& loader)
{
    return DomainNode(loader, "demo_vo", "voiceover", -2.0f, 0.0f, 0.0f, -5.0f, -3.0f,
                      dsSTRING("DOMAIN {\n  height = 2\n}\n"));
}

// The cube-map builder domain "demo_cube" (kind "cubemap",
// "dom_cubemap_builder") over the middle of the floor, 3 high, with one
// probe: its child "p1" 1.5 above the floor's centre, faces of 32 x 32
// (the probe "cb_demo_cube_p1"). Not drawn, no part of the static
// collision.
m3dOBJECT* CubeDomain(psLOADER& loader)
{
    m3dOBJECT* domain = DomainNode(loader, "demo_cube", "cubemap", -3.0f, 3.0f, 0.0f, -3.0f, 3.0f,
                                   dsSTRING("DOMAIN {\n  height = 3\n}\n"));
    m3dOBJECT* probe = m3dOBJECT::Create();
    probe->SetName("p1");
    m3dMATR& local = probe->AllocLocalMatrix();
    local.SetIdentity();
    local.SetTranslation(0.0f, 1.5f, 0.0f);
    probe->params = loader.ParseText(dsSTRING("textureSize = 32\n"), "p1", "", "demogen");
    domain->AddChild(probe);
    return domain;
}

// The guards' spawn domain: a node of the level tree whose "domain" block
// makes it a domain of the kind "ai" ("dom_ai"), its footprint x 6 to 9.5,
// z -9.8 to -8.6 on the floor, behind the camera's start, away from the
// player and out of the lamp's reach. It spawns two "demo_soldier" units on
// the template "guard" at once when the level starts, at two of its four
// points, and no more. Not drawn, no part of the static collision.
m3dOBJECT* GuardSpawn(psLOADER& loader)
{
    return DomainNode(loader, "guard_spawn", "ai", 6.0f, 9.5f, 0.0f, -9.8f, -8.6f,
                      dsSTRING("DOMAIN {\n  height = 2\n}\n"
                               "DOM_SPAWN {\n  tpl = \"guard\"\n}\n"
                               "AI_SPAWN {\n  charClass = [\"demo_soldier\"]\n  nSpawn = 2\n"
                               "  nSpawnFirst = 2\n  nKillComplete = 2\n  nPoint = 4\n}\n"));
}

// An 8 x 8 checker of 2 x 2 squares, light and dark, each as blue, green,
// red.
bool WriteChecker(const std::string& path, const uint8_t (&light)[3], const uint8_t (&dark)[3])
{
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(pctFindFormat("ARGB8888"), 8, 8);
    if (!picture)
        return false;
    uint8_t* pixels = pctPICTURE::LevelData(picture, 0);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint8_t* colour = ((x / 2) + (y / 2)) % 2 != 0 ? dark : light;
            uint8_t* p = pixels + (y * 8 + x) * 4;
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 0xFF;
        }
    const bool saved = pctSavePicture(path.c_str(), picture);
    pctPICTURE::Delete(picture);
    return saved;
}

// Two browns.
bool WriteTexture(const std::string& path) { return WriteChecker(path, {0x40, 0x70, 0xA0}, {0x20, 0x40, 0x70}); }
// The grass blades' two greens.
bool WriteGrassTexture(const std::string& path) { return WriteChecker(path, {0x30, 0xC0, 0x50}, {0x20, 0x90, 0x38}); }
// The beams' two near whites (the vertex colour tints them).
bool WriteTracerTexture(const std::string& path) { return WriteChecker(path, {0xFF, 0xFF, 0xFF}, {0xD8, 0xE8, 0xF0}); }

// The flares' glow "lig_flare_02": 32 x 32, white, opaque and full in a
// core of a third of its radius, fading to nothing at its rim (the flares
// add it to the image).
bool WriteFlareTexture(const std::string& path)
{
    constexpr int32_t kSize = 32;
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(pctFindFormat("ARGB8888"), kSize, kSize);
    if (!picture)
        return false;
    uint8_t* pixels = pctPICTURE::LevelData(picture, 0);
    const float centre = 0.5f * float(kSize - 1);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const float r = std::hypot(float(x) - centre, float(y) - centre) / (0.5f * float(kSize));
            const float fall = std::clamp((1.0f - r) / (1.0f - 1.0f / 3.0f), 0.0f, 1.0f);
            const uint8_t value = uint8_t(std::lround(255.0f * fall * fall));
            uint8_t* p = pixels + (y * kSize + x) * 4;
            p[0] = p[1] = p[2] = p[3] = value;
        }
    const bool saved = pctSavePicture(path.c_str(), picture);
    pctPICTURE::Delete(picture);
    return saved;
}

// The rain curtains' streaks "rain_curtain": 32 x 32, thin upright
// streaks of different lengths over a clear surround (its alpha the
// streaks' shape, its colour a flat normal).
bool WriteRainCurtainTexture(const std::string& path)
{
    constexpr int32_t kSize = 32;
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(pctFindFormat("ARGB8888"), kSize, kSize);
    if (!picture)
        return false;
    uint8_t* pixels = pctPICTURE::LevelData(picture, 0);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            // Every third column holds a streak starting at a row of its
            // own and running 12 texels.
            const int32_t start = (x * 7) % kSize;
            const bool streak = x % 3 == 0 && (y - start + kSize) % kSize < 12;
            uint8_t* p = pixels + (y * kSize + x) * 4;
            p[0] = 0xFF;   // blue: the normal's z
            p[1] = 0x80;
            p[2] = 0x80;
            p[3] = streak ? 0xC0 : 0x00;
        }
    const bool saved = pctSavePicture(path.c_str(), picture);
    pctPICTURE::Delete(picture);
    return saved;
}

// The decal "bullet_hole": 16 x 16, a near-black disc of 6 texels' radius
// over a clear surround (the decal pass kills the clear texels).
bool WriteBulletHoleTexture(const std::string& path)
{
    constexpr int32_t kSize = 16;
    pctPICTURE* picture = pctPICTURE::CreateWithFormat(pctFindFormat("ARGB8888"), kSize, kSize);
    if (!picture)
        return false;
    uint8_t* pixels = pctPICTURE::LevelData(picture, 0);
    const float centre = 0.5f * float(kSize - 1);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const bool inside = std::hypot(float(x) - centre, float(y) - centre) <= 6.0f;
            uint8_t* p = pixels + (y * kSize + x) * 4;
            p[0] = p[1] = p[2] = 0x10;
            p[3] = inside ? 0xFF : 0x00;
        }
    const bool saved = pctSavePicture(path.c_str(), picture);
    pctPICTURE::Delete(picture);
    return saved;
}

// The template `name` whose root `root` makes, carrying the navigation text
// `navigation` and the parameter script `script` when given.
bool WriteTemplate(const std::string& path, const char* name, m3dOBJECT* (*root)(txmTEXTURE*),
                   const char* navigation = nullptr, const char* script = nullptr,
                   const char* textureName = kTextureName)
{
    txmMANAGER textures;
    txmSetManager(&textures);
    txmTEXTURE* texture = textures.GetTexture(textureName, 0);
    objTEMPLATE tpl;
    tpl.name = name;
    tpl.typeName = "box";
    tpl.AdoptRoot(root(texture));
    if (navigation)
        tpl.extraName = new dsSTRING(navigation);
    psLOADER loader;
    if (script)
        tpl.script = loader.ParseText(dsSTRING(script), name, "", "demogen");
    // The template's box is saved with it: the instances' bounds, which the
    // views test, start from it.
    tpl.ComputeBounds();
    const bool saved = SaveObjectFile(path, [&] { return tpl.Save(true) != 0; });
    txmSetManager(nullptr);
    return saved;
}

bool WriteCrateTemplate(const std::string& path) { return WriteTemplate(path, "crate", Crate); }
bool WriteLampTemplate(const std::string& path) { return WriteTemplate(path, "lamp", Lamp); }
bool WriteLampShadeTemplate(const std::string& path) { return WriteTemplate(path, "lamp_shade", LampShade); }
// The thrown grenade: a box of 0.12 around its instance's origin, the node
// "grenade" of its ball (data/demo/phys/grenade.ps).
m3dOBJECT* Grenade(txmTEXTURE* texture)
{
    return BoxNode("grenade", m3dV{0.0f, 0.0f, 0.0f}, m3dV{0.06f, 0.06f, 0.06f}, texture);
}
bool WriteGrenadeTemplate(const std::string& path) { return WriteTemplate(path, "grenade", Grenade); }
bool WriteChainTemplate(const std::string& path) { return WriteTemplate(path, "chain", Chain); }
// A character's box is its collision shape for shots alone ("cdt_on_wpn_bullet"):
// bullets hit it, and nothing else meets it: its own body's sphere keeps
// it out of walls and other movers, and its own probes (the cover search
// in front of it, the camera's and the gravity link's lines, which start
// inside or behind it) pass it by. The
// guard's falls with the pelvis when the ragdoll takes over.
constexpr const char* kExactCollision = "ANIM_PROP {\n  isExactCDT = 1\n}\n";
m3dOBJECT* ShotCharacter(txmTEXTURE* texture)
{
    m3dOBJECT* pelvis = Character(texture);
    m3dOBJECT* box =
        m3dOBJECT::FindIf(pelvis, [](m3dOBJECT* node) { return std::strcmp(node->GetName(), "body") == 0; });
    box->properties = "cdt_on_wpn_bullet\n\n";
    return pelvis;
}
bool WriteWalkerTemplate(const std::string& path)
{
    return WriteTemplate(path, "walker", ShotCharacter, nullptr, kExactCollision);
}
bool WriteGuardTemplate(const std::string& path)
{
    return WriteTemplate(path, "guard", ShotCharacter, nullptr, kExactCollision);
}
// The cart's named collision items, which the wreck's tear-off picks
// (data/demo/demo_wreck.cls): the wheel's capsule leads to its item.
constexpr const char* kCartItems = "cdt_items {\n"
                                   " wheel_cap { object = \"wheel_fl\"; link = \"wheel_c\" }\n"
                                   " wheel_c { object = \"wheel_fl\"; removable = true }\n}\n";
bool WriteCartTemplate(const std::string& path) { return WriteTemplate(path, "cart", Cart, nullptr, kCartItems); }
bool WriteGravdirTemplate(const std::string& path) { return WriteTemplate(path, "gravdir", Marker); }
bool WriteFireTemplate(const std::string& path) { return WriteTemplate(path, "fire", Marker); }
bool WriteEmbersTemplate(const std::string& path) { return WriteTemplate(path, "embers", Embers); }
bool WriteGunTemplate(const std::string& path) { return WriteTemplate(path, "gun", Marker, kGunWaypoints); }
bool WriteZeroGWallsTemplate(const std::string& path) { return WriteTemplate(path, "zg_walls", ZeroGWalls); }
bool WriteGrassTemplate(const std::string& path)
{
    return WriteTemplate(path, "demo_grass", GrassBlades, nullptr, nullptr, "grass_blades");
}
// The presets' fog (over the game's fog data, data/demo/fog_data.ps): the
// clear afternoon's light haze of the sky's colour, and a thicker, greyer
// haze. The mist: dense, lying low, white.
bool WriteFogClearTemplate(const std::string& path)
{
    return WriteTemplate(path, "fog_clear", FogClear, nullptr, "fog = { density = 0.008; color = [150 180 220] }\n");
}
bool WriteFogHazeTemplate(const std::string& path)
{
    return WriteTemplate(path, "fog_haze", FogHaze, nullptr, "fog = { density = 0.03; color = [170 175 185] }\n");
}
bool WritePoolTemplate(const std::string& path)
{
    return WriteTemplate(path, "pool", Pool, nullptr, "WATER = { maxAmp = 0.05 }\n");
}
bool WriteFogMistTemplate(const std::string& path)
{
    return WriteTemplate(path, "fog_mist", FogMist, nullptr,
                         "fogvolume = { density = 0.6; color = [255 235 235 240]; dens_fun_y = \"exp\" }\n");
}

// An object record of the scene: an instance of the template `tplName`
// (made by `root`) named `name`, of the entity class `cls` (none: null),
// at `placed`; `keys` follow the class in its parameters.
void PlaceObject(objSCENE& scene, psLOADER& loader, const char* name, const char* tplName, const char* cls,
                 m3dOBJECT* (*root)(txmTEXTURE*), txmTEXTURE* texture, const m3dMATR& placed, const char* keys = "")
{
    // The record's template is not written into the scene: the level reads
    // it from its own file.
    objTEMPLATE* tpl = scene.AllocTemplate();
    tpl->name = tplName;
    tpl->AdoptRoot(root(texture));
    objINSTANCE* instance = scene.CreateInstance(tpl, nullptr);
    instance->SetName(name);
    instance->SetTemplateName(tplName);
    // Without a class the record is a plain instance of its template.
    if (cls) {
        const std::string params = std::string("class = \"") + cls + "\"\n" + keys;
        instance->SetParams(loader.ParseText(dsSTRING(params.c_str()), name, "", "demogen"));
    }
    instance->SetMatrix(placed);
}

// PlaceObject of the template of the object's own name, unturned at `position`.
void PlaceObject(objSCENE& scene, psLOADER& loader, const char* name, const char* cls, m3dOBJECT* (*root)(txmTEXTURE*),
                 txmTEXTURE* texture, const m3dV& position)
{
    m3dMATR placed;
    placed.SetIdentity();
    placed.SetTranslation(position.x, position.y, position.z);
    PlaceObject(scene, loader, name, name, cls, root, texture, placed);
}

bool WriteScene(const std::string& path)
{
    objInstallSceneScriptChunk();
    // The scene lists the texture its meshes' layers hold.
    txmMANAGER textures;
    txmSetManager(&textures);
    txmTEXTURE* texture = textures.GetTexture(kTextureName, 0);
    objSCENE scene;
    scene.staticRoot = Floor(texture);
    psLOADER loader;
    scene.params = loader.ParseText(dsSTRING(kSceneScript), "params", "", "demogen");
    scene.text = dsSTRING(kSceneWaypoints);
    PlaceObject(scene, loader, "crate", "demo_crate", Crate, texture, m3dV{0.0f, 0.0f, 0.0f});
    // The lamp's hook above the crate: its shade hangs between 2.25 and 2.75.
    PlaceObject(scene, loader, "lamp", "demo_lamp", Lamp, texture, m3dV{0.0f, 3.5f, 0.0f});
    // The lamp's bulb under its shade: the flare "lamp_flare".
    m3dMATR bulb;
    bulb.SetIdentity();
    bulb.SetTranslation(0.0f, kLampBulbY, 0.0f);
    PlaceObject(scene, loader, "lamp_flare", "gravdir", "flare", Marker, texture, bulb, kLampFlareKeys);
    // The crate's waypoint above it, clear of its pieces and under the
    // lamp's shade: the navigation aid "wp_crate" of the object type
    // "navaid", without a script of its own.
    m3dMATR waypoint;
    waypoint.SetIdentity();
    waypoint.SetTranslation(0.0f, 1.9f, 0.0f);
    PlaceObject(scene, loader, "wp_crate", "gravdir", "navaid", Marker, texture, waypoint, "ssl_script = \"\"\n");
    // The chain beside the crate, away from the lamp: its hook 3 above the
    // floor, its lowest link 1.5 above it.
    PlaceObject(scene, loader, "chain", "demo_chain", Chain, texture, m3dV{-1.5f, 0.0f, 0.0f});
    // The character at the first point of its path, in front of the crate.
    PlaceObject(scene, loader, "walker", "demo_walker", Character, texture, m3dV{-3.0f, 0.0f, -2.5f});
    // The AI guard beside the crate, on the other side from the chain and
    // clear of the walker's round and the gravity domain, drawn as the
    // walker's box on the bones of its ragdoll.
    m3dMATR guard;
    guard.SetIdentity();
    guard.SetTranslation(5.0f, 0.0f, 1.0f);
    PlaceObject(scene, loader, "guard", "guard", "demo_guard", Character, texture, guard);
    // The gravity domain behind the crate, and the entity whose forward
    // axis it pulls along, beside the crate: turned 20 degrees about y, so
    // a body thrown in falls away behind the crate and a little to the side.
    scene.staticRoot->AddChild(GravityBox(loader));
    scene.staticRoot->AddChild(LampSoundZone(loader));
    scene.staticRoot->AddChild(GuardSpawn(loader));
    scene.staticRoot->AddChild(CoverWall(texture));
    scene.staticRoot->AddChild(ZeroGravityBox(loader));
    scene.staticRoot->AddChild(LightDomain(loader, "demo_light_dom", -4.5f, -1.5f, true));
    scene.staticRoot->AddChild(LightDomain(loader, "demo_dark_dom", -0.5f, 3.5f, false));
    scene.staticRoot->AddChild(CommonStart(loader));
    scene.staticRoot->AddChild(MaterialPuddle(loader));
    scene.staticRoot->AddChild(VoiceOverDomain(loader));
    // The zero-gravity walls inside it.
    PlaceObject(scene, loader, "zg_walls", "demo_zg_walls", ZeroGWalls, texture, m3dV{0.0f, 40.0f, 0.0f});
    // The visibility domains: one of the floor, one of the zero-gravity box.
    scene.staticRoot->AddChild(FloorVisibility(loader));
    scene.staticRoot->AddChild(ZeroGravityVisibility(loader));
    scene.staticRoot->AddChild(GrassPatch(loader));
    // Last in the level tree, so that the nodes before it keep their places.
    scene.staticRoot->AddChild(PoolFog(loader));
    scene.staticRoot->AddChild(CubeDomain(loader));
    scene.staticRoot->AddChild(RainBox(loader));
    m3dOBJECT::Renumber(scene.staticRoot, 0);
    m3dMATR along;
    along.SetRotationYDeg(20.0f);
    along.Translate(1.5f, 0.0f, 0.0f, 0);
    PlaceObject(scene, loader, "gravity_box_gravdir", "gravdir", "demo_gravdir", Marker, texture, along);
    // The bench by the guard's post: its smart object, a node without a
    // mesh (as the gravity domain's direction is), so that it changes
    // neither what the level draws nor its collision. Its one use point,
    // "sit", is the guard's post.
    m3dMATR bench;
    bench.SetIdentity();
    bench.SetTranslation(5.7f, 0.0f, 1.6f);
    PlaceObject(scene, loader, "bench", "gravdir", "demo_bench", Marker, texture, bench);
    // The lever the walker pulls once the level has loaded: a smart object
    // on a node without a mesh, as the bench's (data/demo/demo_lever.cls).
    m3dMATR lever;
    lever.SetIdentity();
    lever.SetTranslation(-4.0f, 0.0f, 4.0f);
    PlaceObject(scene, loader, "lever", "gravdir", "demo_lever", Marker, texture, lever);
    // The barrel beside the crate, within its blast's reach of it
    // (data/demo/demo_barrel.cls).
    m3dMATR barrel;
    barrel.SetIdentity();
    barrel.SetTranslation(-1.2f, 0.0f, 0.5f);
    PlaceObject(scene, loader, "barrel", "gravdir", "demo_barrel", Marker, texture, barrel);
    // The turret beside the gun, facing along +z: the crate lies 45 degrees
    // to its left (data/demo/demo_turret.cls).
    m3dMATR turret;
    turret.SetIdentity();
    turret.SetTranslation(2.0f, 0.5f, -2.0f);
    PlaceObject(scene, loader, "turret", "gravdir", "demo_turret", Marker, texture, turret);
    // The cart behind the camera's start, on its route's start: the route
    // turned a quarter about y runs along x from the floor's edge, clear of
    // the restored crates and beyond the lamp's reach
    // (data/demo/demo_cart.cls).
    m3dMATR route;
    route.SetRotationYDeg(90.0f);
    route.Translate(-9.5f, 0.0f, -8.0f, 0);
    PlaceObject(scene, loader, "cart_route", "cart_route", "demo_cart_route", Marker, texture, route);
    PlaceObject(scene, loader, "cart", "cart", "demo_cart", Cart, texture, route);
    // The look trigger ahead of the camera's start, on the player's first
    // line of sight (data/demo/demo_look.cls).
    m3dMATR look;
    look.SetIdentity();
    look.SetTranslation(-3.0f, 1.5f, 2.0f);
    PlaceObject(scene, loader, "look", "gravdir", "demo_look", Marker, texture, look);
    // The level's light zones, the instance "Light_zones" the light domains
    // bind to: a node without a mesh, as the bench's.
    m3dMATR zones;
    zones.SetIdentity();
    PlaceObject(scene, loader, "Light_zones", "gravdir", "demo_light_zones", Marker, texture, zones);
    // The fire's embers rise from the crate's top (data/demo/demo_embers.cls).
    // Recorded before the fire, they are made after it: the flames keep
    // the first emitter slots.
    m3dMATR embers;
    embers.SetIdentity();
    embers.SetTranslation(0.0f, 1.0f, 0.0f);
    PlaceObject(scene, loader, "fire_embers", "embers", "demo_embers", Embers, texture, embers);
    // The fire on the crate: its marker at the crate's centre, where its
    // damaging volume reaches the crate alone (data/demo/demo_fire.cls).
    PlaceObject(scene, loader, "fire", "demo_fire", Marker, texture, m3dV{0.0f, 0.5f, 0.0f});
    // The gun in front of the crate, half-way up it, facing it (its forward
    // axis along +z).
    m3dMATR gun;
    gun.SetIdentity();
    gun.SetTranslation(0.0f, 0.5f, -2.5f);
    PlaceObject(scene, loader, "gun", "gun", "demo_gun", Marker, texture, gun);
    // The floor gun beside it, a little higher, and the spot on the floor in
    // front of the crate it shoots at (the floor takes the holes).
    m3dMATR floorGun;
    floorGun.SetIdentity();
    floorGun.SetTranslation(-1.5f, 1.2f, -2.5f);
    PlaceObject(scene, loader, "floor_gun", "gravdir", "demo_gun", Marker, texture, floorGun);
    m3dMATR floorSpot;
    floorSpot.SetIdentity();
    floorSpot.SetTranslation(-1.0f, 0.0f, -1.2f);
    PlaceObject(scene, loader, "floor_spot", "gravdir", "demo_spot", Marker, texture, floorSpot);
    // The level's save points and its game's start and end: nodes without a
    // mesh, as the bench's, in a corner of the floor, away from what the
    // walker aims at (data/demo/demo_points.cls, demo_level_init.cls).
    m3dMATR corner;
    corner.SetIdentity();
    corner.SetTranslation(-9.0f, 0.0f, 9.0f);
    PlaceObject(scene, loader, "sl_points", "gravdir", "demo_points", Marker, texture, corner);
    PlaceObject(scene, loader, "level_init", "gravdir", "demo_level_init", Marker, texture, corner);
    // The level's grass: the interactive grass entity that grows the grass
    // area "grass_patch" and draws it, at the patch's middle.
    m3dMATR grass;
    grass.SetIdentity();
    grass.SetTranslation(-4.5f, 0.5f, -3.5f);
    PlaceObject(scene, loader, "grass", "gravdir", "dro_grass", Marker, texture, grass);
    // The level's rain: the rain entity over "rain_box".
    m3dMATR rain;
    rain.SetIdentity();
    rain.SetTranslation(6.0f, 6.0f, 1.0f);
    PlaceObject(scene, loader, "rain", "gravdir", "wfx_rain", Marker, texture, rain);
    // The sky-fog presets and the mist by the lamp.
    m3dMATR identity;
    identity.SetIdentity();
    PlaceObject(scene, loader, "demo_clear", "fog_clear", nullptr, FogClear, texture, identity);
    PlaceObject(scene, loader, "demo_haze", "fog_haze", nullptr, FogHaze, texture, identity);
    PlaceObject(scene, loader, "demo_mist", "fog_mist", nullptr, FogMist, texture, identity);
    // The pool beside the camera's start, the last record (its fog domain
    // is the level tree's "pool_fog").
    PlaceObject(scene, loader, "pool", "water", Pool, texture, kPoolCentre);
    // A warm light above the crate, reaching the floor around it.
    objLIGHT_RECORD& lamp = scene.lights.PushDefault();
    lamp.name = "demo_lamp";
    lamp.type = objLIGHT_REC_POINT;
    lamp.falloff = objLIGHT_FALLOFF_LINEAR;
    lamp.matrix.SetIdentity();
    lamp.matrix.SetTranslation(2.0f, 4.0f, 2.0f);
    lamp.colour[0] = 1.0f;
    lamp.colour[1] = 0.9f;
    lamp.colour[2] = 0.75f;
    lamp.colour[3] = 1.0f;
    lamp.range[0] = 1.0f;
    lamp.range[1] = 12.0f;
    // It casts shadows: the crate's shadow lies on the floor away from it.
    lamp.script = loader.ParseText(dsSTRING("SMParams {\n  enableSM = true\n}\n"), "demo_lamp", "", "demogen");
    const bool saved = !scene.params.IsNull() && SaveObjectFile(path, [&] { return scene.Save() == 1; });
    m3dOBJECT::DeleteTree(scene.staticRoot);
    scene.staticRoot = nullptr;
    txmSetManager(nullptr);
    return saved;
}

// The restored objects of the level "demo": two crates on the floor behind
// the camera's start, out of its view.
bool WriteLevelObjects(const std::string& path)
{
    objSLO_RECORD records[2];
    for (int32_t i = 0; i < 2; ++i) {
        records[i].placement.SetTranslation(-8.0f + 2.0f * float(i), 0.0f, -9.5f);
        records[i].className = "demo_crate";
        records[i].flag = i;
    }
    fioFILE_DISK disk;
    if (!disk.Open(path.c_str(), fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS, 0))
        return false;
    if (!objWriteSloFile(disk, records, 2)) {
        disk.Discard();
        return false;
    }
    return disk.Close();
}

// ---- the test level "materials"

// The kinds of level material, a panel each, in the panels' order: along
// +x, the lower row first. The force field is not among them: it draws with
// the registers the effect drawing it left (no material of its own).
constexpr const char* kMaterialKinds[] = {"glt",  "glt_tess",  "terrain",  "tree",   "water",
                                          "lava", "lava_flow", "hologram", "distort"};
constexpr int32_t kMaterialKindCount = int32_t(sizeof kMaterialKinds / sizeof kMaterialKinds[0]);

std::string MaterialTextureName(int32_t kind) { return std::string("mat_") + kMaterialKinds[kind]; }

// The level's script section: the demo's start, sky and haze.
constexpr const char* kMaterialsScript = "start_pos = [ { pos = [0 1.7 -6]; dir = [0 0 1] } ]\n"
                                         "background_color = [150 180 220]\n";

// The panels: 1.6 x 1.2, 0.1 deep, their fronts 6 units ahead of the
// camera's start, two units apart, the rows' centres 0.9 and 2.5 high.
bool WriteMaterialsScene(const std::string& path)
{
    objInstallSceneScriptChunk();
    txmMANAGER textures;
    txmSetManager(&textures);
    objSCENE scene;
    scene.staticRoot = Floor(textures.GetTexture(kTextureName, 0));
    for (int32_t i = 0; i < kMaterialKindCount; ++i) {
        const m3dV at{-4.0f + 2.0f * float(i % 5), i < 5 ? 0.9f : 2.5f, 0.05f};
        txmTEXTURE* texture = textures.GetTexture(MaterialTextureName(i).c_str(), 0);
        const std::string name = std::string("panel_") + kMaterialKinds[i];
        // Level geometry is placed by its corners, as the floor is: the
        // level tree's nodes carry no matrices.
        m3dOBJECT* panel = m3dOBJECT::Create();
        panel->SetName(name.c_str());
        BoxMesh(*panel, at, m3dV{0.8f, 0.6f, 0.05f}, texture);
        scene.staticRoot->AddChild(panel);
    }
    m3dOBJECT::Renumber(scene.staticRoot, 0);
    psLOADER loader;
    scene.params = loader.ParseText(dsSTRING(kMaterialsScript), "params", "", "demogen");
    // The demo's clear afternoon, its one sky-fog preset.
    m3dMATR identity;
    identity.SetIdentity();
    PlaceObject(scene, loader, "demo_clear", "fog_clear", nullptr, FogClear, nullptr, identity);
    // A white light between the camera and the panels.
    objLIGHT_RECORD& light = scene.lights.PushDefault();
    light.name = "materials_light";
    light.type = objLIGHT_REC_POINT;
    light.falloff = objLIGHT_FALLOFF_LINEAR;
    light.matrix.SetIdentity();
    light.matrix.SetTranslation(0.0f, 4.0f, -3.0f);
    for (int c = 0; c < 4; ++c)
        light.colour[c] = 1.0f;
    light.range[0] = 1.0f;
    light.range[1] = 14.0f;
    const bool saved = !scene.params.IsNull() && SaveObjectFile(path, [&] { return scene.Save() == 1; });
    m3dOBJECT::DeleteTree(scene.staticRoot);
    scene.staticRoot = nullptr;
    txmSetManager(nullptr);
    return saved;
}

// A panel's texture: a light and a mid grey.
bool WriteMaterialTexture(const std::string& path)
{
    return WriteChecker(path, {0xD0, 0xD0, 0xD0}, {0x90, 0x90, 0x90});
}

// ---- the demo's sounds

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

bool WriteSoundConfig(const std::string& path)
{
    return WriteBytes(path, "// The demo's sound configuration (written by demogen).\n"
                            "platforms = [\"pc\"]\n"
                            "localizations = { english = [\"en\", \"default\"] }\n"
                            "projects = [\"demo\"]\n"
                            "PC = { autoloadBanks = [\"demo\", \"music_loading\"] }\n"
                            "// The options' controls (master, menu_), the scripts' (mod_) and\n"
                            "// the listener's muffling (stun, stun_mute) over the categories.\n"
                            "sound_categories = {\n"
                            "  effects = [\"sfx\"]\n"
                            "  music = [\"music\"]\n"
                            "  master = [\"sfx\", \"music\"]\n"
                            "  menu_sfx = [\"sfx\"]\n"
                            "  menu_music = [\"music\"]\n"
                            "  mod_sfx = [\"sfx\"]\n"
                            "  mod_music = [\"music\"]\n"
                            "  stun = [\"sfx\", \"music\"]\n"
                            "  stun_mute = [\"sfx\", \"music\"]\n"
                            "}\n");
}

// The sounds of the demo's fights, in the bank "demo": a gun's shot and
// the crate breaking. 3D, at full strength within 15 and 5 m.
const char kHeardEvents[] = "event hits pistol_shot bank=demo sample=shot category=sfx mode=3d min=15 max=80 "
                            "maxplay=8\n"
                            "event hits crate_break bank=demo sample=break category=sfx mode=3d min=5 max=60\n";

// The bodies' footsteps, in the bank "demo": a soft thud at each footfall
// of the walk and run loops, heard near the feet (full strength within 2 m,
// gone at 25) and quieter than the fights.
const char kStepEvents[] = "event hits footstep bank=demo sample=step category=sfx mode=3d min=2 max=25 volume=0.7 "
                           "maxplay=8\n";

bool WriteSoundProject(const std::string& path)
{
    return WriteBytes(path,
                      std::string("sprj 1\n"
                                  "# The demo's sounds (written by demogen).\n"
                                  "category sfx\n"
                                  "category music\n"
                                  "bank demo\n"
                                  "bank music_loading\n"
                                  "group hits\n"
                                  "group ambience\n"
                                  "group voices\n"
                                  "group music\n"
                                  "event hits crate_hit bank=demo sample=hit category=sfx mode=3d min=1 max=40\n"
                                  "event voices ex_guard1_alarm_rnd bank=demo sample=hit category=sfx\n"
                                  "event voices ex_guard2_alarm_rnd bank=demo sample=hit category=sfx\n"
                                  "event voices ex_guard1_spotted_rnd bank=demo sample=hit category=sfx\n"
                                  "event voices ex_guard2_spotted_rnd bank=demo sample=hit category=sfx\n"
                                  "event voices ex_guard1_hit_rnd bank=demo sample=hit category=sfx\n"
                                  "event voices ex_guard2_hit_rnd bank=demo sample=hit category=sfx\n"
                                  "event ambience demo_loop bank=demo sample=loop category=sfx loop=1 volume=0.5\n"
                                  "event music music_loading_track bank=music_loading sample=track category=music "
                                  "loop=1 volume=0.4\n") +
                          kHeardEvents + kStepEvents);
}

// frames of 48 kHz mono: a decaying noise burst over a low tone (the hit),
// or two tones a fifth apart that repeat seamlessly (the loops).
std::vector<float> Synthesise(bool hit, unsigned frames, float base)
{
    std::vector<float> pcm(frames);
    uint32_t noise = 12345;
    for (unsigned i = 0; i < frames; ++i) {
        const float t = float(i) / 48000.0f;
        if (hit) {
            noise = noise * 1664525u + 1013904223u;
            const float n = float(noise >> 8) / float(1 << 24) * 2.0f - 1.0f;
            pcm[i] = std::exp(-t * 30.0f) * (0.5f * n + 0.4f * std::sin(6.2831853f * base * t));
        } else {
            pcm[i] = 0.25f * std::sin(6.2831853f * base * t) + 0.15f * std::sin(6.2831853f * base * 1.5f * t);
        }
    }
    return pcm;
}

bool WriteBank(const std::string& path, const std::vector<std::pair<std::string, std::vector<float>>>& samples)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& [name, pcm] : samples) {
        std::vector<uint8_t> encoded;
        if (!pltAudioEncode(pcm.data(), unsigned(pcm.size()), 1, 48000, pltAUDIO_CODEC_WAV, &encoded))
            return false;
        files.emplace_back(name, std::move(encoded));
    }
    std::vector<uint8_t> bank;
    std::string error;
    return pltAudioPackBank(files, &bank, &error) && WriteBytes(path, std::string(bank.begin(), bank.end()));
}

// The heard sounds' samples: a noise burst of `frames` that falls by e
// every `decay` seconds over a tone of `base` Hz (`noise` and `tone` its
// shares).
std::vector<float> Burst(unsigned frames, float decay, float base, float noise, float tone)
{
    std::vector<float> pcm(frames);
    uint32_t state = 54321;
    for (unsigned i = 0; i < frames; ++i) {
        const float t = float(i) / 48000.0f;
        state = state * 1664525u + 1013904223u;
        const float n = float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
        pcm[i] = std::exp(-t / decay) * (noise * n + tone * std::sin(6.2831853f * base * t));
    }
    return pcm;
}

// A footstep: a short thud (0.15 s), a low tone under a little grit.
std::vector<float> Footstep() { return Burst(7200, 0.025f, 110.0f, 0.4f, 0.6f); }

// The loops last whole periods of both tones: 0.5 s of 220 and 330 Hz. The
// shot is a sharp crack (0.2 s), the break a long crash (0.8 s).
bool WriteDemoBank(const std::string& path)
{
    return WriteBank(path, {{"hit", Synthesise(true, 12000, 90.0f)},
                            {"loop", Synthesise(false, 24000, 220.0f)},
                            {"shot", Burst(9600, 0.03f, 900.0f, 1.0f, 0.2f)},
                            {"break", Burst(38400, 0.25f, 140.0f, 0.7f, 0.3f)},
                            {"step", Footstep()}});
}

bool WriteMusicBank(const std::string& path) { return WriteBank(path, {{"track", Synthesise(false, 48000, 110.0f)}}); }

// demogen's command line.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--packers") == 0)
        return WriteDemoPackers(argv[2], out, err);
    if (argc == 4 && std::strcmp(argv[1], "--strings") == 0)
        return WriteDemoStrings(argv[2], argv[3], out, err);
    // A folder named like an option is taken for a mistyped option (./-x
    // names such a folder).
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == 0) {
        std::fputs(kUsage, err);
        return 2;
    }
    const std::string root = argv[1];
    struct OUTPUT {
        const char* folder;
        const char* file;
        bool (*write)(const std::string&);
    };
    const OUTPUT outputs[] = {
        {"TEXTURES", "crate_planks.pct", WriteTexture},
        {"TEXTURES", "lig_flare_02.pct", WriteFlareTexture},
        {"TEXTURES", "bullet_hole.pct", WriteBulletHoleTexture},
        {"TEXTURES", "rain_curtain.pct", WriteRainCurtainTexture},
        {"TEXTURES", "grass_blades.pct", WriteGrassTexture},
        {"TEXTURES", "demo_tracer.pct", WriteTracerTexture},
        {"DATABASE", "crate.tpl", WriteCrateTemplate},
        {"DATABASE", "lamp.tpl", WriteLampTemplate},
        {"DATABASE", "lamp_shade.tpl", WriteLampShadeTemplate},
        {"DATABASE", "grenade.tpl", WriteGrenadeTemplate},
        {"DATABASE", "chain.tpl", WriteChainTemplate},
        {"DATABASE", "walker.tpl", WriteWalkerTemplate},
        {"DATABASE", "guard.tpl", WriteGuardTemplate},   // the ragdoll's bones
        {"DATABASE", "guard_walk.tpl", WriteGuardWalk},
        {"DATABASE", "walker_moves.tpl", WriteWalkerMoves},
        {"DATABASE", "cart.tpl", WriteCartTemplate},
        {"DATABASE", "cart_route.tpl", WriteCartRoute},
        {"DATABASE", "gravdir.tpl", WriteGravdirTemplate},
        {"DATABASE", "fire.tpl", WriteFireTemplate},
        {"DATABASE", "embers.tpl", WriteEmbersTemplate},
        {"DATABASE", "gun.tpl", WriteGunTemplate},
        {"DATABASE", "zg_walls.tpl", WriteZeroGWallsTemplate},
        {"DATABASE", "fog_clear.tpl", WriteFogClearTemplate},
        {"DATABASE", "fog_haze.tpl", WriteFogHazeTemplate},
        {"DATABASE", "fog_mist.tpl", WriteFogMistTemplate},
        {"DATABASE", "pool.tpl", WritePoolTemplate},
        {"DATABASE", "demo_grass.tpl", WriteGrassTemplate},   // the grass type
        {"SCENES", "demo.lg", WriteScene},
        {"SCENES", "demo.slo", WriteLevelObjects},
        {"SCENES", "materials.lg", WriteMaterialsScene},
        {"sounds/pc", "sound_config.ps", WriteSoundConfig},
        {"sounds/pc", "demo.sprj", WriteSoundProject},
        {"sounds/pc", "demo.sbnk", WriteDemoBank},
        {"sounds/pc", "music_loading.sbnk", WriteMusicBank},
        {"SWF/video", "hud_feed.usm", WriteDemoVideo},
    };
    std::vector<OUTPUT> all(std::begin(outputs), std::end(outputs));
    std::vector<std::string> panelTextures;
    for (int32_t i = 0; i < kMaterialKindCount; ++i)
        panelTextures.push_back(MaterialTextureName(i) + ".pct");
    for (const std::string& file : panelTextures)
        all.push_back({"TEXTURES", file.c_str(), WriteMaterialTexture});
    for (const OUTPUT& output : all) {
        const std::string folder = root + "/" + output.folder;
        const std::string path = folder + "/" + output.file;
        // Every folder on the way, the output's own last.
        bool made = MakeFolder(root);
        for (size_t slash = folder.find('/', root.size() + 1); made && slash != std::string::npos;
             slash = folder.find('/', slash + 1))
            made = MakeFolder(folder.substr(0, slash));
        if (!made || !MakeFolder(folder) || !output.write(path)) {
            std::fprintf(err, "demogen: %s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

}   // namespace

int main(int argc, char** argv) { return dsRunTool(argc, argv, Run); }
