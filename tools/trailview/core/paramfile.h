// paramfile.h - reading parameter files and parameter values.
//
// A parameter file is what the module class's Save writes: lines starting with
// "//" are comments, one "module = TEXT" line, and "name = value" lines. Values are
// read strictly: an integer is a whole number in the int32 range and nothing else,
// a float is a finite number and nothing else, a colour is four numbers a r g b
// from 0 to 255, a string has at most 63 characters. Unknown names are refused
// when the values are applied to a class (apply.h), since only the class knows them.
//
// The text parser knows nothing about classes and files, so it can be fuzzed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trailview {

// The longest name or string value a class buffer holds, without its terminator.
constexpr std::size_t kMaxTextLength = 63;

struct ParamAssignment {
  std::string name;
  std::string value;
  int line = 0;  // 1-based line in the text; 0 for an option
};

struct ParamText {
  std::string module;  // from the "module = ..." line; empty when there is none
  int moduleLine = 0;
  std::vector<ParamAssignment> params;  // in file order; a later line wins over an earlier one
};

struct ParseError {
  int line = 0;
  std::string message;
};

// Splits a parameter file's text into its module text and its assignments.
// Answers false with the first error's line and message.
bool ParseParamText(std::string_view text, ParamText& out, ParseError& error);

// Splits "name=value" (blanks around either side allowed), as -p gives it.
bool ParseAssignment(std::string_view text, ParamAssignment& out, std::string& why);

// Strict value readers: true and the value, or false and why (no file or line in it).
bool ParseInt(std::string_view text, int32_t& out, std::string& why);
bool ParseFloat(std::string_view text, float& out, std::string& why);
bool ParseColor(std::string_view text, uint32_t& out, std::string& why);  // "a r g b" -> 0xAARRGGBB
bool ParseString(std::string_view text, std::string& out, std::string& why);
// count blank-separated numbers of one kind, as the list parameter types hold them.
bool ParseFloatList(std::string_view text, int count, float* out, std::string& why);
bool ParseIntList(std::string_view text, int count, int32_t* out, std::string& why);

// The text with blanks, tabs and carriage returns cut from both ends.
std::string_view Trim(std::string_view text);

}  // namespace trailview
