// The map component of the level map scene: the level-map component as it stands.
#pragma once
#include "platform/levelmap.h"

class MapLevelsHelper : public LevelMap {};
