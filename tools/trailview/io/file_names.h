// file_names.h - the names trailview takes for files: UTF-8 text, and the plain names
// the studio is given for a file of its own making (Save as, a preset).
//
// A plain name is one name inside a folder the studio chose, never a path: it holds no
// folder separator, does not start with a dot (no ".", "..", nor a hidden file), holds
// no "..", no control character and nothing but UTF-8, is bounded in length and ends
// in the file kind's ending. So whatever the browser sends, the file lands in that
// folder under that name or not at all.
#pragma once

#include <cstddef>
#include <string>

namespace trailview {

constexpr std::size_t kMaxPlainNameBytes = 100;

// The length of the UTF-8 sequence at text[at], or 0 when the bytes there are none
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at);

// Whether name is UTF-8 text; why names what (an option) and shows the bytes that are
// not as \xNN.
bool CheckFileNameText(const std::string& name, const char* what, std::string& why);

// Whether name is a plain file name ending in ending (".trail") with something before
// it; why says what is wrong with it ("'../x.trail': a plain file name, without a folder").
bool CheckPlainFileName(const std::string& name, const std::string& ending, std::string& why);

}  // namespace trailview
