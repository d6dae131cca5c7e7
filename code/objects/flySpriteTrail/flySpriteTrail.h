// flySpriteTrail.h - the sprite trail effect, as the engine and the tests reach it.
//
// The effect's object class (trail_class.h: parameters, shader set, factories) and
// one trail (trail.h: the sprites' ring, the entity callback). The engine reaches it
// all through CreateObjClass.
#pragma once

#include "trail_class.h"
#include "trail.h"
