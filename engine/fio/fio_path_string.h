// Path parts as engine strings: the file-name part and the extension of a
// path, for callers that keep paths in dsSTRING (file lists, the disk cache
// manager). Both '\' and '/' separate folders; a drive colon ends a prefix.
#pragma once

#include "engine/ds/ds_string.h"

// The part after the last '\', '/' or ':' (the whole path without one).
dsSTRING fioGetFileNameString(const dsSTRING& path);
// The text after the last '.' of the file-name part; empty without one.
dsSTRING fioGetExtensionString(const dsSTRING& path);
