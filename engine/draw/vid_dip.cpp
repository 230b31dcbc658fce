/*
 * Expands one part into draw items. For each material with a draw description and each view the
 * mask selects, it fills a template item; up to four roles then copy it, set their own group and
 * flag bits and append the copy to a draw list. Items refer by index to shared side records: one
 * object matrix per call and at most one stream layout per material and role, both made on first
 * need.
 */
#include "engine/draw/vid_dip.h"

#include <cmath>
#include <cstdint>

#include "engine/draw/rend_driver.h"
#include "engine/draw/vid_dip_list.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/video/vid_fvf_descr.h"

namespace {

constexpr uint32_t kInstanceStateFlag = 0x800000;   // instance flag: items get render flag 0x100
// The third and fourth roles set flag 1 for this kind even when the entry lacks 0x10; the other
// two roles always set it.
constexpr uint8_t kKindForcesFlag1 = 31;

// Roles: the vertex declaration slot of a material per role.
enum : int { kRoleMain = 0, kRoleThird = 1, kRoleFourth = 2, kRoleSecond = 3 };

// The 3-bit field of a stream kind in vidSTREAM_LAYOUT::slotOf.
int SlotField(uint8_t kind)
{
    // Kinds 15 and 3 take fields 3 and 4, the reverse of their places in the stream set, so a
    // field number can't serve as a stream index.
    switch (kind) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 15: return 3;
    case 3: return 4;
    default: return -1;
    }
}

const vidGEOM_HEADER kNoHeader;

struct BUILD {
    const vidSTREAM_SET* streams;
    const vidGEOM_HEADER* header;
    const m3dOBJECT* part;
    const objINSTANCE* instance;
    const void* object;
    int thread;
    uint16_t partBit;
    uint16_t start;
    bool instanceState;
};

void Append(const BUILD& b, int list, const vidDIP& tpl, const vidMTL_DRAW_ENTRY& e, uint16_t layout)
{
    vidDIP* item = vidAppendDip(list, b.thread);
    if (!item)
        return;
    *item = tpl;
    item->stateA = e.stateA;
    item->stateB = e.stateB;
    item->kind = e.kind;
    item->object = b.object;
    item->shader = vidFindDrawQueueEntry(e.kind, e.variant);
    // The texture set gets two words preset to -2 and the item's own word; whatever it leaves
    // there becomes the item's state.
    int32_t words[3] = {-2, -2, item->word};
    vidApplyTextureSet(e.textureSet, words);
    item->state1 = words[0];
    item->state2 = words[1];
    item->word = words[2];
    item->layout = layout;
}

}   // namespace

int vidSTREAM_LAYOUT::SlotOf(uint8_t kind) const
{
    const int field = SlotField(kind);
    // Three bits per field: in the default 0x5B6D every field reads 5, the same answer as for an
    // unknown kind.
    return field < 0 ? 5 : (slotOf >> (3 * field)) & 7;
}

void vidDIP::Init()
{
    object = reinterpret_cast<const void*>(~uintptr_t(0));
    stateA = 0xFFFF;
    stateB = 0xFFFF;
    kind = 255;
    state1 = 0;
    state2 = 0;
    shader = nullptr;
}

void vidDIP::InitFull()
{
    *this = vidDIP{};
    // Must follow the reset, which leaves object null and kind 0 where a fresh item has all bits
    // set and 255.
    Init();
}

uint8_t vidDipOpacity(const objINSTANCE* instance)
{
    if (!instance)
        return 255;
    const float opacity = instance->GetOpacity();
    if (opacity <= 1e-6f)
        return 0;
    // Opacity 0.5 gives 63.5, rounded to 64, so the byte is 192; 1.0 and above give 255. Just over
    // the threshold gives 128, so 1..127 never occur.
    long scaled = std::lround(opacity * 127.0f);
    scaled = scaled < 0 ? 0 : scaled > 127 ? 127 : scaled;
    return uint8_t(128 + scaled);
}

// View 3, a deforming header of mode 1 and an entry with 0x10 give 0x300 + 2 + 0x20 + 8 = 0x32A. A
// null header counts as mode 0 without deformation. Bit 0 stays clear here; the third role may add
// it.
uint16_t vidDipGroupWord(const vidGEOM_HEADER* header, uint8_t viewIndex, uint8_t entryFlags)
{
    const vidGEOM_HEADER& h = header ? *header : kNoHeader;
    uint16_t group = uint16_t(viewIndex << 8);
    if (h.deform[0] != 0 || h.deform[1] != 0)
        group = uint16_t(group + 2);
    if (h.mode == 0)
        group |= 0x10;
    else if (h.mode <= 2)
        group |= 0x20;
    group |= (entryFlags & 0x10) ? 8 : 4;
    return group;
}

uint16_t vidBuildStreamLayout(const vidSTREAM_SET& streams, int thread, int32_t declIndex)
{
    uint16_t index = 0xFFFF;
    vidSTREAM_LAYOUT* record = objAppendDrawRecord(thread, index);
    if (!record)
        return index;
    vidSTREAM_LAYOUT& layout = *record;
    const vidFVF_DESCR* decl = vidGetVertexDecl(declIndex);
    if (decl) {
        // Streams 0-3 and 15 of the format carry the kinds of the same number.
        const uint16_t used = decl->streamMask;
        const bool wants[5] = {(used & 1) != 0, (used & 2) != 0, (used & 4) != 0, (used & 8) != 0,
                               (used & 0x8000) != 0};
        // Stream kind kinds[k] lives in the set's slot k.
        const uint8_t kinds[5] = {0, 1, 2, 3, 15};
        // Slots are handed out in order and a missing stream takes none. If the declaration wants
        // kinds 0, 1 and 15 but stream 1 has no buffer, kind 0 gets slot 0, kind 15 gets slot 1
        // and kind 1 is listed as missing; slotOf goes from 0x5B6D to 0x5368.
        int next = 0;
        for (int k = 0; k < 5; ++k) {
            if (!wants[k])
                continue;
            const vidSTREAM& s = streams.streams[k];
            if (!s.buffer) {
                layout.missing[layout.missingCount++] = kinds[k];
                continue;
            }
            const int field = SlotField(kinds[k]);
            layout.kinds[next] = kinds[k];
            // The field is cleared first because its unbound value 5 would mix with the new
            // number: 5 | 2 reads as 7.
            layout.slotOf = uint16_t((layout.slotOf & ~(7u << (3 * field))) | (unsigned(next) << (3 * field)));
            layout.slots[next].buffer = s.buffer;
            layout.slots[next].offset = uint32_t(s.start - s.buffer);
            ++next;
        }
    }
    return index;
}

uint32_t vidBuildPartDips(const rendVIEW_LIST& views, const m3dOBJECT* part, const vidSTREAM_SET& streams,
                          uint64_t viewMask, const float* perView, int thread, int16_t paletteMatrices,
                          int16_t paletteExtra, bool mainRole)
{
    const uint32_t high = uint32_t(viewMask >> 32);
    if (!part || thread < 0 || thread >= vidGetDrawListThreadCount() || !viewMask)
        return high;
    BUILD b;
    b.streams = &streams;
    b.header = streams.header ? streams.header : &kNoHeader;
    b.part = part;
    b.instance = part->instance;
    // Drawing the owner takes both an owner and a flagByte with no bit but 0x40. The draw source
    // keeps the real part either way.
    b.object = (b.header->owner && !(streams.flagByte & 0xBF)) ? static_cast<const void*>(b.header->owner)
                                                               : static_cast<const void*>(part);
    b.thread = thread;
    b.partBit = (part->hideFlags & (0x4 | 0x8)) ? 8 : 0;
    // Hide flag 0x4 alone drops the extra palette; together with 0x8 it is kept. Either flag sets
    // partBit, which the roles use only for modes 1 and 2.
    if ((part->hideFlags & 0x4) && !(part->hideFlags & 0x8))
        paletteExtra = -1;
    b.start = (b.header->flags & 1) ? 1024 : 0;
    b.instanceState = b.instance && (b.instance->GetFlags() & kInstanceStateFlag);
    const vidGEOM_HEADER& h = *b.header;
    int32_t matrixIndex = -2;   // appended with the first item

    for (int32_t m = 0; m < streams.materialCount; ++m) {
        const vidDIP_MATERIAL& material = streams.materials[m];
        if (!material.draw)
            continue;
        const vidMTL_DRAW_DESC& d = *material.draw;
        int32_t layouts[4] = {-1, -1, -1, -1};
        auto layoutFor = [&](int role) {
            // Made on demand and reused by all views. A failed build is stored as 65535, which
            // isn't negative, so it isn't tried again for this material.
            if (layouts[role] < 0)
                layouts[role] = vidBuildStreamLayout(streams, thread, material.vertexDecl[role]);
            return uint16_t(layouts[role]);
        };

        // The mask has 64 bits; a shift by 64 or more would be undefined.
        for (int v = 0; v < views.count && v < 64; ++v) {
            if (!((viewMask >> v) & 1))
                continue;
            const rendVIEW& view = views.views[v];
            // Recorded at the first selected view of the first material with a draw description,
            // before it is known whether any role matches, then shared by all items of the call.
            if (matrixIndex == -2)
                matrixIndex = objAppendObjectMatrix(thread, part);
            vidDIP tpl;
            tpl.InitFull();
            tpl.sortValue = perView ? perView[view.eyeSlot] : 0.0f;
            tpl.drawSource.part = part;
            tpl.drawSource.instance = b.instance;
            tpl.drawSource.streamData = material.streamData;
            tpl.drawSource.vertexData = h.vertexData;
            for (int i = 0; i < 3; ++i)
                tpl.drawSource.values[i] = h.values[i];
            tpl.paletteMatrices = paletteMatrices;
            tpl.paletteExtra = paletteExtra;
            tpl.matrixIndex = uint16_t(matrixIndex);
            tpl.geometryWord = h.word;
            tpl.geometryByte = h.byte;
            tpl.opacity = vidDipOpacity(b.instance);
            tpl.thread = uint8_t(thread);
            tpl.materialWord = material.word;
            tpl.materialShort = material.shortValue;
            // Without this bit the parameters keep the template's zeros. The same bit put 0x400
            // into b.start, so the item's flags tell whether they were filled.
            if (h.flags & 1) {
                tpl.params0 = h.params0;
                tpl.params1 = h.params1;
                tpl.params2 = h.params2;
                tpl.params3 = h.params3;
            }
            const int32_t index = view.index;
            const uint8_t viewByte = index >= 0 && index < vidSTREAM_SET::kViewBytes ? streams.viewBytes[index] : 0;

            if ((view.flags & 4) && d.fourth.IsPresent() && !(part->stateFlags & (2 | 4))) {
                const vidMTL_DRAW_ENTRY& e = d.fourth;
                vidDIP item = tpl;
                item.group = vidDipGroupWord(&h, view.viewIndex, e.flags);
                uint16_t f = (item.group & 2) ? uint16_t(b.start | 0x1011) : uint16_t(b.start | 0x1000);
                if (item.group & 8)
                    f |= 1;
                if (item.group & 0x20)
                    f |= uint16_t(b.partBit | 4);
                if (e.kind == kKindForcesFlag1)
                    f |= 1;
                item.flags = f;
                Append(b, 4, item, e, layoutFor(kRoleFourth));
            }
            if ((view.flags & 2) && d.third.IsPresent()) {
                const vidMTL_DRAW_ENTRY& e = d.third;
                vidDIP item = tpl;
                item.group = vidDipGroupWord(&h, view.viewIndex, e.flags);
                uint16_t f = b.start;
                if (item.group & 2)
                    f |= 0x11;
                if ((item.group & 8) || e.kind == kKindForcesFlag1)
                    f |= 1;
                if (item.group & 0x20)
                    f |= uint16_t(b.partBit | 4);
                f |= 0x40;
                // Group bit 0 marks items where either shader count for this view index is below
                // 1; only indices 0 to 2 are looked up.
                if (index >= 0 && index < 3 &&
                    (material.shader.counts[index][0] < 1 || material.shader.counts[index][1] < 1))
                    item.group |= 1;
                if (b.instanceState)
                    f |= 0x100;
                item.flags = f;
                item.viewByte = viewByte;
                Append(b, 3, item, e, layoutFor(kRoleThird));
            }
            // Role numbers follow the view flags, not the names: the second entries use
            // vertexDecl[3] and go to list 5.
            if (view.flags & 8) {
                for (int i = 0; i < d.secondCount && i < vidMTL_DRAW_DESC::kMaxSecond; ++i) {
                    const vidMTL_DRAW_ENTRY& e = d.second[i];
                    if (!e.IsPresent())
                        continue;
                    vidDIP item = tpl;
                    item.group = vidDipGroupWord(&h, view.viewIndex, e.flags);
                    uint16_t f = uint16_t(b.start | 1);
                    if (item.group & 2)
                        f |= 0x11;
                    if (item.group & 0x20)
                        f |= uint16_t(b.partBit | 4);
                    f |= 0x20;
                    if (b.instanceState)
                        f |= 0x100;
                    item.flags = f;
                    item.level = h.level;
                    Append(b, 5, item, e, layoutFor(kRoleSecond));
                }
            }
            if (view.flags & 1) {
                const int block = index == 1 ? 1 : 0;
                for (int i = 0; i < d.firstCount && i < vidMTL_DRAW_DESC::kMaxFirst; ++i) {
                    const vidMTL_DRAW_ENTRY& e = d.first[block][i];
                    if (!e.IsPresent())
                        continue;
                    const int list = (e.flags & 0x40) ? 2 : (e.flags & 0x20) ? 1 : 0;
                    vidDIP item = tpl;
                    item.group = vidDipGroupWord(&h, view.viewIndex, e.flags);
                    uint16_t f = uint16_t(b.start | 1);
                    if (item.group & 2)
                        f |= 0x11;
                    if (item.group & 0x20)
                        f |= uint16_t(b.partBit | 4);
                    f |= (item.group & 0x30) ? 0xA0 : 0x20;
                    if (mainRole)
                        f |= 0x800;
                    if (b.instanceState)
                        f |= 0x100;
                    item.flags = f;
                    item.entryIndex = uint8_t(i);
                    // Entries with 0x20 lose their position from the level, stopping at 0: with
                    // h.level 3, entries 0, 1 and 4 get 3, 2 and 0. An entry with 0x40 alone keeps
                    // the full level; one with neither bit gets 0.
                    int level = (e.flags & 0x60) ? h.level : 0;
                    if (e.flags & 0x20)
                        level = level > i ? level - i : 0;
                    item.level = uint8_t(level);
                    item.viewByte = viewByte;
                    Append(b, list, item, e, layoutFor(kRoleMain));
                }
            }
        }
    }
    return high;
}
