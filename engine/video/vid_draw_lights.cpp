/*
 * Copies the lights a draw's mask selects from the shared light table into pixel-shader constants,
 * packing them so that the shaders see no gaps. The first list is padded to its full four records,
 * while the second list is sent as one block with up to four light textures bound beside it. The
 * textures come from a file-wide table that other code fills through vidGetLightTextures, so it
 * has to be filled before the second-list upload of the same group.
 */
#include "engine/video/vid_draw_lights.h"

#include "engine/video/txm_manager.h"
#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_light_consts.h"

namespace {

constexpr uint32_t kLightRecordRegisters = 4;

// Selects one of the four first-list slots in the shaders.
constexpr float kLightSelectors[vidLIGHT_FIRST_USED][4] = {
    {1.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
};

txmTEXTURE* gLightTextures[vidLIGHT_GROUPS][vidLIGHT_TEXTURE_PLACES] = {};

bool IsLightGroup(int32_t group) { return group >= 0 && group < vidLIGHT_GROUPS; }

}   // namespace

int32_t UploadFirstListLights(vidDRIVER_INTERFACE& states, int32_t group, uint64_t mask)
{
    // A bad group returns before any constant is set, padding included, so the registers keep what
    // an earlier draw left there.
    if (!IsLightGroup(group))
        return 0;
    const vidLIGHT_TABLE& table = vidGetLightTable();
    // `n` counts the lights drawn and picks the registers, while `slot` picks the record and
    // selector. With mask 0b1010, slot 1 goes to registers 10-13 with its selector at 4, and slot
    // 3 to 14-17 with its selector at 5.
    int32_t n = 0;
    for (int32_t slot = 0; slot < vidLIGHT_FIRST_USED; ++slot) {
        if (!(mask & (uint64_t(1) << slot)))
            continue;
        states.SetPSConstants(vidFIRST_LIST_REGISTER + kLightRecordRegisters * uint32_t(n), table.first[group][slot].v,
                              kLightRecordRegisters);
        states.SetPSConstants(vidLIGHT_SELECTOR_REGISTER + uint32_t(n), kLightSelectors[slot], 1);
        ++n;
    }
    // After two lights padFrom is 10 + 4 * 2 = 18, which leaves (26 - 18) / 4 = 2 padding records;
    // after four it is 26 and leaves none.
    const uint32_t padFrom = vidFIRST_LIST_REGISTER + kLightRecordRegisters * uint32_t(n);
    UploadPaddingLights(states, padFrom, int32_t((vidFIRST_LIST_END_REGISTER - padFrom) / kLightRecordRegisters));
    return n;
}

int32_t UploadSecondListLights(vidDRIVER_INTERFACE& states, int32_t group, uint64_t mask)
{
    if (!IsLightGroup(group))
        return 0;
    const vidLIGHT_TABLE& table = vidGetLightTable();
    vidLIGHT_RECORD records[vidLIGHT_SECOND_USED];
    int32_t n = 0;
    for (int32_t place = 0; place < vidLIGHT_SECOND_USED; ++place) {
        if (!(mask & (uint64_t(1) << place)))
            continue;
        // Places rise, so the first one at or past the count ends the search; higher mask bits are
        // ignored.
        if (place >= table.secondCount[group])
            break;
        records[n] = table.second[group][place];
        // Samplers follow draw order, not place: with places 2 and 5 selected, place 2 binds at
        // sampler 7 and place 5 at sampler 8.
        if (n < vidLIGHT_TEXTURED_MAX) {
            txmTEXTURE* texture = gLightTextures[group][place];
            if (!texture) {
                txmMANAGER* manager = txmGetManager();
                texture = manager ? manager->GetBuiltIn(txmBUILT_IN_FLAT_DIR_LIGHTMAP) : nullptr;
            }
            txmBindTexture(texture, states, vidLIGHT_SAMPLER0 + uint32_t(n), 0, -1, true);
        }
        ++n;
    }
    // The records were gathered without gaps, so one call uploads them all: three lights take 12
    // registers from 26.
    if (n > 0)
        states.SetPSConstants(vidSECOND_LIST_REGISTER, records[0].v, kLightRecordRegisters * uint32_t(n));
    return n;
}

void UploadPaddingLights(vidDRIVER_INTERFACE& states, uint32_t reg, int32_t count)
{
    const vidLIGHT_RECORD& padding = vidLightPaddingRecord();
    for (int32_t i = 0; i < count; ++i)
        states.SetPSConstants(reg + kLightRecordRegisters * uint32_t(i), padding.v, kLightRecordRegisters);
}

txmTEXTURE** vidGetLightTextures(int32_t group) { return IsLightGroup(group) ? gLightTextures[group] : nullptr; }

void vidClearLightTextures()
{
    for (auto& places : gLightTextures)
        for (txmTEXTURE*& texture : places)
            texture = nullptr;
}
