// io, the lowest of trailview's layers, reaching core.
#include "core/flight.h"
#include "file_out.h"
