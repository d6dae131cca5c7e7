// fuzz_value_text.cpp - the value text of a parameter of any of the 14 type codes,
// over whatever bytes its field holds.
//
// The first byte picks the type code (a code of 0 to 15 mostly, now and then any
// 32-bit code); the rest is the field, copied into a block of exactly the size the
// type reads (a string gets its terminator), so a read past the field is caught.
// The text goes into a 256-byte block: it must end inside it, say what an
// independent formatting says for the types whose text is fixed, and leave the
// block untouched for the codes that write nothing. PT_CUSTOM goes through a test
// converter that must get the buffer, the field and mode 2.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "kelVModule.h"

namespace {

constexpr char kUntouched[] = "untouched";

struct ConverterCall {
  int calls = 0;
  const void* data = nullptr;
  std::size_t size = 0;
};
ConverterCall converterCall;

// Writes the field's bytes in hex, cut to what a value text holds.
int HexConverter(char* text, void* data, int mode) {
  ++converterCall.calls;
  FUZZ_CHECK(mode == 2);
  FUZZ_CHECK(data == converterCall.data);
  std::size_t used = 0;
  text[0] = '\0';
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < converterCall.size && used + 3 <= KEL_PATH_SIZE; ++i) {
    used += static_cast<std::size_t>(std::snprintf(text + used, KEL_PATH_SIZE - used, "%02x", bytes[i]));
  }
  return 1;
}

// How many bytes of the field each type reads.
std::size_t FieldSize(int32_t type, std::size_t stringLength) {
  switch (type) {
    case PT_STRING:
      return stringLength + 1;
    case PT_INT:
    case PT_FLOAT:
    case PT_COLOR:
      return 4;
    case PT_FLOAT2:
    case PT_FLOAT3:
    case PT_FLOAT4:
    case PT_FLOAT5:
      return 4u * static_cast<std::size_t>(type - PT_FLOAT2 + 2);
    case PT_INT2:
    case PT_INT3:
    case PT_INT4:
    case PT_INT5:
      return 4u * static_cast<std::size_t>(type - PT_INT2 + 2);
    case PT_CUSTOM:
      return stringLength;
    default:
      return 0;
  }
}

// The fixed texts, formatted here independently of the parameter's own code.
std::string Expected(int32_t type, const unsigned char* field) {
  char text[KEL_PATH_SIZE];
  int32_t i[5];
  float f;
  uint32_t c;
  switch (type) {
    case PT_STRING:
      std::snprintf(text, sizeof text, "%s", reinterpret_cast<const char*>(field));
      return text;
    case PT_INT:
      std::memcpy(i, field, 4);
      std::snprintf(text, sizeof text, "%d", i[0]);
      return text;
    case PT_FLOAT:
      std::memcpy(&f, field, 4);
      std::snprintf(text, sizeof text, "%.5f", static_cast<double>(f));
      return text;
    case PT_COLOR:
      std::memcpy(&c, field, 4);
      std::snprintf(text, sizeof text, "%u %u %u %u", c >> 24, (c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu);
      return text;
    default: {
      const int count = type - PT_INT2 + 2;
      std::memcpy(i, field, 4u * static_cast<std::size_t>(count));
      std::string list;
      for (int k = 0; k < count; ++k) list += (k ? " " : "") + std::to_string(i[k]);
      return list;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Bytes bytes(data, size);
  const uint8_t pick = bytes.Byte();
  const int32_t type = (pick & 0x80) ? static_cast<int32_t>(bytes.Word()) : static_cast<int32_t>(pick % 16);
  const std::size_t length = bytes.Left() < 400 ? bytes.Left() : 400;

  // The field, exactly as large as the type reads; a string ends at its terminator.
  const std::size_t fieldSize = FieldSize(type, length);
  std::unique_ptr<unsigned char[]> field(new unsigned char[fieldSize ? fieldSize : 1]());
  std::memcpy(field.get(), bytes.Rest(), fieldSize < length ? fieldSize : length);
  if (type == PT_STRING) field[fieldSize - 1] = '\0';

  const intptr_t converter =
      type == PT_CUSTOM ? reinterpret_cast<intptr_t>(&HexConverter) : KEL_NO_CONVERTER;
  kelParam param("fuzz", type, field.get(), converter);
  converterCall = {0, field.get(), fieldSize};

  std::unique_ptr<char[]> text(new char[KEL_PATH_SIZE]);
  std::memcpy(text.get(), kUntouched, sizeof kUntouched);
  param.GetValueText(text.get());
  const std::size_t written = strnlen(text.get(), KEL_PATH_SIZE);
  FUZZ_CHECK(written < KEL_PATH_SIZE);

  const std::string out(text.get(), written);
  if (type == PT_CUSTOM) {
    FUZZ_CHECK(converterCall.calls == 1);
  } else if (type < PT_STRING || type > PT_CUSTOM || type == PT_NONE) {
    FUZZ_CHECK(out == kUntouched);
  } else if (type >= PT_FLOAT2 && type <= PT_FLOAT5) {
    // Each element "%.2f", one blank between them, none at the end; an element too
    // long for its 11 characters is cut, so only the shape is fixed.
    FUZZ_CHECK(out.empty() || (out.front() != ' ' && out.back() != ' '));
    FUZZ_CHECK(out.find("  ") == std::string::npos);
  } else {
    FUZZ_CHECK(out == Expected(type, field.get()));
  }
  return 0;
}
