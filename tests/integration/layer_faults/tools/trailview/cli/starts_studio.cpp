// The command line starts the studio through server.h, and reaches nothing else of it.
#include "studio/server.h"
#include "studio/session.h"
