// The studio may run the previews, but not read the command line's options.
#include "cli/options.h"
#include "render/preview.h"
