// console.h - the engine console on trailview's standard output.
//
// Module messages start with their line break and end without one ("\n  Creating
// object: 'x'"). They are printed as they come; a message that starts a fresh line
// drops its leading break, and trailview's own lines close an open one first, so
// every message stands on a line of its own.
#pragma once

#include <string>

namespace trailview {

void InstallConsoleEcho();                // kelHost_ConsoleSetSink to stdout
void RemoveConsoleEcho();                 // back to the engine's default
void PrintLine(const std::string& line);  // one of trailview's own lines on stdout
void EndConsoleLine();                    // closes a line the console left open

}  // namespace trailview
