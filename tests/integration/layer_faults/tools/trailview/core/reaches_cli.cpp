// core reaching the command line.
#include "cli/preview.h"
