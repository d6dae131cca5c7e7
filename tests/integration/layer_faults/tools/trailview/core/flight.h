// The flight, for the layer check's faults.
#pragma once
