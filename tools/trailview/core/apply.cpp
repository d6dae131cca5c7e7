// apply.cpp - writing values through parameters, then telling the class.
#include "apply.h"

#include <cstdio>
#include <cstring>

#include "paramfile.h"

namespace trailview {

namespace {

// List element counts of the list types, from PT_FLOAT2 on.
int ListCount(int32_t type) {
  // The subtraction relies on the type codes of a family being consecutive: PT_FLOAT2 gives 0 + 2
  // = 2 and PT_FLOAT5 gives 3 + 2 = 5. A type outside both families gives 0.
  if (type >= PT_FLOAT2 && type <= PT_FLOAT5) return type - PT_FLOAT2 + 2;
  if (type >= PT_INT2 && type <= PT_INT5) return type - PT_INT2 + 2;
  return 0;
}

// Each case parses into a local first and copies only on success, so a malformed value leaves the
// parameter as it was. The caller announces the change; this only writes the bytes.
bool WriteValue(kelParam* param, const std::string& value, std::string& why) {
  switch (param->type) {
    case PT_STRING: {
      std::string text;
      if (!ParseString(value, text, why)) return false;
      // The extra byte is the terminating NUL, so the memory behind data must hold the text plus
      // one.
      std::memcpy(param->data, text.c_str(), text.size() + 1);
      return true;
    }
    case PT_INT: {
      int32_t v = 0;
      if (!ParseInt(value, v, why)) return false;
      std::memcpy(param->data, &v, sizeof v);
      return true;
    }
    case PT_FLOAT: {
      float v = 0;
      if (!ParseFloat(value, v, why)) return false;
      std::memcpy(param->data, &v, sizeof v);
      return true;
    }
    case PT_COLOR: {
      uint32_t v = 0;
      if (!ParseColor(value, v, why)) return false;
      std::memcpy(param->data, &v, sizeof v);
      return true;
    }
    case PT_FLOAT2:
    case PT_FLOAT3:
    case PT_FLOAT4:
    case PT_FLOAT5: {
      float v[5] = {};
      int n = ListCount(param->type);
      if (!ParseFloatList(value, n, v, why)) return false;
      // Only the n elements the type has are copied. The scratch array always has five, and
      // copying it whole would write past a shorter list.
      std::memcpy(param->data, v, sizeof(float) * static_cast<std::size_t>(n));
      return true;
    }
    case PT_INT2:
    case PT_INT3:
    case PT_INT4:
    case PT_INT5: {
      int32_t v[5] = {};
      int n = ListCount(param->type);
      if (!ParseIntList(value, n, v, why)) return false;
      std::memcpy(param->data, v, sizeof(int32_t) * static_cast<std::size_t>(n));
      return true;
    }
    default:
      why = "parameter '" + std::string(param->name) + "' has type " + std::to_string(param->type) +
            ", which has no text form to read";
      return false;
  }
}

// "a r g b", as Save writes a colour and ParseColor reads it.
std::string ColourText(uint32_t argb) {
  char text[32];
  // Alpha sits in the top byte, so 0xFF804020 becomes "255 128 64 32".
  std::snprintf(text, sizeof text, "%u %u %u %u", argb >> 24, (argb >> 16) & 255u, (argb >> 8) & 255u, argb & 255u);
  return text;
}

// The one reading of a value as text, by its type code: a string as it is, a whole
// number, a colour as "a r g b", a float as Save writes it ("8.00000") or, exact, in
// nine digits that read back to the same bits; "" for a type with no single value.
std::string ValueText(const kelParam* param, bool exact) {
  switch (param->type) {
    case PT_STRING: {
      const char* s = static_cast<const char*>(param->data);
      // The bounded length keeps the read within kMaxTextLength + 1 characters even if no NUL is
      // found.
      return std::string(s, strnlen(s, kMaxTextLength + 1));
    }
    case PT_INT: {
      int32_t v;
      std::memcpy(&v, param->data, sizeof v);
      return std::to_string(v);
    }
    case PT_FLOAT: {
      float v;
      std::memcpy(&v, param->data, sizeof v);
      char text[64];
      // For 0.1f the saved form is "0.10000" and the exact form "0.100000001"; five decimals alone
      // would lose the low bits.
      std::snprintf(text, sizeof text, exact ? "%.9g" : "%.5f", static_cast<double>(v));
      return text;
    }
    case PT_COLOR: {
      uint32_t c;
      std::memcpy(&c, param->data, sizeof c);
      return ColourText(c);
    }
    default:
      return {};
  }
}

}  // namespace

std::string Stem(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // The last dot starts the ending, so "a.b.trail" gives "a.b". A dot in first place is kept, or
  // ".trail" would be left with no name.
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  // A path that ends in a slash leaves an empty name, which falls back to the default.
  return name.empty() ? kDefaultClassName : name.substr(0, kMaxTextLength);
}

void SetUpClass(kelObjClass* cls, const std::string& paramFile, const std::string& saveFile,
                const std::string& module) {
  const std::string name = paramFile.empty() ? kDefaultClassName : Stem(paramFile);
  // Setup must come before Create, which finishes the class with the names given here.
  cls->Setup(name.c_str(), saveFile.c_str(), module.empty() ? kDefaultModule : module.c_str(), nullptr);
  cls->Create();
}

bool CheckOneLine(std::string_view value, std::string& why) {
  // The length 3 is spelled out because a view built from the bare literal would stop at its NUL
  // and never look for one. The earliest match is the one reported.
  const std::size_t at = value.find_first_of(std::string_view("\r\n\0", 3));
  if (at == std::string_view::npos) return true;
  const char* const what = value[at] == '\r' ? "a carriage return (CR)" : value[at] == '\n' ? "a line feed (LF)" : "a NUL";
  why = std::string("a value cannot hold ") + what + ", which would end its line in the parameter file";
  return false;
}

// Looks up, checks, writes, then announces. ParamChanged is reached only after a successful write,
// so the class is not told of a value that was refused; it is told even when the new value equals
// the old one.
bool ApplyParam(kelObjClass* cls, const std::string& name, const std::string& value, std::string& why) {
  kelParam* param = cls->GetParam(name.c_str());
  if (param == nullptr) {
    why = "unknown parameter '" + name + "'";
    const std::string suggestion = SuggestParam(name);
    if (!suggestion.empty()) why += " (" + suggestion + ")";
    return false;
  }
  std::string valueWhy;
  // The line check runs first and short-circuits, so a value with a break in it never reaches the
  // parser. Either step leaves its reason in valueWhy, which is then prefixed with the parameter's
  // name.
  if (!CheckOneLine(value, valueWhy) || !WriteValue(param, value, valueWhy)) {
    why = "parameter '" + name + "': " + valueWhy;
    return false;
  }
  cls->ParamChanged(param);
  return true;
}

bool ApplyParamLines(kelObjClass* cls, const std::string& file, const ParamText& params, std::string& why) {
  // Values take effect one by one: a name given twice ends with its later value, and those set
  // before a bad line stay set.
  for (const ParamAssignment& a : params.params) {
    if (!ApplyParam(cls, a.name, a.value, why)) {
      why = file + ":" + std::to_string(a.line) + ": " + why;
      return false;
    }
  }
  return true;
}

int32_t ReadIntParam(kelObjClass* cls, const char* name) {
  kelParam* param = cls->GetParam(name);
  if (param == nullptr) return 0;
  if (param->type == PT_INT || param->type == PT_COLOR) {
    // A colour comes back as its raw bits, so opaque white, 0xFFFFFFFF, reads as -1.
    int32_t v;
    std::memcpy(&v, param->data, sizeof v);
    return v;
  }
  // The cast drops the fraction, so 8.9 reads as 8. The two numeric readers call each other only
  // for the type the other handles directly, so the recursion ends after one step.
  if (param->type == PT_FLOAT) return static_cast<int32_t>(ReadFloatParam(cls, name));
  return 0;
}

float ReadFloatParam(kelObjClass* cls, const char* name) {
  kelParam* param = cls->GetParam(name);
  if (param == nullptr) return 0.0f;
  if (param->type == PT_FLOAT) {
    float v;
    std::memcpy(&v, param->data, sizeof v);
    return v;
  }
  // A colour is not converted here and falls through to 0, unlike in ReadIntParam.
  if (param->type == PT_INT) return static_cast<float>(ReadIntParam(cls, name));
  return 0.0f;
}

std::string ReadStringParam(kelObjClass* cls, const char* name) {
  kelParam* param = cls->GetParam(name);
  // A missing parameter and one of another type both read as "", the same as an empty string.
  if (param == nullptr || param->type != PT_STRING) return {};
  const char* text = static_cast<const char*>(param->data);
  return std::string(text, strnlen(text, kMaxTextLength + 1));
}

std::string ParamValueText(kelObjClass* cls, const ParamInfo& info) {
  const kelParam* param = cls->GetParam(info.name);
  // The marker sets a missing parameter apart from a list type, whose text is "".
  return param != nullptr ? ValueText(param, false) : "(not in this class)";
}

std::string ParamValueText(const kelParam* param) { return ValueText(param, false); }

std::string ExactValueText(kelObjClass* cls, const std::string& name) {
  const kelParam* param = cls->GetParam(name.c_str());
  return param != nullptr ? ValueText(param, true) : "";
}

namespace {
void ReadValue(kelObjClass* cls, const char* name, std::string& value) { value = ReadStringParam(cls, name); }
void ReadValue(kelObjClass* cls, const char* name, float& value) { value = ReadFloatParam(cls, name); }
void ReadValue(kelObjClass* cls, const char* name, int32_t& value) { value = ReadIntParam(cls, name); }
void ReadValue(kelObjClass* cls, const char* name, uint32_t& value) {
  // Undoes the signed reading of a colour: -1 becomes 0xFFFFFFFF again.
  value = static_cast<uint32_t>(ReadIntParam(cls, name));
}
}  // namespace

TrailValues ReadTrailValues(kelObjClass* cls) {
  TrailValues v;
// Each list entry's name serves both as the text to look up and as the field to fill, and the
// field's C++ type picks the ReadValue overload. A field of a type without an overload does not
// compile.
#define TRAILVIEW_READ(name, ...) ReadValue(cls, #name, v.name);
  KEL_TRAIL_PARAMS(TRAILVIEW_READ)
#undef TRAILVIEW_READ
  return v;
}

}  // namespace trailview
