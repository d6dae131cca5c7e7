// session.h - the studio's one class and one world, shared by every request.
//
// The studio loads the plug-in once, names its class after the opened file and keeps
// the values the file held. A run sets a full parameter set on the class the way the
// engine does (GetParam, write, ParamChanged), flies the flight through trailview's
// own simulation and records every frame's draw list; A and B are two parameter sets
// run one after the other on the same class. Save writes the opened file, and only
// that file, through the class's own Save: the same file, not merely the same name, so
// a path moved away or replaced by a link to elsewhere is refused (409). The stand-in
// world is one global, so every operation on it takes the session's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/flight.h"
#include "core/param_info.h"
#include "core/plugin.h"
#include "isolate.h"
#include "io/file_out.h"
#include "render/picture.h"
#include "render/raster.h"
#include "render/texture.h"
#include "shader_choices.h"

namespace trailview::studio {

// Parameter name (as the class spells it) -> value text in the parameter file's form.
using ParamValues = std::map<std::string, std::string>;

// What one request may ask the world to simulate, so no page can tie the server up.
struct Limits {
  static constexpr float kMaxDuration = 60;  // seconds
  static constexpr uint32_t kMaxStep = 1000;  // ticks
  static constexpr int kMaxTrails = 16;
  static constexpr float kMaxSpeed = 100000;
  static constexpr std::size_t kMaxDraws = 2'000'000;  // recorded sprite draws over the whole flight
  static constexpr int kMinViewport = 16, kMaxViewport = 4096;
  static constexpr std::size_t kMaxExportFrames = 1000;
  static constexpr int kMaxExportPixels = 1280 * 960;
};

// One recorded draw: where, how large, turned how far, which colour and texture.
struct DrawRecord {
  float x, y, z, size, angle;
  uint32_t color;   // ARGB
  uint32_t shader;  // index into RunFrames::shaders
};
static_assert(sizeof(DrawRecord) == 28);

struct FrameRecord {
  uint64_t ticks = 0;
  int live = 0;  // sprites drawn in the frame
  D3DXVECTOR3 flyer{0, 0, 0};
  bool flyerRemoved = false;
  bool hasBox = false;
  D3DXVECTOR3 boxPos{0, 0, 0}, boxExtent{0, 0, 0};
  uint32_t firstDraw = 0, drawCount = 0;
  double updateMs = 0, renderMs = 0;  // the plug-in's update and render of the frame, as measured
};

struct ShaderRef {
  std::string name;  // as the shader service knows it; "" for a sprite drawn with none or a stray handle
  bool additive = false;
  bool known = false;  // registered with the shader service: a built-in or a file of the shader folder
  bool standIn = false;  // drawn as the checker that stands for a missing texture
};

// A view's projection for a viewport, as the PNG renderer's camera makes it: the
// picture point of a world point p is origin + p.x * ax + p.y * ay + p.z * az.
struct ViewProjection {
  View view = View::Iso;
  Point2 origin{0, 0}, ax{0, 0}, ay{0, 0}, az{0, 0};
  float pixelsPerUnit = 1;
  D3DXVECTOR3 centre{0, 0, 0};  // the world point at the middle of the picture
};

// What an export shows: the page's camera (its view, the world point at the middle of the
// picture, or its offset from the flyer when following it, and the scale), the background
// and the overlays. Without a camera the export is framed as the PNG renderer frames it.
struct ExportLook {
  View view = View::Iso;
  bool hasCamera = false;
  float pixelsPerUnit = 1;
  D3DXVECTOR3 centre{0, 0, 0};
  bool follow = false;
  Overlays overlays;
  double fps = 0;    // frames a second of the animation; 0: every frame of the flight, at its step
  int quality = -1;  // lossy quality 0 to 100; -1: lossless, the picture itself in every frame
};

struct RunFrames {
  ParamValues applied;  // the values the class holds after the run, as it reads them back
  std::vector<FrameRecord> frames;
  std::vector<DrawRecord> draws;
  std::vector<ShaderRef> shaders;
  std::vector<PathSample> path;
  std::vector<ViewProjection> views;  // top, side, front, iso
  Bounds bounds;                      // what the views frame: the flight and the room its sprites take
  int ringCapacity = 0;
  bool trailRemoved = false;
  uint64_t removedAtTicks = 0;
  std::string console;  // what the module printed during the run
  std::vector<ParamWarning> warnings;  // each beside the value it is about
};

struct FileStamp {
  bool exists = false;
  int64_t mtimeNs = 0;
  int64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

struct SaveResult {
  std::string backupName;  // empty when no backup was asked for or made
  FileStamp stamp;
};

// A request's failure: bad input from the page (400), a failure on this side (500), or
// a file that is no longer the one the studio opened (409).
struct Failure {
  Failure() = default;
  Failure(bool bad, std::string why, std::string about = "")
      : badInput(bad), message(std::move(why)), parameter(std::move(about)) {}

  bool badInput = true;
  std::string message;
  std::string parameter;  // the value it is about ("size", "flight.duration"); empty when none
  bool conflict = false;
};

// Which file a path leads to (through a link): the device and inode, which a rename, a
// move or a new link at the path changes, where the name stays.
using FileIdentity = FileId;  // io/file_out.h

struct OpenedFile {
  std::string path;    // empty when the studio was started without a file
  std::string module;  // the module text
  ParamValues values;  // every parameter, as the file (over the defaults) gave them
  FileStamp stamp;
};

// What the studio opens: the parameter file (empty: none, Save is off), the plug-in
// (empty: the one beside the executable) and the shader folder (empty: none).
struct SessionFiles {
  std::string paramFile;
  std::string plugin;
  std::string shaderDir;
  std::string presetsDir;  // the artist's own presets (user_presets.h); empty: none
};

// Frames rendered so far and in all; false stops the export.
using ExportProgress = std::function<bool(uint32_t done, uint32_t total)>;

class Session {
 public:
  // Loads the plug-in and the file (which may not exist yet: it is written on Save).
  bool Open(const SessionFiles& files, std::string& why);
  ~Session();

  OpenedFile Opened();
  // Every parameter's name and type code, in the class's order.
  std::vector<std::pair<std::string, int32_t>> ParamTypes();
  // Reads the file again: the values it holds now. Bad input when it no longer parses.
  bool Reload(OpenedFile& out, Failure& failure);
  // Sets the values (whatever is left out keeps the opened file's value) and flies the flight.
  bool Run(const ParamValues& values, const Flight& flight, int width, int height, RunFrames& out, Failure& failure);
  // The same without taking the lock: only inside Apart, whose child is the lock's one user.
  bool RunHeld(const ParamValues& values, const Flight& flight, int width, int height, RunFrames& out,
               Failure& failure);
  // work in a child process (isolate.h), forked with the lock held and waited for without
  // it: the class and the world change in the child only, a fault there leaves this
  // session as it was, and other requests are answered meanwhile. Cancelled (the child
  // killed) when *cancel turns true.
  ChildAnswer Apart(const std::function<std::string()>& work, int timeoutMs, const std::atomic<bool>* cancel = nullptr);
  // The flight rendered frame by frame by trailview's own renderer, as an animated WebP
  // that plays in real time. Only inside Apart, like RunHeld. progress hears of every
  // frame and stops the export by answering false.
  bool AnimationHeld(const ParamValues& values, const Flight& flight, int width, int height, const ExportLook& look,
                     std::vector<uint8_t>& out, Failure& failure, const ExportProgress& progress = {});
  ParamValues Defaults();
  // The shader names worth offering: the built-in textures, the example flipbooks and the folder's files.
  std::vector<std::string> ShaderSuggestions();
  // The same, each with the textures it draws with, for the shader picker's thumbnails.
  std::vector<ShaderChoice> ShaderChoices();
  bool Save(const ParamValues& values, bool backup, SaveResult& out, Failure& failure);
  // The values written to a new file at path through the class's Save, as Save writes,
  // landing only while nothing stands at the path (anything there is a conflict and is
  // left as it is). With adopt (Save as) the new file keeps the opened file's notes and
  // becomes the one the studio edits and Save writes; without it (a preset) it is the
  // module's text and the studio goes on with its own file.
  bool SaveNew(const ParamValues& values, const std::string& path, bool adopt, SaveResult& out, Failure& failure);
  const std::string& PresetsFolder() const { return presetsDir_; }
  FileStamp Stamp();
  // The texture a shader name is drawn with, as an 8-bit RGBA picture (the checker for an unknown name).
  // A picture's decode ends early once stop turns true (the studio stopping); what is
  // answered then is not to be sent.
  Rgba8Image TextureImage(const std::string& name, bool& additive, StopFlag stop = nullptr);

 private:
  bool ReadFile(OpenedFile& out, std::string& why);
  bool Apply(const ParamValues& values, Failure& failure);
  ParamValues ReadBack();
  bool Merged(const ParamValues& values, ParamValues& full, Failure& failure) const;
  bool StillTheOpenedFile(std::string& why) const;
  void TakeTheFileAtThePath();
  void HoldTheTarget();

  std::mutex lock_;      // the class, the world and the textures
  std::mutex fileLock_;  // opened_, which Save and Reload change holding both locks
  Plugin plugin_;
  ShaderBank shaders_;
  OpenedFile opened_;
  ParamValues defaults_;  // the class's values before the file was applied
  std::vector<std::pair<std::string, int32_t>> types_;
  std::vector<std::string> suggestions_;  // the texts of choices_
  std::vector<ShaderChoice> choices_;
  // The only file Save writes: where the path led at the start (or at a reload that took
  // the file now there), and which file it was.
  std::string target_;
  FileIdentity identity_;
  HeldFile held_;  // that file, held open
  std::string presetsDir_;
};

FileStamp StampOf(const std::string& path);
FileIdentity IdentityOf(const std::string& path);

}  // namespace trailview::studio
