// param_layout.h - a saved parameter file that keeps its artist's layout.
//
// The class's Save writes the file as the engine's autosave does: its header, the
// module line and one line per parameter. An artist's file holds more than that:
// notes in comment lines, blank lines, an order of their own. When a file is saved
// again, the old text keeps all of it and only its value lines take the class's new
// values; a parameter the old text lacks is added at its end, in the class's order.
#pragma once

#include <string>
#include <string_view>

namespace trailview {

// The text to write: old (what the file holds now) with each value line taking the
// value the class wrote in saved (its own full text). A value line whose value reads
// the same (22 and 22.00000) is kept as it stands, so an unchanged set leaves the file
// as it was, byte for byte. A comment line is changed only when it is the class's own
// form of a value with no text ("//shader = ") and no value line of that name is in
// old; an artist's commented-out alternative ("//size = 40" beside "size = 22") stays.
// The answer always reads back to saved's values; when old cannot be kept so (it does
// not read as a parameter file), the answer is saved itself.
std::string KeepFileLayout(std::string_view old, std::string_view saved);

}  // namespace trailview
