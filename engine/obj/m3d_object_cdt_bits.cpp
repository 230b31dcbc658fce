/*
 * Turns the text blocks of an object's properties into its collision type bits and hide flags: the
 * no-collision blocks win, then types switched on, then types switched off, and with none of these
 * the object gets every type, or none when hidden.
 */
#include "engine/colgeom/cdt_flag_blocks.h"
#include "engine/colgeom/cdt_flags.h"
#include "engine/obj/m3d_object.h"
#include "engine/proptext/obj_prop_text.h"

namespace {

constexpr uint64_t kAllTypes = (uint64_t(cdtTYPE_ALL_HIGH) << 32) | cdtTYPE_ALL_LOW;

bool HasCdtBlock(const dsSTRING& text, const char* name) { return dsTestNameAgainstString(text, name, false); }

}   // namespace

void m3dOBJECT::ApplyCollisionBlocks(const dsSTRING& text)
{
    // The edits work on this joined copy, so each way out has to call store() or they are lost.
    uint64_t bits = (uint64_t(flags64[1]) << 32) | flags64[0];
    auto store = [&] {
        flags64[0] = uint32_t(bits);
        flags64[1] = uint32_t(bits >> 32);
    };
    const bool level = (flags & m3dOBJ_LEVEL_OBJECT) != 0;
    const bool hidden = HasCdtBlock(text, "visibility_hidden");
    if (HasCdtBlock(text, "cdt_on_plr_move"))
        bits |= uint64_t(m3dOBJ_HIGH_PLR_MOVE_BLOCK) << 32;
    if (hidden)
        hideFlags |= m3dHIDE_HIDDEN_BLOCK;
    const uint64_t on = cdtGetOnBits(text, level);
    if (HasCdtBlock(text, "cdt_no_collision") || HasCdtBlock(text, "cdt_on_none") || HasCdtBlock(text, "cdt_off_all")) {
        bits &= ~kAllTypes;
        hideFlags |= m3dHIDE_COLLISION_OFF;
        store();
        return;
    }
    const uint64_t off = cdtGetOffBits(text, level);
    // This default lasts only if no type is named below; otherwise the type bits are rebuilt, even
    // for a hidden object.
    if (hidden)
        bits &= ~kAllTypes;
    else
        bits |= kAllTypes;
    if (((on | off) & kAllTypes) == 0) {
        store();
        return;
    }
    bits &= ~kAllTypes;
    // Once any type is switched on, the off list is ignored.
    if (on & kAllTypes) {
        bits |= on & kAllTypes;
        // An exact match: light together with another type keeps both bits.
        if ((on & kAllTypes) == cdtTYPE_LIGHT) {
            // A light-only object takes part in no collision query.
            hideFlags |= m3dHIDE_COLLISION_OFF;
            bits &= ~kAllTypes;
        }
    } else {
        // With only light switched off, say, every type but light stays set.
        bits |= kAllTypes & ~off;
    }
    store();
}
