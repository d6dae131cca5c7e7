// apply.h - setting a class's parameters the way the engine does.
//
// The engine finds a parameter with GetParam(name), writes the new value through
// the parameter's data pointer in the form its type code gives, and announces the
// change with ParamChanged. Nothing else changes values.
#pragma once

#include <string>
#include <string_view>

#include "kelVObjClass.h"
#include "param_info.h"
#include "paramfile.h"

namespace trailview {

// The module a file names when it names none, and the class's name without a file.
inline constexpr const char* kDefaultModule = "fly_spritetrail";
inline constexpr const char* kDefaultClassName = "spritetrail";

// The class is named after its parameter file: the file's name without folder or
// ending ("fire" for examples/fire.trail), as long as a name may be.
std::string Stem(const std::string& path);

// As the engine does: names the class after its parameter file (kDefaultClassName without
// one), links it to the file it saves to and to its module (kDefaultModule when none is
// named), and finishes it.
void SetUpClass(kelObjClass* cls, const std::string& paramFile, const std::string& saveFile, const std::string& module);

// A value that can stand on one line of a parameter file: no CR, LF or NUL, which
// would end its line early and let the rest be read as a line of a file's own. False
// and why ("a value cannot hold a line feed (LF)"). ApplyParam asks it of every value.
bool CheckOneLine(std::string_view value, std::string& why);

// Sets one parameter from its text; false and why (an unknown name, a malformed value,
// a value that holds a line break or a NUL).
bool ApplyParam(kelObjClass* cls, const std::string& name, const std::string& value, std::string& why);
// Sets a parameter file's values in the file's order; false and why ("FILE:LINE: ...") at the first bad one.
bool ApplyParamLines(kelObjClass* cls, const std::string& file, const ParamText& params, std::string& why);

// Reads one parameter's value as an int or a float, whatever its numeric type; 0 if absent.
int32_t ReadIntParam(kelObjClass* cls, const char* name);
float ReadFloatParam(kelObjClass* cls, const char* name);
std::string ReadStringParam(kelObjClass* cls, const char* name);
// A parameter's value in the form Save writes it ("8.00000", "255 255 255 255").
std::string ParamValueText(kelObjClass* cls, const ParamInfo& info);
// The same read by the parameter's own type code; "" for a type that has no such text.
std::string ParamValueText(const kelParam* param);
// A single value in a form ApplyParam reads back to the same bits (floats with nine digits).
std::string ExactValueText(kelObjClass* cls, const std::string& name);
// Every parameter of the trail class at once, for the warnings.
TrailValues ReadTrailValues(kelObjClass* cls);

}  // namespace trailview
