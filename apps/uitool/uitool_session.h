// What uitool's verbs start to make UI frames outside the game, and end.
#pragma once

#include <initializer_list>

// Registers the parameter types, starts the actor manager, the event
// manager, the loader (searching `folders` in order; null or empty ones are
// skipped), the script system with its loader, and the UI's classes.
void UitoolStart(std::initializer_list<const char*> folders);
// Shuts the UI down and ends what UitoolStart started (and the pipe manager,
// when a verb made one); the frames a verb made are deleted first. The
// tool's exit code: 1 when `status` is not 0, stdout could not be written
// or an error line was shown, else 0.
int UitoolEnd(int status);
