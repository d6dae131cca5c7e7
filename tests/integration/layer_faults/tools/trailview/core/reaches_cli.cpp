// core reaching the command line.
#include "cli/options.h"
