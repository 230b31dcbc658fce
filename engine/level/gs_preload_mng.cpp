/*
 * Supplies the block kinds' names, the texture archive's name and the process-wide manager
 * pointer. A kind's number is its position in the name table, and the name in turn is the key
 * under which loose loading finds the kind's array in a list. The archive name depends only on the
 * configuration and the adapter class: ReadConfigFrom stores both variants and OpenTextureArchive
 * picks one. The pointer is merely stored, so getting it gives null until a manager has been set.
 */
#include "engine/level/gs_preload_mng.h"

#include <string>

#include "engine/ps/ap_config.h"

namespace {
gsPRELOAD_MNG* gManager = nullptr;

// The names of block kinds 0 to 21.
const char* const kKindNames[] = {
    "",                       // 0: the list itself
    "SceneData",              // 1
    "CacheBlock",             // 2
    "Shader",                 // 3
    "ShaderCache",            // 4
    "TexturesInfo",           // 5
    "Textures",               // 6
    "TexturesMips64",         // 7
    "SoundData",              // 8
    "Sounds",                 // 9
    "WaveBanks_mem",          // 10
    "WaveBanks_strm_file",    // 11
    "Templates",              // 12
    "VoiceSplines",           // 13
    "Strings",                // 14
    "Ragdolls",               // 15
    "Scene",                  // 16
    "Hkx",                    // 17
    "Gfx",                    // 18
    "TexturesDistanceFile",   // 19
    "CheckPointTexFile",      // 20
    "LoadingScreenGfx",       // 21
};

constexpr int kKindCount = int(sizeof(kKindNames) / sizeof(kKindNames[0]));

}   // namespace

const char* gsPRELOAD_MNG::GetKindName(int kind) const
{
    // The loops over kinds run to 31 while this table ends at 21; the range test gives "" for the
    // rest instead of reading past the end.
    return kind >= 0 && kind < kKindCount ? kKindNames[kind] : "";
}

dsSTRING gsTextureArchiveName(const apCONFIG* config, bool atiAdapter)
{
    dsSTRING configured;
    std::string name;
    if (config && config->GetString("Preload", "arcNameTex", configured)) {
        name = configured.CStr();
    } else {
        dsSTRING base("varnholde.q3darc");
        if (config)
            config->GetString("Preload", "arcName", base);
        name = base.CStr();
        const size_t dot = name.find_last_of('.');
        const size_t slash = name.find_last_of("\\/");
        // A dot inside a folder name is no extension. "out.q3darc" becomes "out_nv.q3darc", which
        // gives the vendor step below a part to replace.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            name.insert(dot, "_nv");
        else
            name += "_nv";
    }
    if (name.empty())
        return dsSTRING();
    const char* vendor = atiAdapter ? "_ati" : "_nv";
    const size_t underscore = name.find_last_of('_');
    size_t dot = name.find_last_of('.');
    if (underscore != std::string::npos && dot != std::string::npos && underscore < dot) {
        // For "out_nv.q3darc" the underscore is at 3 and the dot at 6: three characters go and
        // "_ati" comes in, giving "out_ati.q3darc". Whatever follows the last underscore is
        // replaced, so a configured "my_tex.q3darc" becomes "my_ati.q3darc".
        name.erase(underscore, dot - underscore);
        name.insert(underscore, vendor);
    } else {
        // No vendor part to replace: the vendor goes before the extension.
        if (dot == std::string::npos)
            dot = name.size();
        name.insert(dot, vendor);
    }
    return dsSTRING(name.c_str());
}

gsPRELOAD_MNG* gsGetPreloadMng() { return gManager; }
void gsSetPreloadMng(gsPRELOAD_MNG* manager) { gManager = manager; }
