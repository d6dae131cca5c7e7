// param_save.h - saving a class's parameters without harming what stands at the path.
//
// The class's Save opens its file by name, so it writes a temporary file beside the
// target, which is read back (the header and a line for every parameter) before it is
// renamed over the target: a full disk or a cut write leaves the target as it was.
// What stands at the path decides as for every output (file_out.h): a regular file or
// nothing is written, a link to a regular file writes that file and stays a link, and
// a device, a fifo, a folder or a dangling link is refused. trailview's --save and the
// studio's Save both come here.
#pragma once

#include <functional>
#include <string>

#include "kelVObjClass.h"

namespace trailview {

// False and why ("cannot write 'p.trail': the class could not save every parameter
// there ..."); option names the request in a refusal ("--save: 'fifo' is a fifo, ...").
// A target its user cannot write (a read-only file) is refused with the system's reason.
// guard, when given, is asked last, with the resolved target, just before the rename: false
// (and why) leaves the target as it was.
using SaveGuard = std::function<bool(const std::string& real, std::string& why)>;
bool SaveClassParams(kelObjClass* cls, const std::string& path, const std::string& option, std::string& why,
                     const SaveGuard& guard = {});

// The newest of the class's time-stamped copies of file (NAME.2026y05m01d_12_00_00,
// then NAME.2026y05m01d_12_00_00_001 for a later one within that second), as Backup
// makes them; empty when there is none.
std::string NewestBackupOf(const std::string& file);

// A parameter file's whole text, read only when it is a regular file (a link to one
// is read through) and no larger than a parameter file can be.
bool ReadParamFile(const std::string& path, std::string& text, std::string& why);

}  // namespace trailview
