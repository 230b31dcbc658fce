// The id of the local user where no store names one: a unique id's text
// (ds_guid.h), kept in "user.id" of the save folder so that every run of
// the game is the same user and the saves it wrote stay its own.
//
// The file holds the 38 characters of the id's text form and a line end.
// A missing file gets a new id (said on the diagnostic output); a file that
// holds anything else is replaced by a new id, and the error output names
// it, since the saves of the old id then read as another user's. An id
// that cannot be stored, or a file that cannot be read, lasts the run and
// is named on the error output likewise.
//
// Main thread only.
#pragma once

#include "engine/ds/ds_string.h"

constexpr char sysUSER_ID_FILE_NAME[] = "user.id";

// The kept id, made and stored when needed; empty only when not even a new
// id can be made.
dsSTRING sysGetKeptUserId();
