// aitool's task-system verb (aitool_tasks.cpp).
#pragma once

#include <cstdio>

// aitool tasks CMD...: a headless unit's task system run through the
// commands.
int aitoolTasks(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const char* usage);
