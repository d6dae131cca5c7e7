// render reaching the command line by a climbing path.
#include "../cli/options.h"
