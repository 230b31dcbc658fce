// Test support for the string table: string-file bytes made from wide text,
// loaded through a memory file, and the configuration the table reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fio/fio_file_mem.h"
#include "engine/level/loc_localization.h"
#include "engine/ps/ap_config.h"
#include "engine/ps/ps_loader.h"
#include "tests/support/data_runtime.h"

namespace loctest {

// The UTF-16LE bytes of the text, after the byte-order mark unless `mark`
// is false.
inline std::vector<uint8_t> StrBytes(const std::u16string& text, bool mark = true)
{
    std::vector<uint8_t> bytes;
    if (mark)
        bytes = {0xFF, 0xFE};
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

inline int Load(locSTRING_TABLE& table, std::vector<uint8_t> bytes)
{
    fioFILE_MEM file;
    file.OpenBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), fioFLAG_READ);
    return table.LoadFromStream(file);
}

inline std::u16string Text(locSTRING_TABLE& table, const char* key) { return table.GetText(key); }

// The data system and a global configuration on the built-in base, made
// afresh for each test.
class CONFIG_FIXTURE : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tvxtest::StartDataRuntime("/tmp/tvx_level_loc"));
        psLoaderCreate();
        ASSERT_TRUE(apConfigCreateGlobal("game.cfg", true));
    }
    void TearDown() override
    {
        apConfigDestroyGlobal();
        psLoaderDestroy();
    }
};

}   // namespace loctest
