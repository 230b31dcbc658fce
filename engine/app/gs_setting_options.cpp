/*
 * Splits each "-set" word at its first dot and first equals sign, then writes the value to the
 * configuration through the integer or the text setter, chosen by the value's form. A word that
 * fails to parse does not stop the ones after it, and saves are held only if at least one was
 * applied.
 */
#include "engine/app/gs_setting_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/app/gs_command_line.h"
#include "engine/ps/ap_config.h"

namespace {

bool SettingOptionIsName(const std::string& text)
{
    return !text.empty() && text.find_first_of(" \t.=") == std::string::npos;
}

bool SettingOptionIsInteger(const dsSTRING& text)
{
    const char* p = text.CStr();
    if (*p == '-')
        ++p;
    // Nine digits at most, so atoi cannot overflow a 32-bit int: "-999999999" is an integer,
    // "1234567890" is stored as text. An empty value or a lone "-" is text too.
    if (*p < '0' || *p > '9' || std::strlen(p) > 9)
        return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

}   // namespace

bool gsParseSettingOption(const char* text, gsSETTING_OPTION& out)
{
    if (!text)
        return false;
    const std::string whole = text;
    const size_t equals = whole.find('=');
    const size_t dot = whole.find('.');
    // The dot must precede the first '='; later ones belong to the value, so "a.b=1.5" gives the
    // text "1.5".
    if (equals == std::string::npos || dot == std::string::npos || dot > equals)
        return false;
    const std::string section = whole.substr(0, dot);
    const std::string key = whole.substr(dot + 1, equals - dot - 1);
    if (!SettingOptionIsName(section) || !SettingOptionIsName(key))
        return false;
    const std::string value = whole.substr(equals + 1);
    // Written only after every check, so a failed parse leaves out untouched.
    out.section = dsSTRING(section.c_str());
    out.key = dsSTRING(key.c_str());
    out.value = dsSTRING(value.c_str(), int32_t(value.size()));
    return true;
}

int gsApplySettingOptions(const dsSTRING& commandLine)
{
    int applied = 0;
    for (const dsSTRING& word : gsCommandLineOptionWords(commandLine, "-set")) {
        gsSETTING_OPTION option;
        if (!gsParseSettingOption(word.CStr(), option)) {
            std::fprintf(stderr, "torvexion: -set %s is not SECTION.KEY=VALUE; skipped\n", word.CStr());
            continue;
        }
        if (SettingOptionIsInteger(option.value))
            apConfigSetInt(option.section.CStr(), option.key.CStr(), std::atoi(option.value.CStr()));
        else
            apConfigSetString(option.section.CStr(), option.key.CStr(), option.value.CStr());
        ++applied;
    }
    // The values are this run's only: the user's saved settings stay as
    // they were.
    if (applied > 0)
        apConfigHoldSaves(true);
    return applied;
}
