// Parameters as text: the text form of every type code, the case-folded name
// comparison that sorting and lookup use, and texts cut to fit their buffers.
#include <climits>
#include <cstring>

#include "framework_test.h"

namespace {

// The value behind a parameter: room for the longest list, or a string.
union Value {
  // ints comes first, so Value v{} zeroes these five elements: a shorter list leaves the rest of
  // them 0.
  int32_t ints[5];
  float floats[5];
  kelColor color;
  char text[300];
};

struct TextCase {
  const char* what;
  int32_t type;
  Value value;
  const char* expected;
};

// At most five numbers: std::copy does not check the count against the array.
Value Ints(std::initializer_list<int32_t> ints) {
  Value v{};
  std::copy(ints.begin(), ints.end(), v.ints);
  return v;
}
Value Floats(std::initializer_list<float> floats) {
  Value v{};
  std::copy(floats.begin(), floats.end(), v.floats);
  return v;
}
Value Color(kelColor color) {
  Value v{};
  v.color = color;
  return v;
}
Value Text(const char* text) {
  Value v{};
  std::strcpy(v.text, text);
  return v;
}

// Reads the value into a buffer full of '#', so that output that was never written, or never
// terminated, shows up as stray '#' in the returned text instead of passing by luck.
std::string ValueText(kelParam& param) {
  char text[KEL_PATH_SIZE];
  std::memset(text, '#', sizeof text);
  text[KEL_PATH_SIZE - 1] = '\0';
  param.GetValueText(text);
  return text;
}

// A lone float gets five decimals, a float in a list two. 123456.789f is stored as 123456.7890625,
// hence 123456.78906. Colours go from the top byte down: 0x80FF4001 splits into 0x80, 0xFF, 0x40
// and 0x01. In a list 1e9f would read 1000000000.00, 13 characters; the first 11 end at the
// decimal point, and the separator and the next element follow as usual.
TEST(ParamText, EveryTypeCodeHasItsTextForm) {
  const TextCase cases[] = {
      {"string", PT_STRING, Text("smoke trail"), "smoke trail"},
      {"empty string", PT_STRING, Text(""), ""},
      {"int", PT_INT, Ints({100}), "100"},
      {"negative int", PT_INT, Ints({-1}), "-1"},
      {"smallest int", PT_INT, Ints({INT_MIN}), "-2147483648"},
      {"float", PT_FLOAT, Floats({8.0f}), "8.00000"},
      {"float fraction", PT_FLOAT, Floats({-0.25f}), "-0.25000"},
      {"float shows its exact binary value", PT_FLOAT, Floats({123456.789f}), "123456.78906"},
      {"float five decimals", PT_FLOAT, Floats({1.0f / 3.0f}), "0.33333"},
      {"opaque white", PT_COLOR, Color(0xFFFFFFFFu), "255 255 255 255"},
      {"colour bytes alpha first", PT_COLOR, Color(0x80FF4001u), "128 255 64 1"},
      {"black, clear", PT_COLOR, Color(0x00000000u), "0 0 0 0"},
      {"two floats", PT_FLOAT2, Floats({1.0f, 2.5f}), "1.00 2.50"},
      {"three floats", PT_FLOAT3, Floats({-1.0f, 0.0f, 10.75f}), "-1.00 0.00 10.75"},
      {"four floats", PT_FLOAT4, Floats({1, 2, 3, 4}), "1.00 2.00 3.00 4.00"},
      {"five floats", PT_FLOAT5, Floats({0.5f, 1.5f, 2.5f, 3.5f, 100.0f}), "0.50 1.50 2.50 3.50 100.00"},
      {"two ints", PT_INT2, Ints({0, 7}), "0 7"},
      {"three ints", PT_INT3, Ints({3, -4, 5}), "3 -4 5"},
      {"four ints", PT_INT4, Ints({1, 22, 333, 4444}), "1 22 333 4444"},
      {"five ints at the limits", PT_INT5, Ints({INT_MIN, INT_MAX, 0, 1, -1}), "-2147483648 2147483647 0 1 -1"},
      // An element longer than its 11 characters is cut there; the list stays intact.
      {"float element too long", PT_FLOAT2, Floats({1e9f, 1.0f}), "1000000000. 1.00"},
  };
  for (const TextCase& c : cases) {
    Value value = c.value;
    kelParam param("p", c.type, &value, KEL_NO_CONVERTER);
    EXPECT_EQ(ValueText(param), c.expected) << c.what;
  }
}

// For these codes not even a terminator is written: an implementation that emptied the buffer
// first would fail here. A caller that wants a defined text must therefore fill the buffer before
// the call.
TEST(ParamText, CodesWithoutATextFormLeaveTheBufferAlone) {
  const int32_t codes[] = {PT_NONE, 0, -1, 15, INT_MAX};
  for (int32_t code : codes) {
    int32_t value = 5;
    kelParam param("p", code, &value, KEL_NO_CONVERTER);
    char text[KEL_PATH_SIZE] = "left as it was";
    param.GetValueText(text);
    EXPECT_STREQ(text, "left as it was") << "code " << code;
  }
}

struct ConverterCall {
  int calls = 0;
  void* data = nullptr;
  int mode = 0;
};
ConverterCall lastCall;

int WriteCustom(char* text, void* data, int mode) {
  ++lastCall.calls;
  lastCall.data = data;
  lastCall.mode = mode;
  std::snprintf(text, KEL_PATH_SIZE, "custom %d", *static_cast<int32_t*>(data));
  // The result has no bearing on the text: the test still expects "custom 42".
  return 99;
}

TEST(ParamText, CustomTypeAsksItsConverter) {
  lastCall = {};
  int32_t value = 42;
  kelParam param("p", PT_CUSTOM, &value, reinterpret_cast<intptr_t>(&WriteCustom));
  EXPECT_EQ(ValueText(param), "custom 42");
  EXPECT_EQ(lastCall.calls, 1);
  EXPECT_EQ(lastCall.data, &value);
  EXPECT_EQ(lastCall.mode, 2);
}

TEST(ParamText, CustomTypeWithoutAConverterWritesNothing) {
  // Both words mean that there is no converter, and have to be recognised before the word is used
  // as a function address.
  const intptr_t words[] = {KEL_NO_CONVERTER, 0};
  for (intptr_t word : words) {
    int32_t value = 42;
    kelParam param("p", PT_CUSTOM, &value, word);
    char text[KEL_PATH_SIZE] = "left as it was";
    param.GetValueText(text);
    EXPECT_STREQ(text, "left as it was") << "converter word " << word;
  }
}

// The type of the data pointer alone selects the code. kelColor must stay a type distinct from
// int32_t, or the integer and colour constructors would collide.
TEST(ParamText, TypedConstructorsPickTheTypeCode) {
  char text[64] = "";
  int32_t integer = 0;
  float real = 0;
  kelColor color = 0;
  const kelParam byText("shader", text, KEL_NO_CONVERTER);
  const kelParam byInt("birth_delay", &integer, KEL_NO_CONVERTER);
  const kelParam byFloat("size", &real, KEL_NO_CONVERTER);
  const kelParam byColor("color", &color, KEL_NO_CONVERTER);

  EXPECT_EQ(byText.type, PT_STRING);
  EXPECT_EQ(byInt.type, PT_INT);
  EXPECT_EQ(byFloat.type, PT_FLOAT);
  EXPECT_EQ(byColor.type, PT_COLOR);
  // The parameter keeps the caller's pointer, not a copy of the value, so the variable must
  // outlive it.
  EXPECT_EQ(byFloat.data, &real);
  EXPECT_EQ(byFloat.converter, KEL_NO_CONVERTER);
  EXPECT_STREQ(byFloat.name, "size");
}

TEST(ParamText, LongTextsAreCutToTheirBuffers) {
  const std::string longName(100, 'n');
  Value value = Text(std::string(299, 'x').c_str());
  const kelParam param(longName.c_str(), value.text, KEL_NO_CONVERTER);
  EXPECT_EQ(std::string(param.name), std::string(63, 'n'));

  // Sixteen bytes beyond the size GetValueText may use act as a guard: the first of them must
  // still be '#' afterwards.
  char text[KEL_PATH_SIZE + 16];
  std::memset(text, '#', sizeof text);
  param.GetValueText(text);
  EXPECT_EQ(std::string(text), std::string(255, 'x'));
  EXPECT_EQ(text[KEL_PATH_SIZE], '#') << "written past the 256-byte buffer";
}

TEST(ParamText, NullNameIsEmpty) {
  int32_t value = 0;
  const kelParam param(nullptr, &value, KEL_NO_CONVERTER);
  EXPECT_STREQ(param.name, "");
}

// ---- Name comparison ----

struct CompareCase {
  const char* a;
  const char* b;
  int sign;  // -1: a sorts first, 0: equal, 1: b sorts first
};

// The comparison is held only to the sign of its result, not its size: a difference such as -32
// gives 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// Folding comes before comparing: in "a_" against "aA", 'A' (65) becomes 'a' (97) and lands above
// '_' (95); unfolded it would land below. Read as a signed char, 0xC4 would be -60 and sort before
// 'a'; as an unsigned byte it is 196 and sorts after.
TEST(NameCompare, FoldsCapitalsAndComparesUnsignedBytes) {
  const CompareCase cases[] = {
      {"size", "size", 0},
      {"SIZE", "size", 0},
      {"Ns_Period", "ns_pERIOD", 0},
      {"ang_speed", "animated_shader", -1},
      {"size", "size_var", -1},  // a prefix sorts first
      {"size_var", "size", 1},
      {"a1", "a_", -1},  // digits before the underscore
      {"a_", "aa", -1},  // the underscore before letters
      {"a_", "aA", -1},  // ... capitals too, for they fold first
      {"Z", "_", 1},     // 'Z' folds to 'z', which is above '_'
      {"[", "a", -1},    // only A to Z fold: '[' stays below the letters
      {"@", "`", -1},
      {"\xC4", "a", 1},      // bytes compare unsigned
      {"\xC4", "\xE4", -1},  // no folding outside A to Z, whatever the locale
      {"", "a", -1},
      {"", "", 0},
      {nullptr, "", 0},  // null is the empty text
      {nullptr, "a", -1},
      {"a", nullptr, 1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(Sign(kelNameCompare(c.a, c.b)), c.sign) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
}

struct CopyCase {
  const char* src;
  // Size of the destination with its terminator: 4 leaves room for three characters, 1 for none.
  // It must stay below 8, since the test also reads the byte just after it.
  std::size_t size;
  const char* expected;
};

TEST(CopyText, CutsToFitAndAlwaysTerminates) {
  const CopyCase cases[] = {
      {"abcdef", 4, "abc"}, {"abc", 4, "abc"}, {"ab", 4, "ab"}, {"", 4, ""}, {nullptr, 4, ""}, {"abc", 1, ""},
  };
  for (const CopyCase& c : cases) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    kelCopyText(buffer, c.size, c.src);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[c.size], '#') << "written past " << c.size << " bytes";
  }
}

}  // namespace
