// What high dynamic range and post-processing do at the level system's
// points: the level's presets are collected from the scene when the level
// starts, and every post-processing effect stops on both camera slots while
// a level unloads. The renderer adds the hooks at start-up and removes them
// when it goes.
#pragma once

void gsrAddPostFxLevelHooks();
void gsrRemovePostFxLevelHooks();
