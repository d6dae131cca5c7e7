// param_save.h - saving a class's parameters without harming what stands at the path.
//
// The class's Save opens its file by name, so it writes in a private folder; the file is
// read back (the header and a line for every parameter) and only then written beside the
// target and put in its place: a full disk or a cut write leaves the target as it was.
// What stands at the path decides as for every output (file_out.h): a regular file or
// nothing is written, a link to a regular file writes that file and stays a link, and
// a device, a fifo, a folder or a dangling link is refused. trailview's --save and the
// studio's Save both come here.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "io/file_out.h"

#include "kelVObjClass.h"

namespace trailview {

// What a save may ask for besides the values: a backup of the file it replaces, made
// with the class's Backup once the new file is ready and removed again when the new file
// does not land; the file that must stand at the path (null: the one found there
// when the save began), so that one changed meanwhile is left alone (a conflict); and
// the file whose notes and order a new file takes (a Save as), null for the class's text.
struct SaveRequest {
  bool backup = false;
  const FileId* expected = nullptr;
  const std::string* layoutOf = nullptr;
};
struct SaveOutcome {
  std::string backupName;  // the copy made; empty when none was
  bool conflict = false;   // refused because another file stands at the path
  FileId found;            // what stood at the path when the save began
  std::string real;        // the file the save writes: the path, or the file a link there led to
  FileId written;          // the file now at the path, with its time and size
  HeldFile held;           // that file, held open
  int64_t mtimeNs = 0, size = 0;
};

// False and why ("cannot write 'p.trail': the class could not save every parameter
// there ..."); option names the request in a refusal ("--save: 'fifo' is a fifo, ...").
// A target its user cannot write (a read-only file) is refused with the system's reason.
// The path is resolved once, when the save begins (file_out.h, OutputFile).
bool SaveClassParams(kelObjClass* cls, const std::string& path, const std::string& option, std::string& why,
                     const SaveRequest& request = {}, SaveOutcome* outcome = nullptr);

// The class's time-stamped copies of file (NAME.2026y05m01d_12_00_00, then
// NAME.2026y05m01d_12_00_00_001 for a later one within that second), as Backup makes them.
std::set<std::string> BackupsOf(const std::string& file);
// The class's Backup of file, and the name of the copy it made (the one not there before).
bool BackUpTheFile(kelObjClass* cls, const std::string& file, std::string& made, std::string& why);
// Takes back a copy BackUpTheFile made.
void RemoveBackup(const std::string& file, const std::string& backup);

// A parameter file's whole text, read only when it is a regular file (a link to one
// is read through) and no larger than a parameter file can be.
bool ReadParamFile(const std::string& path, std::string& text, std::string& why);

}  // namespace trailview
