// flySpriteTrail.h - the sprite trail effect, as the engine and the tests reach it.
//
// The effect's object class (trail_class.h: parameters, shader set, factories), one
// trail (trail.h: the sprites' ring) and the module's own pieces beside them
// (trail_internal.h: the entity callback, the offsets, the ring's arithmetic). The
// engine reaches it all through CreateObjClass; a host of the package gets the two
// class headers only.
#pragma once

#include "trail.h"
#include "trail_class.h"
#include "trail_internal.h"
