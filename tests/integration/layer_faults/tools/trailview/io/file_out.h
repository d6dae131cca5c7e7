// Writing a file whole, for the layer check's faults.
#pragma once
