// Fuzz target for UI texts with inline arguments: the input's parts between
// zero bytes are a table key and its text, then the key looked up and the
// arguments given ahead of it, all but the table key as UTF-8 (invalid
// sequences included). The first byte's low bit asks for the lookup key to
// be the table key followed by a comma and the third part, so that texts
// are found and filled. Nothing may touch memory outside a buffer, leak or
// hang; the arguments only grow, and without a table the key comes back
// unchanged.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/level/loc_localization.h"
#include "engine/os/os_file.h"
#include "engine/ui/ui_text_lookup.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

namespace {

// UTF-8 as UTF-16 (the engine's conversion; malformed input becomes
// U+FFFD).
std::u16string Widen(const std::string& text)
{
    std::vector<char16_t> wide(text.size() * 2 + 1);
    if (!osUtf8ToWide(text.c_str(), wide.data(), int(wide.size())))
        return std::u16string();
    return std::u16string(wide.data());
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (tvxfuzz::StartDataSystem(), true);
    (void)started;
    if (size == 0)
        return 0;
    const bool joined = (data[0] & 1) != 0;
    std::vector<std::string> parts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += char(data[i]);
    }
    parts.resize(std::max<size_t>(parts.size(), 3));
    locSTRING_TABLE table;
    const std::u16string text = Widen(parts[1]);
    table.AddString(text.c_str(), parts[0].c_str());
    const std::u16string key = joined ? Widen(parts[0]) + u"," + Widen(parts[2]) : Widen(parts[2]);
    std::vector<dsWSTRING> arguments;
    for (size_t i = 3; i < parts.size(); ++i)
        arguments.push_back(dsWSTRING(Widen(parts[i]).c_str()));
    const size_t given = arguments.size();
    uiLookupText(key.c_str(), arguments, &table);
    tvxfuzz::Check(arguments.size() >= given);
    std::vector<dsWSTRING> none;
    tvxfuzz::Check(uiLookupText(key.c_str(), none, nullptr) == dsWSTRING(key.c_str()) && none.empty());
    return 0;
}
