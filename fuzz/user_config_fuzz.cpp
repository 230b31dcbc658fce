// Fuzz target for a user configuration's "user.dat" payload: any bytes read
// as data only, never past the input, stopping at the first zero byte; a
// section that reads holds no script text, and its text (what a save
// writes) reads back as data, after which the text is stable. (A key
// without a value, as "k = ," leaves, is written as a comment line, so
// the first text may lose it.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ps/ps_section.h"
#include "engine/user/cfg_user_vars.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_data_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        tvxfuzz::StartDataSystem();
        return true;
    }();
    (void)started;
    if (size > (1u << 16))
        return 0;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<char> bytes(data, data + size);
    const psSECTION section = cfgReadUserConfigPayload(bytes.data(), static_cast<int>(bytes.size()));
    if (section.IsNull())
        return 0;
    tvxfuzz::Check(!section.HasKey("#ssl"));
    const dsSTRING text = section.ToText();
    const psSECTION again = cfgReadUserConfigPayload(text.CStr(), text.Length() + 1);
    tvxfuzz::Check(!again.IsNull());
    const dsSTRING second = again.ToText();
    const psSECTION third = cfgReadUserConfigPayload(second.CStr(), second.Length() + 1);
    tvxfuzz::Check(!third.IsNull() && third.ToText() == second);
    return 0;
}
