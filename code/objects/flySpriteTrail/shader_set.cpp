// shader_set.cpp - the class's shader set: a plain "shader" text names one shader;
// one that starts with an apostrophe, such as '1'16'fire%02d, names a numbered
// sequence of frames, read here field by field and loaded frame by frame. A text
// that does not read as a sequence loads nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "kelHelpers.h"
#include "trail_class.h"

namespace {

constexpr int kShaderTextSize = 256;

void LoadShader(const char* name, void** slot) {
  *slot = nullptr;
  kelVShader_CreateShader(name, 0, DEFAULT_TYPE, slot, 0);
}

// A numbered sequence such as '1'16'fire%02d: frames first to last, names from format.
struct ShaderSequence {
  int32_t first = 0;
  int32_t last = 0;
  const char* format = nullptr;
  bool unsignedConversion = false;
};

// The next apostrophe-separated field: a run of apostrophes is one separator and no
// field is empty. Null when the text has run out.
char* NextField(char*& cursor) {
  while (*cursor == '\'') ++cursor;
  if (*cursor == '\0') return nullptr;
  char* const field = cursor;
  while (*cursor != '\0' && *cursor != '\'') ++cursor;
  if (*cursor == '\'') *cursor++ = '\0';
  return field;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A frame number the way atoi reads it (blanks, a sign, digits up to the first
// non-digit; no digits reads as 0), except that a number outside 32 bits is refused.
bool ReadFrameNumber(const char* text, int32_t& number) {
  while (IsBlank(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                 : std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; IsDigit(*text); ++text) {
    value = value * 10 + (*text - '0');
    if (value > limit) return false;
  }
  number = static_cast<int32_t>(negative ? -value : value);
  return true;
}

// A name format must hold exactly one integer conversion (d i o u x X, with flags,
// a width and a precision of at most two digits each; no '*', no length modifier)
// and may hold "%%". With the 63-character limit of the shader text every name then
// fits the 256-byte buffer.
bool ReadFrameFormat(const char* format, ShaderSequence& sequence) {
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    if (*++p == '%') continue;
    bool alternate = false;
    for (; *p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0'; ++p) alternate |= *p == '#';
    for (int digits = 0; IsDigit(*p); ++p)
      if (++digits > 2) return false;
    if (*p == '.') {
      ++p;
      for (int digits = 0; IsDigit(*p); ++p)
        if (++digits > 2) return false;
    }
    switch (*p) {
      case 'd':
      case 'i':
      case 'u':
        if (alternate) return false;  // '#' means nothing for decimal conversions
        break;
      case 'o':
      case 'x':
      case 'X':
        break;
      default:
        return false;
    }
    sequence.unsignedConversion = *p != 'd' && *p != 'i';
    if (++conversions > 1) return false;
  }
  if (conversions != 1) return false;
  sequence.format = format;
  return true;
}

// Splits the text (in place) into first, last and format; false when the sequence is
// malformed: a missing field, a number out of range, last below first, more frames
// than KEL_TRAIL_MAX_SHADER_FRAMES or a format that is not one integer conversion.
bool ReadShaderSequence(char* text, ShaderSequence& sequence) {
  char* cursor = text;
  const char* const firstField = NextField(cursor);
  const char* const lastField = firstField ? NextField(cursor) : nullptr;
  const char* const formatField = lastField ? NextField(cursor) : nullptr;
  if (formatField == nullptr) return false;
  if (!ReadFrameNumber(firstField, sequence.first) || !ReadFrameNumber(lastField, sequence.last)) return false;
  const int64_t frames = static_cast<int64_t>(sequence.last) - sequence.first + 1;
  if (frames < 1 || frames > KEL_TRAIL_MAX_SHADER_FRAMES) return false;
  return ReadFrameFormat(formatField, sequence);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format has been checked to take exactly one int or unsigned int.
void FormatFrameName(const ShaderSequence& sequence, int32_t frame, char (&name)[kShaderTextSize]) {
  if (sequence.unsignedConversion)
    std::snprintf(name, sizeof name, sequence.format, static_cast<unsigned>(frame));
  else
    std::snprintf(name, sizeof name, sequence.format, static_cast<int>(frame));
}
#pragma GCC diagnostic pop

}  // namespace

// A plain name is one shader; a text that starts with an apostrophe is a numbered
// sequence. A malformed sequence loads nothing.
void kelSTrailClass::CreateShaders() {
  DestroyShaders();  // anything still held would be lost by the loads below
  char text[kShaderTextSize] = {};
  // The text up to its terminator or the buffer's last byte; memchr, not strnlen,
  // which the oldest msvcrt.dll the Windows build loads on does not have.
  const void* const end = std::memchr(shader, '\0', sizeof shader - 1);
  std::memcpy(text, shader, end != nullptr ? static_cast<const char*>(end) - shader : sizeof shader - 1);
  if (text[0] != '\'') {
    LoadShader(text, &shaders);
    numShaders = 1;
    return;
  }
  ShaderSequence sequence;
  if (!ReadShaderSequence(text, sequence)) return;
  char name[kShaderTextSize];
  if (sequence.first == sequence.last) {
    FormatFrameName(sequence, sequence.first, name);
    LoadShader(name, &shaders);
    numShaders = 1;
    return;
  }
  const int32_t frames = sequence.last - sequence.first + 1;
  void** const slots = KEL_ALLOC_ARRAY(void*, static_cast<std::size_t>(frames));
  if (slots == nullptr) return;
  shaders = slots;
  numShaders = frames;
  for (int32_t i = 0; i < frames; ++i) {
    FormatFrameName(sequence, sequence.first + i, name);
    LoadShader(name, &slots[i]);
  }
}

void kelSTrailClass::DestroyShaders() {
  if (numShaders == 1) {
    kelVShader_DestroyShader(&shaders);
  } else if (void** const slots = static_cast<void**>(shaders)) {
    for (int32_t i = 0; i < numShaders; ++i) kelVShader_DestroyShader(&slots[i]);
    TrackedFree(slots);
  }
  numShaders = 0;
  shaders = nullptr;
}
