// Fuzz target for damage type records: the input's parts between zero bytes
// are the type list (the first) and the records "t0.dmg", "t1.dmg", ... of
// the types it may name, loaded into the damage type registry. Nothing may
// touch memory outside a buffer, leak or hang; the registry holds no more
// types than it can number, each after its parent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/damage/dmg_type.h"
#include "engine/ps/ps_loader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

// Serves the records cut from the input.
class RECORDS : public INCLUDE_PREPROCESSOR {
public:
    std::vector<std::string> records;
    bool ReadFile(const char* name, dsSTRING& text) override
    {
        unsigned index = 0;
        char tail[8] = {};
        if (std::sscanf(name, "t%u%7s", &index, tail) != 2 || std::strcmp(tail, ".dmg") != 0 ||
            index >= records.size()) {
            m_error = dsSTRING("Can't open file ") + name;
            return false;
        }
        text = dsSTRING(records[index].data(), int(records[index].size()));
        return true;
    }
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), psLoaderCreate(), true);
    (void)started;
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    RECORDS files;
    files.records.assign(parts.begin() + 1, parts.end());
    psLOADER* loader = psLOADER::Get();
    loader->SetIncludePreprocessor(&files);
    dmgREGISTRY& registry = dmgREGISTRY::Get();
    registry.Clear();
    const psSECTION list = loader->ParseText(dsSTRING(parts[0].c_str()), "root", "", dmgTYPES_FILE);
    registry.LoadTypes(list);
    const int32_t count = registry.GetTypeCount();
    tvxfuzz::Check(count >= 2 && count <= dmgMAX_TYPES);
    for (int32_t i = 1; i < count; ++i)
        tvxfuzz::Check(registry.ParentIndex(uint8_t(i)) < i);
    registry.Clear();
    loader->SetIncludePreprocessor(nullptr);
    return 0;
}
