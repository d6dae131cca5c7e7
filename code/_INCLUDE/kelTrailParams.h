// kelTrailParams.h - the sprite trail's parameters, one row each.
//
// The one table of them: the class registers its parameters from it, in its order,
// with their defaults; trailview's descriptions, the studio's controls, the tests and
// the docs' parameter tables read it too. A parameter is a row here and a field of
// kelSTrailClass (trail_class.h) of the same name; adding one is described in
// CONVENTIONS.md, "Adding a parameter".
//
// KEL_TRAIL_PARAMS(X) calls X once per parameter, in registration order (the order
// the engine lists them in until Create sorts them by name). New rows go at the end:
// the order is the engine's interface. The columns, all on one line:
//   name     the parameter's name and its field's (lower case with underscores)
//   kind     Text (the shader buffer), Integer, Float, Colour or Switch (an integer
//            that is off at 0, on otherwise); the field's C++ type follows from it:
//            char[KEL_TRAIL_SHADER_SIZE], int32_t, float, kelColor, int32_t
//   default  the value a new class holds, written once, here
//   group    Emission, LifeAndSize, Look or Motion: where a tool shows it
//   unit     "ticks", "world units", ...; "" for a switch or a text
//   low      the sensible range for a control (0, 0 for a text or a colour; a
//   high       switch is 0 to 1); values outside it are legal
//   acts     when a change is seen: "live" sprites, "new" sprites, "new trails"
//   meaning  one line, for an artist and an engine programmer alike
//
// The table is macros only: including it declares nothing.
#pragma once

// clang-format off
#define KEL_TRAIL_PARAMS(X) \
  X(shader,          Text,    "",          Look,        "",                   0,    0,    "live, once reloaded", "texture name, or a flipbook 'FIRST'LAST'FORMAT such as '0'15'fire%d played over each life") \
  X(min_range,       Float,   10.0f,       Emission,    "world units",        0,    100,  "new",                 "the flyer must move this far from the last birth before the next") \
  X(sprite_duration, Integer, 1000,        LifeAndSize, "ticks",              100,  5000, "live; new trails",    "life of every sprite; with birth_delay it sets how many sprites a trail holds") \
  X(birth_delay,     Integer, 100,         Emission,    "ticks",              16,   1000, "new; new trails",     "least time between two births; a trail gives birth to at most one sprite a frame") \
  X(size,            Float,   8.0f,        LifeAndSize, "world units",        0.5,  100,  "new",                 "side of a sprite at birth") \
  X(size_var,        Integer, 0,           LifeAndSize, "percent",            0,    100,  "new",                 "each sprite's size is drawn within size +- this percentage") \
  X(color,           Colour,  0xFFFFFFFFu, Look,        "a r g b",            0,    255,  "live",                "tint and opacity of the sprites, alpha first") \
  X(fadealpha,       Switch,  0,           Look,        "",                   0,    1,    "live",                "1: fading acts on opacity; 0: it darkens the colour") \
  X(random_offset,   Float,   0.0f,        Emission,    "world units",        0,    50,   "new",                 "each sprite is pushed off its birth point by up to this much") \
  X(ang_speed,       Float,   1.0f,        Motion,      "radians per second", -10,  10,   "live",                "spin of the sprites") \
  X(grow,            Float,   2.0f,        LifeAndSize, "x birth size",       0,    10,   "live",                "a sprite ends its life at size x grow (below 1 it shrinks)") \
  X(prestep_time,    Integer, 50,          Emission,    "ticks",              0,    1000, "new trails",          "wait before a new trail's first sprite") \
  X(distance,        Float,   0.0f,        Emission,    "world units",        0,    100,  "new",                 "births happen this far behind the flyer") \
  X(show_time,       Integer, 0,           Look,        "ticks",              0,    2000, "live",                "fade-in at the start of a sprite's life") \
  X(hide_time,       Integer, -1,          Look,        "ticks",              -1,   2000, "live",                "fade-out at the end of a sprite's life; -1 fades over the rest of the life") \
  X(noise,           Switch,  0,           Motion,      "",                   0,    1,    "live; new",           "1: sprites drift along a wavy noise path") \
  X(ns_period,       Float,   2.0f,        Motion,      "seconds",            0.1,  10,   "new",                 "period of the noise wave") \
  X(ns_amplitude,    Float,   10.0f,       Motion,      "world units",        0,    100,  "new",                 "how far the noise pushes a sprite") \
  X(ns_angspeed,     Float,   1.0f,        Motion,      "turns per second",   -5,   5,    "new",                 "how fast the direction of the noise push turns") \
  X(phase_offset,    Float,   0.0f,        Look,        "fraction of the life", 0,  1,    "new",                 "each sprite starts its flipbook up to this far ahead or behind") \
  X(animated_shader, Switch,  0,           Look,        "",                   0,    1,    "live",                "1: the shader's own animation follows each sprite's remaining life") \
  X(color_over_life, Text,    "",          Look,        "",                   0,    0,    "live, once announced", "keys 'TIME RRGGBBAA, ...' (time 0 at birth to 1 at expiry) multiplying color; empty: off") \
  X(size_over_life,  Text,    "",          LifeAndSize, "",                   0,    0,    "live, once announced", "keys 'TIME FACTOR, ...' (time 0 at birth to 1 at expiry, factor 0 to 1000) multiplying the size; empty: off")
// clang-format on
