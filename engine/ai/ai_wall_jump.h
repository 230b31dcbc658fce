// An AI unit's weightless jump to a wall hideout named in the level: the
// game's cover system installs the sender, which finds the hideout from
// the unit's placement and sends the unit's body its jump. Without a
// sender every jump is refused. Main thread only.
#pragma once

class entENTITY;

// Sends the unit's body the jump to the named hideout; false when the
// unit has no body or the hideout is not found.
using aiWALL_JUMP_SENDER = bool (*)(entENTITY& unit, const char* hideout);
// Installs the sender (null: none).
void aiSetWallJumpSender(aiWALL_JUMP_SENDER sender);
