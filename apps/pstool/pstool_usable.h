// `pstool usable FILE.cls CLASS`: the usable of an entity class as its
// controllers read it.
//
// The class is the section CLASS of the file; its usable is the first of
// its "properties" whose "type" is "usable" or "usable_smt". Each of the
// usable's controllers is made as the usable makes it (its "type", else
// its name, in the controller registry with the usables' classes and the
// controller kinds registered; a class file "<type>.ctrl" of the file's
// folder when the registry has no such class; state-machine descriptions
// named by "nameFsm" are records of that folder) and printed in order:
//
//   controller NAME: CLASS
//   controller NAME: ctrl_fsm, machine MACHINE (N states)
//
// MACHINE is the "nameFsm" name ("descFsm" for one written in place). A
// plain controller's trigger tree follows, two spaces of indent per level,
// a container's condition as "if CLASS" (its parts as "if NAME (CLASS)"); a state-machine
// controller's routes follow as `pstool fsm` prints them, then, for each
// state with a trigger list, "state NAME" and its triggers.
//
// Exit 0; or 1 with a message on stderr for a file that cannot be read or
// does not parse, no section CLASS, a class without a usable, or a
// controller whose class is unknown ("pstool: FILE: CLASS: controller
// NAME: unknown class TYPE") or does not read.
#pragma once

#include <cstdio>

int pstoolUsable(const char* path, const char* className, std::FILE* out, std::FILE* err);
