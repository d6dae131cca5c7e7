// core reaching up into render, where the pictures are.
#include "render/preview.h"
