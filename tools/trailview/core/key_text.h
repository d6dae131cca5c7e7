// key_text.h - one key of a colour or size key text (color_over_life, size_over_life),
// for --vary NAME@K: the text with its key K replaced, as a user would edit it.
#pragma once

#include <string>
#include <string_view>

namespace trailview {

// True for the parameters whose values are key texts ("TIME VALUE, TIME VALUE, ...").
bool IsKeyTextParam(std::string_view name);

// The text with its key at place key (0 the first, in the text's order) replaced by
// value: a value alone ("3", "FF8000FF") keeps the key's time, "TIME VALUE" replaces
// both. Keys are joined by ", " as written. False and why when the text has no such key
// or the value is empty or holds a comma.
bool ReplaceKey(std::string_view text, int key, std::string_view value, std::string& out, std::string& why);

}  // namespace trailview
