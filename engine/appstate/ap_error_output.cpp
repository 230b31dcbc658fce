#include "engine/appstate/ap_error_output.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/os/os_crash.h"

void apPrintErrorText(const char* text)
{
    if (!text || !*text)
        return;
    std::fputs(text, stderr);
    if (text[std::strlen(text) - 1] != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

void apPrintLogText(const char* text)
{
    if (!text || !*text || !osDebugOutputOn())
        return;
    if (text[std::strlen(text) - 1] == '\n')
        osDebugPrint(text);
    else
        osDebugPrint((std::string(text) + "\n").c_str());
}
