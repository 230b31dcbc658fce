// dspPARAMS, the dispatch parameters of one damage delivery: what was hit
// (the hit record it is), who delivers the damage (`sender`: the weapon
// item, projectile, explosive or volume) and who is responsible
// (`shooter`), the gun types, where the dispatch starts and in which
// direction, its scale, reach and splash factors, and a few flags. Attack
// dispatchers, projectiles, volumes and physical impacts build one and hand
// it to their damage list; the damage record carries one; it travels
// between machines in the attack dispatch message.
//
// A plain value: copies share the weak references. `origin` starts unset
// (each component dspORIGIN_UNSET).
//
// Wire form (ComputeNetIds, Write; Read, ResolveNetIds):
//   1  the hit record's own form (entHIT_INFO);
//   2  senderNetId, 3 shooterNetId: the compact entity-id form;
//   4  isSenderItem: 1 bit (senderNetId is then the weapon's item id in the
//      shooter's weapon list);
//   5  the direction from origin to the hit point in 16 bits: polar angle
//      and azimuth of the normalised difference, a byte each ((0, 1, 0)
//      when the two points meet);
//   6  their distance: the marked quantised float, max 500, step 0.01;
//   7  direction: a byte per component, (clamp(c, -1, 1) + 1) x 128;
//   8-10 three packer structures keyed "<name>_dmg_dispatcher":
//      "dspPARAMS__TYPE_GUN" typeGun, flag "dspParamsGunFlag" and, when set
//      (the tool's type differs), typeToolGun; "dspPARAMS__IS_DIRECT_HIT"
//      isDirectHit, flag "dspParamsHitFlag" and, when set (dmgScale is not
//      1), dmgScale; "dspPARAMS__RADIUS" flag "dspParamsRadiusFlag" and,
//      when set (radius is not -1), radius.
// The reader rebuilds origin = hit point - direction x distance; a clear
// flag leaves dmgScale or radius as they were; innerRadiusScale,
// outerRadiusScale, hitFlag and isImmediate are not sent and keep their
// values. A stream that ends early, overflows or carries a distance, scale
// or radius that is not a finite number, or a distance that puts the
// origin beyond 4,000,000 on an axis (m3dV::IsValid), fails the read: false, and the
// record is reset to a new one (nothing stale is half-kept).
//
// Main thread, like the entities it references.
#pragma once

#include <cstdint>

#include "engine/colactor/ent_hit_info.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;

// Each component of an origin nobody set.
inline constexpr float dspORIGIN_UNSET = 2010000.0f;
// The source module whose name ends every packer key of the wire form.
inline constexpr const char dspPACKER_MODULE[] = "dmg_dispatcher";

struct dspPARAMS : entHIT_INFO {
    dsWEAK_REF<entENTITY> sender;
    dsWEAK_REF<entENTITY> shooter;
    dsSTRID typeGun;
    dsSTRID typeToolGun;
    m3dV origin{dspORIGIN_UNSET, dspORIGIN_UNSET, dspORIGIN_UNSET};
    m3dV direction{0.0f, 0.0f, 0.0f};
    float dmgScale = 1.0f;
    float radius = 0.0f;
    float innerRadiusScale = 1.0f;
    float outerRadiusScale = 1.0f;
    bool isDirectHit = true;
    bool hitFlag = false;
    bool isSenderItem = false;
    bool isImmediate = false;
    int32_t senderNetId = -1;
    int32_t shooterNetId = -1;

    // Before Write: the hit record's ids, the shooter's network id (-1 when
    // none), and the sender's: a weapon item's id in the shooter's weapon
    // list (isSenderItem; -1 when the list does not know it), else its
    // network id.
    void ComputeNetIds();
    // After Read: the hit record's entity, then shooter and sender from the
    // ids (none for -1 or an id nobody bears; an item id the shooter's
    // weapon list does not know leaves no sender).
    void ResolveNetIds();
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};
