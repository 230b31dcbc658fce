// Test support: a configuration held in memory only, standing for a user's
// options, and readers of one key that show a missing key as a value no
// test stores.
#pragma once

#include <string>

#include "engine/ps/ap_config.h"

namespace tvxtest {

class MEMORY_CONFIG final : public apCONFIG {
public:
    MEMORY_CONFIG() { m_section.Create(); }
};

// What the readers give for a missing key (or one of another type).
constexpr int kMissingInt = -999;
constexpr float kMissingFloat = -999.0f;

inline int IntKey(const apCONFIG& config, const char* name)
{
    int value = kMissingInt;
    config.GetInt(name, value);
    return value;
}

// An int, or a yes/no value as 1 or 0.
inline int SwitchKey(const apCONFIG& config, const char* name)
{
    int value = kMissingInt;
    if (config.GetInt(name, value))
        return value;
    bool flag = false;
    return config.GetBool(name, flag) ? (flag ? 1 : 0) : kMissingInt;
}

inline float FloatKey(const apCONFIG& config, const char* name)
{
    float value = kMissingFloat;
    config.GetFloat(name, value);
    return value;
}

inline std::string StringKey(const apCONFIG& config, const char* name)
{
    dsSTRING value;
    return config.GetString(name, value) ? value.CStr() : "<missing>";
}

inline bool HasKey(const apCONFIG& config, const char* name) { return !config.Get(name).IsEmpty(); }

}   // namespace tvxtest
