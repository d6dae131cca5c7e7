// The command line's options, for the layer check's faults.
#pragma once
