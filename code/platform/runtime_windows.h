// runtime_windows.h - what the entry points of our Windows programs and of
// fly_spritetrail.dll call in runtime_windows.cpp.
#pragma once

extern "C" {
// Runs the compiler's static initialisers, in the order the linker placed them.
void kelRunInitialisers(void);
}
