// `pstool fsm FILE.ps`: a state-machine description as the engine reads it.
//
// The description in the file's first top-level section is read with the
// common state factory ("base" states), under the name of that section; a
// "parent" description is looked for as a record of that name in the
// file's folder. Then, state by state in index order, one line per route to
// another state:
//
//   route FROM -> TO: inst|wait via NEXT
//
// followed, state by state and event by event in the order of the event
// names, by one line per event:
//
//   event STATE EVENT -> T1[, T2]
//
// Exit 0; or 1 with a message on stderr for a file that cannot be read or
// does not parse, a first key that holds no section, or a description
// that names a state factory that does not exist.
#pragma once

#include <cstdio>

class fsmDESC;

int pstoolFsm(const char* path, std::FILE* out, std::FILE* err);
// The route lines above, state by state in index order.
void pstoolPrintRoutes(const fsmDESC& desc, std::FILE* out);
