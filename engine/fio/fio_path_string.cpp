/*
 * Splits paths by scanning for separators and dots, copying substrings.
 */
#include "engine/fio/fio_path_string.h"

dsSTRING fioGetFileNameString(const dsSTRING& path)
{
    const char* text = path.CStr();
    int start = 0;
    for (int i = 0; i < path.Length(); ++i)
        if (text[i] == '\\' || text[i] == '/' || text[i] == ':')
            start = i + 1;
    return start == 0 ? path : path.Substr(start);
}

dsSTRING fioGetExtensionString(const dsSTRING& path)
{
    // Searching only the name part keeps folder dots out: "a.b/c" has no extension.
    const dsSTRING name = fioGetFileNameString(path);
    const int dot = name.ReverseFind(".");
    return dot >= 0 ? name.Substr(dot + 1) : dsSTRING();
}
