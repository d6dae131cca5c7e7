// user_presets.h - the artist's own presets: NAME.trail files in a folder of theirs
// ($XDG_CONFIG_HOME/trailview/presets, ~/.config/trailview/presets, or --presets-dir),
// listed beside the shipped examples, saved from the set being edited, renamed and
// deleted.
//
// Only files inside that folder are touched, each by a plain name (io/file_names.h) and
// through the folder's handle without following a link: a link, a folder, a fifo or a
// device among them is neither listed, read, renamed nor removed. A new preset never
// replaces a file (the save lands only while nothing stands at its name), nor does a
// rename. The folder is made, 0700, by the first save.
#pragma once

#include <mutex>
#include <string>

#include "api.h"

namespace trailview::studio {

constexpr const char* kPresetEnding = ".trail";

// The folder trailview uses when --presets-dir does not name one: $XDG_CONFIG_HOME
// (when it is an absolute path) or ~/.config, then trailview/presets. Empty when
// neither is known.
std::string DefaultPresetsFolder();

class UserPresets {
 public:
  explicit UserPresets(std::string folder) : folder_(std::move(folder)) {}
  const std::string& Folder() const { return folder_; }  // empty: no presets of the user's

  // Every preset in the folder, by name: {name, about, values, user: true}. What is not
  // a regular file under a plain name, or does not read as a parameter file, is left out.
  json List() const;
  // Where a new preset of that name goes (the folder made when missing); false and why
  // for a bad name (400), a name already taken (409) or a folder that cannot be made.
  bool PathForNew(const std::string& name, std::string& path, Failure& failure) const;
  bool Rename(const std::string& from, const std::string& to, Failure& failure) const;
  bool Delete(const std::string& name, Failure& failure) const;

 private:
  int OpenFolder(Failure& failure) const;  // the folder's handle, or -1 and why
  mutable std::mutex lock_;                // one change of the folder at a time, so each check holds for its step
  std::string folder_;
};

// A preset's file name: name with its ending, checked as a plain file name. A name
// given with the ending already is taken as it is.
bool PresetFileName(const std::string& name, std::string& file, Failure& failure);

}  // namespace trailview::studio
