// Test support: a draw's key, render state and streams as rows a test
// compares with a table: the key as the define names of the pass's table
// (a bit of an empty entry as "#<index>"), the render state as the fields
// that differ from the driver's defaults ("blend=5"), the streams as both
// words.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/video/vid_driver_interface.h"
#include "engine/video/vid_pass.h"

namespace tvxtest {

inline std::vector<std::string> KeyDefineNames(const vidPASS_DEFINES& defines, const vidSHADER_KEY& key)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < vidPASS_MAX_DEFINES; ++i) {
        if (!key.Test(i))
            continue;
        const char* name = defines.entries[i].name;
        names.push_back(name ? std::string(name) : "#" + std::to_string(i));
    }
    return names;
}

inline std::vector<std::string> StateChanges(const vidRENDER_STATE& state)
{
    const vidRENDER_STATE d;
    std::vector<std::string> rows;
    const auto row = [&rows](const char* name, double value, double def) {
        if (value != def) {
            char text[64];
            std::snprintf(text, sizeof text, "%s=%g", name, value);
            rows.emplace_back(text);
        }
    };
    row("alphaKill", state.alphaKill, d.alphaKill);
    row("alphaRef", state.alphaRef, d.alphaRef);
    row("zWrite", state.zWrite, d.zWrite);
    row("zTest", state.zTest, d.zTest);
    row("zFunc", state.zFunc, d.zFunc);
    row("depthBias", state.depthBias, d.depthBias);
    row("slopeBias", state.slopeBias, d.slopeBias);
    row("cull", state.cull, d.cull);
    row("colorWrite", state.colorWrite, d.colorWrite);
    row("writeRed", state.writeRed, d.writeRed);
    row("writeGreen", state.writeGreen, d.writeGreen);
    row("writeBlue", state.writeBlue, d.writeBlue);
    row("writeAlpha", state.writeAlpha, d.writeAlpha);
    row("blend", state.blend, d.blend);
    row("alphaBlend", state.alphaBlend, d.alphaBlend);
    row("platformValue0", state.platformValue0, d.platformValue0);
    row("platformValue1", state.platformValue1, d.platformValue1);
    row("platformShaderFlag", state.platformShaderFlag, d.platformShaderFlag);
    row("gammaWrite", state.gammaWrite, d.gammaWrite);
    return rows;
}

inline std::string StreamWords(const vidSTREAM_MASK& streams)
{
    char text[32];
    std::snprintf(text, sizeof text, "%08x %08x", unsigned(streams.words[0]), unsigned(streams.words[1]));
    return text;
}

}   // namespace tvxtest
