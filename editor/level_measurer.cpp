#include "editor/level_measurer.h"

namespace {
LevelMeasurer* g_current = nullptr;
}

LevelMeasurer* LevelMeasurer::Current() { return g_current; }
void LevelMeasurer::SetCurrent(LevelMeasurer* measurer) { g_current = measurer; }
