/*
 * Keeps one file-local float behind a setter and a getter.
 */
#include "engine/ui/ui_cursor.h"

namespace {

float gCursorDistance = 0.0f;

}   // namespace

void uiSetCursorDistance(float distance) { gCursorDistance = distance; }

float uiGetCursorDistance() { return gCursorDistance; }
