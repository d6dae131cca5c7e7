// console.h - the engine console on trailview's standard output.
//
// Module messages start with their line break and end without one ("\n  Creating
// object: 'x'"). They are printed as they come; a message that starts a fresh line
// drops its leading break, and trailview's own lines close an open one first, so
// every message stands on a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace trailview {

void InstallConsoleEcho();                // kelHost_ConsoleSetSink to stdout
void RemoveConsoleEcho();                 // back to the engine's default
void PrintLine(const std::string& line);  // one of trailview's own lines on stdout
void EndConsoleLine();                    // closes a line the console left open
// A line of trailview's own on stderr ("trailview: ..."), printable as below.
void PrintError(const std::string& line);

// text with every control character but the line break and the tab written out as
// \xHH, so that a name or a value (a shader name with an ESC in it, say) cannot steer
// the terminal it is printed on. Everything trailview prints passes through it.
std::string Printable(std::string_view text);

}  // namespace trailview
