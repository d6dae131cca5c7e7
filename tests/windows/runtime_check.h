// runtime_check.h - the checks of the runtime the Windows programs carry.
#pragma once

// Counts one check: ok, the line it is on and what it checks.
using CheckFunction = void (*)(bool ok, int line, const char* what);

void CheckRuntime(CheckFunction check);
