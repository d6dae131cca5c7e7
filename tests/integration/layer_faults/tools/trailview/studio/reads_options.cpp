// The studio may run the command line's previews, but not read its options.
#include "cli/options.h"
#include "cli/preview.h"
