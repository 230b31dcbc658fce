// An entity's saved state as bytes, and those bytes loaded back: the
// checkpoint round trip of the state tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/actor/ent_entity.h"
#include "engine/fio/fio_file_mem.h"

namespace entity_test {

inline std::vector<uint8_t> SavedState(entENTITY& entity)
{
    fioFILE_MEM file;
    EXPECT_TRUE(file.OpenWrite(256, fioFLAG_WRITE | fioFLAG_PATCH_CHUNKS));
    entity.SaveState(&file);
    const int32_t size = file.GetSize();
    EXPECT_TRUE(file.Close());
    return std::vector<uint8_t>(file.GetBuffer(), file.GetBuffer() + size);
}

// Loads the bytes into the entity; the position the reading ended at.
inline int32_t LoadSavedState(entENTITY& entity, std::vector<uint8_t> bytes)
{
    fioFILE_MEM file;
    bytes.reserve(bytes.size() + 1);
    EXPECT_TRUE(file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ));
    entity.LoadState(&file);
    return file.GetPosition();
}

}   // namespace entity_test
