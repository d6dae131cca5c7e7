// shader_choices.h - the textures the studio's shader picker offers: the built-ins, the
// example flipbooks, and the shader folder's pictures, its numbered ones also as the
// flipbook they make (flame0.png .. flame7.png: '0'7'flame%d).
#pragma once

#include <string>
#include <vector>

namespace trailview::studio {

struct ShaderChoice {
  std::string text;                 // what the shader value takes: "smoke", "'0'15'fire%d"
  std::vector<std::string> frames;  // the texture names it draws with: itself, or a flipbook's frames in order
};

// The built-ins and the example flipbooks, then each of the folder's names (lower case,
// as ShaderBank::FileNames gives them) and the flipbooks their numbers make. A text
// longer than a parameter holds is left out.
std::vector<ShaderChoice> ShaderChoicesFor(const std::vector<std::string>& folderNames);

}  // namespace trailview::studio
