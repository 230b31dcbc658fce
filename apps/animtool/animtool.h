// animtool: the developer's command-line tool for animation transitions,
// layer descriptions and blends.
//
//   animtool tran DESC.ps SEQ,SEQ,... [SEQ,...] [-set NAME]
//                           compiles the file's first section as a
//                           transition description over the layers given,
//                           one argument per layer (its sequences in slot
//                           order), and prints per layer the cells that
//                           differ from the default table, one a line:
//                           "FROM -> TO TIME NEXT MODE BLEND". With -set
//                           NAME it loads as an animation set does: the
//                           cache "animation/NAME.abd" under the working
//                           folder is read when current, else written.
//   animtool abd FILE.abd   prints a cache the same way, sequences by slot
//   animtool layers FILE.ps reads the layer descriptions of the first
//                           section's "LayerList", passes each through the
//                           binary form and prints its name, kind and one
//                           "key = value" line per setting
//   animtool blend REQUESTED LENGTH [FPS]
//                           a blend tree playing one sequence is asked for
//                           another of LENGTH seconds whose transition asks
//                           for REQUESTED seconds of fade; prints "blend T
//                           min-step S" (the fade the tree's rules give),
//                           then "frame N elapsed E weight W" per frame at
//                           FPS (30) until "collapses at frame N"
//   animtool schema         the template parameter schema, one slot a line:
//                           "bool 22 IS_FAKE", "float 5 TIME_LEN", "id 0
//                           LAYER_ID", "enum 1 MOTION UNDEFINED START ..."
//   animtool bank FILE.abk  an animation bank: each sequence (name, frames,
//                           span, length, flags), then its path, layer and
//                           property counts; a file that is no bank: exit 1
//   animtool project FILE.ps
//                           the animation project of a class-tree file, as
//                           the project registry's builder makes it (its
//                           parents "NAME.ps" and animation files
//                           "NAME.tpl" from the file's folder): the
//                           dictionary, the parent, each holding (sorted)
//                           with its files and one line per sequence record
//                           (file and graph node bytes, layer, the set
//                           parameters by schema name), the layers, the
//                           procedural entries with their pivots, the
//                           graph's tables and states; a file that does not
//                           read: the empty project, exit 1
//   animtool variants FILE.ps [SECTION]
//                           the animation variant table of the file's
//                           groups (or of the groups under SECTION, a
//                           dotted path): one line "GROUP KEY: NAME ..."
//                           per key after inheritance, in table order; a
//                           file that does not read or a SECTION it lacks:
//                           exit 1
//   animtool lipsync FILE.spl
//                           a phoneme spline file: "channel I keys N last
//                           X" per channel, then "rate R" and "duration D"
//                           (seconds); a damaged stream says so on stderr
//                           after what was read, exit 1
//   animtool --help, -h     the usage on stdout, exit 0
//
// A bad file or a failed compile prints its error on stderr, exit 1; a
// wrong command line (a blend argument that is not a number, a length or
// rate not above 0) prints the usage on stderr, exit 2.
#pragma once

#include <cstdio>
#include <string>

#include "engine/ps/ps_section.h"

int animtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
// animtool project (animtool_project.cpp).
int animtoolRunProject(const char* path, std::FILE* out, std::FILE* err);
// animtool variants (animtool_variants.cpp); section may be null.
int animtoolRunVariants(const char* path, const char* section, std::FILE* out, std::FILE* err);
// The parsed text of a file; null with the reason on err.
psSECTION animtoolReadRoot(const std::string& path, std::FILE* err);
