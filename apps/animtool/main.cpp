// animtool's entry point: the engine brought up as every tool needs it, then
// the command line.
#include "apps/animtool/animtool.h"
#include "engine/ds/ds_tool_main.h"

int main(int argc, char** argv) { return dsRunTool(argc, argv, animtoolRun); }
