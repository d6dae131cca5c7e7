// session.cpp - the studio's class and world: open, run, save, reload.
#include "session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "api.h"
#include "core/apply.h"
#include "core/param_info.h"
#include "core/param_save.h"
#include "core/paramfile.h"
#include "core/simulation.h"
#include "io/file_out.h"
#include "kelHost.h"
#include "kelTrailRing.h"
#include "param_notes.h"
#include "render/picture.h"
#include "render/preview.h"
#include "render/webp_io.h"

namespace trailview::studio {

namespace {

constexpr std::size_t kMaxConsoleBytes = 64 * 1024;
constexpr float kPathSampleSeconds = 0.02f;

std::string Errno(const std::string& what, const std::string& path) {
  return "cannot " + what + " '" + path + "': " + std::strerror(errno);
}

// The file's whole text; a missing file reads as absent, not as an error. A link to a
// regular file is read through, as Save writes through it.
bool ReadText(const std::string& path, bool& exists, std::string& text, std::string& why) {
  exists = false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    why = Errno("read", path);
    return false;
  }
  if (!ReadParamFile(path, text, why)) return false;
  exists = true;
  return true;
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return stat(FolderOf(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CheckEventTime(const char* name, float t, Failure& bad) {
  if (!std::isfinite(t) || t > 3600) {
    bad = {true, std::string("flight: ") + name + " must be a time in seconds up to 3600, or negative for never",
           std::string("flight.") + name};
    return false;
  }
  return true;
}

bool CheckFlight(const Flight& f, Failure& bad) {
  if (!std::isfinite(f.duration) || f.duration < 0.001f || f.duration > Limits::kMaxDuration) {
    bad = {true, "flight: duration must be from 0.001 to 60 seconds", "flight.duration"};
    return false;
  }
  if (f.step < 1 || f.step > Limits::kMaxStep) {
    bad = {true, "flight: step must be from 1 to 1000 ticks", "flight.step"};
    return false;
  }
  if (!std::isfinite(f.speed) || std::fabs(f.speed) > Limits::kMaxSpeed) {
    bad = {true, "flight: speed must be from -100000 to 100000 units per second", "flight.speed"};
    return false;
  }
  if (f.trails < 1 || f.trails > Limits::kMaxTrails) {
    bad = {true, "flight: trails must be from 1 to 16", "flight.trails"};
    return false;
  }
  return CheckEventTime("stopAt", f.stopAt, bad) && CheckEventTime("teleportAt", f.teleportAt, bad) &&
         CheckEventTime("removeAt", f.removeAt, bad);
}

ViewProjection ProjectionOf(View view, const Bounds& bounds, int width, int height) {
  const Camera camera = Camera::Frame(view, bounds, width, height);
  ViewProjection p;
  p.view = view;
  p.pixelsPerUnit = camera.PixelsPerUnit();
  // The camera is orthographic, so the picture is an affine map of the world; its
  // columns are measured at the centre, where the floats are exact enough.
  const D3DXVECTOR3 c = camera.Centre();
  p.centre = c;
  const Point2 at = camera.Project(c);
  auto column = [&](D3DXVECTOR3 d) {
    Point2 q = camera.Project(c + d);
    return Point2{q.x - at.x, q.y - at.y};
  };
  p.ax = column({1, 0, 0});
  p.ay = column({0, 1, 0});
  p.az = column({0, 0, 1});
  p.origin = {at.x - (c.x * p.ax.x + c.y * p.ay.x + c.z * p.az.x), at.y - (c.x * p.ax.y + c.y * p.ay.y + c.z * p.az.y)};
  return p;
}

struct TooManyDraws {};

void CollectConsole(const char* text, void* user) {
  std::string& out = *static_cast<std::string*>(user);
  if (out.size() < kMaxConsoleBytes) out.append(text, strnlen(text, kMaxConsoleBytes - out.size()));
}

std::string g_console;  // the module's messages since the last run began

}  // namespace

FileStamp StampOf(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return s;  // through a link: the file it leads to
  s.exists = true;
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.size = st.st_size;
  return s;
}

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return id;
  return {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// ---- Life cycle ----

bool Session::Open(const SessionFiles& files, std::string& why) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!files.shaderDir.empty() && !shaders_.SetDirectory(files.shaderDir, why)) {
    why = "--shader-dir: " + why;
    return false;
  }
  shaders_.RegisterWithService();
  kelHost_ConsoleSetSink(CollectConsole, &g_console);
  if (!plugin_.Load(files.plugin.empty() ? DefaultPluginPath() : files.plugin, why)) return false;
  if (files.paramFile.size() > 255 - 21) {
    why = "'" + files.paramFile + "': the path is too long for the class to keep with a backup suffix";
    return false;
  }
  opened_.path = files.paramFile;
  presetsDir_ = files.presetsDir;
  OpenedFile file;
  file.path = opened_.path;
  std::string text;
  bool exists = false;
  ParamText params;
  if (!file.path.empty()) {
    if (!ReadText(file.path, exists, text, why)) return false;
    if (!exists && !FolderExists(file.path)) {
      why = "cannot open '" + file.path + "': its folder does not exist, so Save could never write it";
      return false;
    }
    ParseError error;
    if (exists && !ParseParamText(text, params, error)) {
      why = file.path + ":" + std::to_string(error.line) + ": " + error.message;
      return false;
    }
  }
  kelObjClass* cls = plugin_.Class();
  SetUpClass(cls, file.path, file.path, params.module);
  defaults_ = ReadBack();
  if (!ApplyParamLines(cls, file.path, params, why)) return false;
  opened_.module = cls->GetModule();
  opened_.values = ReadBack();
  opened_.stamp = StampOf(opened_.path);
  if (!opened_.path.empty()) TakeTheFileAtThePath();
  for (int i = 0; kelParam* p = cls->GetParam(i); ++i) types_.emplace_back(p->name, p->type);
  choices_ = ShaderChoicesFor(shaders_.FileNames());
  for (const ShaderChoice& choice : choices_) suggestions_.push_back(choice.text);
  return true;
}

// Where the path leads now becomes the file Save writes (nothing there: a file Save makes).
void Session::TakeTheFileAtThePath() {
  std::string why;
  if (!ResolveOutputPath(opened_.path, "save", target_, why)) target_ = opened_.path;
  HoldTheTarget();
}

// The file is held open while it is the studio's, so its inode number, by which the
// studio knows it, cannot pass to a file made later.
void Session::HoldTheTarget() {
  held_ = HeldFile::At(target_);
  identity_ = held_.Id();
  if (!identity_.exists) identity_ = IdentityOf(target_);
}

// Whether the path still leads to the file the studio opened: a move, a rename over it
// (an editor's save), or a link to another file in its place changes that.
bool Session::StillTheOpenedFile(std::string& why) const {
  std::string real, ignored;
  const bool resolved = ResolveOutputPath(opened_.path, "save", real, ignored);
  const FileIdentity now = IdentityOf(resolved ? real : opened_.path);
  if (resolved && real == target_ && now == identity_) return true;
  const std::string what = !identity_.exists ? "something now stands where the studio found nothing"
                           : !now.exists     ? "the file the studio opened was moved or removed"
                           : real != target_ ? "the path now leads to another file"
                                             : "the file was replaced by another one";
  why = "save: '" + opened_.path + "' is no longer the file the studio opened (" + what +
        "); nothing was written. Reload to take the file now at the path, or restart the studio on it";
  return false;
}

Session::~Session() {
  std::lock_guard<std::mutex> hold(lock_);
  // As the engine shuts down: the world first, then the class.
  kelHost_WorldReset();
  plugin_.DeleteClass();
  kelHost_ConsoleSetSink(nullptr, nullptr);
}

// What never changes after Open is read without the class's lock, so the page's state
// is answered while a run or an export has the class.
std::vector<std::string> Session::ShaderSuggestions() { return suggestions_; }

std::vector<ShaderChoice> Session::ShaderChoices() { return choices_; }

ParamValues Session::Defaults() { return defaults_; }

OpenedFile Session::Opened() {
  std::lock_guard<std::mutex> hold(fileLock_);
  return opened_;
}

std::vector<std::pair<std::string, int32_t>> Session::ParamTypes() { return types_; }

FileStamp Session::Stamp() {
  std::lock_guard<std::mutex> hold(fileLock_);
  return StampOf(opened_.path);
}

bool Session::Reload(OpenedFile& out, Failure& failure) {
  std::lock_guard<std::mutex> hold(lock_);
  out = opened_;
  if (opened_.path.empty()) return true;
  std::string text, why;
  bool exists = false;
  if (!ReadText(opened_.path, exists, text, why)) {
    failure = {false, why};
    return false;
  }
  ParamText params;
  ParseError error;
  if (exists && !ParseParamText(text, params, error)) {
    failure = {true, opened_.path + ":" + std::to_string(error.line) + ": " + error.message};
    return false;
  }
  // The file's values over the class's defaults, each checked by the class; a bad line
  // is named and the class goes back to the values it held.
  if (!Apply(defaults_, failure)) return false;
  kelObjClass* cls = plugin_.Class();
  if (!ApplyParamLines(cls, opened_.path, params, why)) {
    for (const auto& [n, v] : opened_.values) ApplyParam(cls, n, v, failure.message);
    failure = {true, why};
    return false;
  }
  std::lock_guard<std::mutex> file(fileLock_);
  opened_.values = ReadBack();
  if (!params.module.empty()) opened_.module = params.module;
  opened_.stamp = StampOf(opened_.path);
  // Reloading is taking the file now at the path, so Save writes it; a path that now
  // leads somewhere else (a link to another folder's file) is read but never written.
  std::string real, ignored;
  if (ResolveOutputPath(opened_.path, "save", real, ignored) && real == target_) HoldTheTarget();
  out = opened_;
  return true;
}

// ---- Values ----

// Sets every value as the engine does; on a bad one the class goes back to the opened values.
bool Session::Apply(const ParamValues& values, Failure& failure) {
  kelObjClass* cls = plugin_.Class();
  std::string why;
  for (const auto& [name, value] : values) {
    if (!ApplyParam(cls, name, value, why)) {
      const ParamInfo* info = FindParamInfo(name);  // named as the page names it, whatever the case sent
      failure = {true, why, info ? info->name : name};
      for (const auto& [n, v] : opened_.values) ApplyParam(cls, n, v, why);
      return false;
    }
  }
  return true;
}

// The opened file's values with the given ones in their place, or a refusal at the
// first name the class does not have, before anything is set.
bool Session::Merged(const ParamValues& values, ParamValues& full, Failure& failure) const {
  std::string unknown;
  if (MergeValues(opened_.values, values, full, unknown)) return true;
  std::string why = "unknown parameter '" + unknown + "'";
  const std::string suggestion = SuggestParam(unknown);
  if (!suggestion.empty()) why += " (" + suggestion + ")";
  failure = {true, why, unknown};
  return false;
}

ParamValues Session::ReadBack() {
  ParamValues out;
  kelObjClass* cls = plugin_.Class();
  for (int i = 0; kelParam* p = cls->GetParam(i); ++i) out[p->name] = ParamValueText(p);
  return out;
}

// ---- Running the flight ----

bool Session::Run(const ParamValues& values, const Flight& flight, int width, int height, RunFrames& out,
                  Failure& failure) {
  std::lock_guard<std::mutex> hold(lock_);
  return RunHeld(values, flight, width, height, out, failure);
}

#if defined(__SANITIZE_ADDRESS__)
#define STUDIO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STUDIO_SANITIZED 1
#endif
#endif

ChildAnswer Session::Apart(const std::function<std::string()>& work, int timeoutMs, const std::atomic<bool>* cancel) {
#if STUDIO_SANITIZED
  // The sanitizer's allocator is not safe to fork while another thread allocates: its
  // lock stays held in the child, which then hangs. Sanitizer builds run the work here,
  // holding the class; every run sets all the values again, so none depends on the one
  // before, and a cancelled work stops itself (ExportProgress).
  std::lock_guard<std::mutex> hold(lock_);
  (void)timeoutMs;
  if (cancel != nullptr && cancel->load()) return {ChildAnswer::Kind::Cancelled, "", "cancelled"};
  ChildAnswer answer = RunHere(work);
  if (cancel != nullptr && cancel->load()) answer = {ChildAnswer::Kind::Cancelled, "", "cancelled"};
  return answer;
#else
  // The class is held for the fork alone: the child works on its own copy while other
  // requests go on here.
  return RunInChild(work, timeoutMs, cancel, &lock_);
#endif
}

bool Session::RunHeld(const ParamValues& values, const Flight& flight, int width, int height, RunFrames& out,
                      Failure& failure) {
  if (!CheckFlight(flight, failure)) return false;
  std::string why;
  if (width < Limits::kMinViewport || width > Limits::kMaxViewport || height < Limits::kMinViewport ||
      height > Limits::kMaxViewport) {
    failure = {true, "viewport: width and height must be from 16 to 4096 pixels"};
    return false;
  }
  // Whatever the page leaves out keeps the opened file's value, so a run never depends on the one before.
  ParamValues full;
  if (!Merged(values, full, failure) || !Apply(full, failure)) return false;
  kelFlyEffectClass* cls = plugin_.Effect();
  out = RunFrames{};
  out.applied = ReadBack();
  // The class's own rule for the ring of the trails this run makes.
  out.ringCapacity = kelTrailRingCapacity(ReadIntParam(cls, "sprite_duration"), ReadIntParam(cls, "birth_delay"));

  RunSettings settings;
  settings.flight = flight;
  settings.durationTicks = static_cast<uint64_t>(std::llround(static_cast<double>(flight.duration) * 1000));
  // One snapshot per frame: the frames end at every whole step and at the end of the run.
  for (uint64_t t = flight.step; t < settings.durationTicks; t += flight.step) settings.snapshotTicks.push_back(t);
  settings.snapshotTicks.push_back(settings.durationTicks);

  out.path = SamplePath(flight, flight.duration, kPathSampleSeconds);
  const float farthest = static_cast<float>(flight.trails - 1) * settings.flyerSpacing;
  const Bounds bounds = FlightBounds(cls, out.path, {0, 0, farthest});
  out.bounds = bounds;
  for (View v : {View::Top, View::Side, View::Front, View::Iso})
    out.views.push_back(ProjectionOf(v, bounds, width, height));

  std::unordered_map<const void*, uint32_t> shaderIndex;
  auto sink = [&](const Snapshot& s) {
    FrameRecord f;
    f.ticks = s.ticks;
    f.live = s.live;
    f.updateMs = s.updateMs;
    f.renderMs = s.renderMs;
    f.flyer = s.flyer;
    f.flyerRemoved = s.flyerRemoved;
    if (!s.boxes.empty()) {
      f.hasBox = true;
      f.boxPos = s.boxes[0].pos;
      f.boxExtent = s.boxes[0].extent;
    }
    f.firstDraw = static_cast<uint32_t>(out.draws.size());
    f.drawCount = static_cast<uint32_t>(s.drawCount);
    if (out.draws.size() + static_cast<std::size_t>(s.drawCount) > Limits::kMaxDraws) throw TooManyDraws{};
    for (int i = 0; i < s.drawCount; ++i) {
      const kelHostDraw& d = s.draws[i];
      auto [it, added] = shaderIndex.try_emplace(d.shader, static_cast<uint32_t>(out.shaders.size()));
      if (added) {
        const char* name = d.shader != nullptr ? kelHost_ShaderName(d.shader) : nullptr;
        const Texture& texture = shaders_.ForHandle(d.shader);
        out.shaders.push_back({name != nullptr ? name : "", texture.additive,
                               d.shader != nullptr && kelHost_ShaderKnown(d.shader) != 0, texture.standIn});
      }
      out.draws.push_back({d.pos.x, d.pos.y, d.pos.z, d.size, d.angle, d.color, it->second});
    }
    out.frames.push_back(f);
  };
  g_console.clear();
  shaders_.ForgetHandles();
  RunResult result;
  bool ran = false;
  try {
    ran = RunFlight(cls, settings, sink, result, why);
  } catch (const TooManyDraws&) {
    kelHost_WorldReset();
    out = RunFrames{};
    failure = {true, "flight: more than 2000000 sprite draws in the whole flight; shorten it or take a longer step"};
    return false;
  }
  // The world keeps the last frame's trails until the next run; none of it is needed after this.
  kelHost_WorldReset();
  if (!ran) {
    failure = {false, why};
    return false;
  }
  out.trailRemoved = result.trailRemoved;
  out.removedAtTicks = result.removedAtTicks;
  out.console = g_console;
  RunFacts facts;
  facts.noShader = result.noShader;
  for (const ShaderRef& s : out.shaders)
    if (!s.known && std::find(facts.unknownShaders.begin(), facts.unknownShaders.end(), s.name) ==
                        facts.unknownShaders.end())
      facts.unknownShaders.push_back(s.name);
  facts.pixelsPerUnit = out.views.back().pixelsPerUnit;
  facts.width = width;
  facts.height = height;
  out.warnings = WarningsFor(ReadTrailValues(cls), flight, facts);
  return true;
}

// ---- Saving ----

bool Session::Save(const ParamValues& values, bool backup, SaveResult& out, Failure& failure) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::string& path = opened_.path;
  if (path.empty()) {
    failure = {true, "the studio was started without a file: there is nothing to save to"};
    return false;
  }
  // What stands at the path is judged before anything is copied: a link to a regular
  // file is written through and stays a link; a device, a fifo or a dangling link in
  // the opened file's place is refused as any other file in its place is.
  std::string real, why;
  if (!ResolveOutputPath(path, "save", real, why) || !StillTheOpenedFile(why)) {
    failure = {false, why};
    failure.conflict = true;
    return false;
  }
  ParamValues full;
  if (!Merged(values, full, failure) || !Apply(full, failure)) return false;
  // Only the file the studio opened is replaced: one that took its place since, even
  // in the moment of the replacement, is left as it is and the save refused.
  trailview::SaveRequest request;
  request.backup = backup;
  request.expected = &identity_;
  SaveOutcome saved;
  if (!SaveClassParams(plugin_.Class(), path, "save", why, request, &saved)) {
    // A failure because the file changed meanwhile (moved, replaced, a link put in its
    // place) is told as that, whatever step it stopped.
    const bool changed = saved.conflict || !StillTheOpenedFile(why);
    failure = {false, why};
    failure.conflict = changed;
    return false;
  }
  out.backupName = saved.backupName;
  identity_ = saved.written;
  held_ = std::move(saved.held);
  std::lock_guard<std::mutex> file(fileLock_);
  opened_.values = ReadBack();
  opened_.stamp = {true, saved.mtimeNs, saved.size};
  out.stamp = opened_.stamp;
  return true;
}

bool Session::SaveNew(const ParamValues& values, const std::string& path, bool adopt, SaveResult& out,
                      Failure& failure) {
  std::lock_guard<std::mutex> hold(lock_);
  if (path.size() > 255 - 21) {
    failure = {true, "'" + path + "': the path is too long for the class to keep with a backup suffix"};
    return false;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    failure = {false, "'" + path + "' already exists; choose another name (nothing was written)"};
    failure.conflict = true;
    return false;
  }
  if (errno != ENOENT) {
    failure = {false, Errno("write", path)};
    return false;
  }
  ParamValues full;
  if (!Merged(values, full, failure) || !Apply(full, failure)) return false;
  const FileIdentity nothing;  // the file lands only while nothing stands at its name
  trailview::SaveRequest request;
  request.expected = &nothing;
  const std::string notes = target_;
  if (adopt && !notes.empty()) request.layoutOf = &notes;
  SaveOutcome saved;
  std::string why;
  if (!SaveClassParams(plugin_.Class(), path, adopt ? "save as" : "preset", why, request, &saved)) {
    failure = {false, why};
    failure.conflict = saved.conflict;
    return false;
  }
  out.stamp = {true, saved.mtimeNs, saved.size};
  if (!adopt) return true;
  // From now on the new file is the studio's: Save, Reload, the class's Backup and the
  // check that the path still leads to it all take it.
  std::lock_guard<std::mutex> file(fileLock_);
  opened_.path = path;
  opened_.values = ReadBack();
  opened_.stamp = out.stamp;
  target_ = saved.real;
  identity_ = saved.written;
  held_ = std::move(saved.held);
  SetUpClass(plugin_.Class(), path, path, opened_.module);
  return true;
}

// ---- The flight as an animation ----

namespace {

// The camera of one exported frame: the page's, moving with the flyer when it follows it.
Camera ExportCamera(const ExportLook& look, const Bounds& bounds, int width, int height, const FrameRecord& frame) {
  const Camera fitted = Camera::Frame(look.view, bounds, width, height);
  if (!look.hasCamera) return fitted;
  const D3DXVECTOR3 centre = look.follow ? frame.flyer + look.centre : look.centre;
  return fitted.Zoomed(look.pixelsPerUnit / fitted.PixelsPerUnit()).CentredOn(centre);
}

// A recorded frame as the overlays read a snapshot: its moment, its flyer, its trail's box and its draws.
Snapshot SnapshotOf(const FrameRecord& f, const std::vector<DrawRecord>& records, std::vector<kelHostDraw>& draws) {
  Snapshot s;
  s.ticks = f.ticks;
  s.flyer = f.flyer;
  s.flyerRemoved = f.flyerRemoved;
  s.live = f.live;
  if (f.hasBox) s.boxes.push_back({f.boxPos, f.boxExtent});
  draws.clear();
  for (uint32_t i = f.firstDraw; i < f.firstDraw + f.drawCount; ++i) {
    const DrawRecord& d = records[i];
    kelHostDraw h{};
    h.pos = {d.x, d.y, d.z};
    h.size = d.size;
    h.angle = d.angle;
    h.color = d.color;
    draws.push_back(h);
  }
  s.draws = draws.data();
  s.drawCount = static_cast<int>(draws.size());
  return s;
}

}  // namespace

bool Session::AnimationHeld(const ParamValues& values, const Flight& flight, int width, int height,
                            const ExportLook& look, std::vector<uint8_t>& out, Failure& failure,
                            const ExportProgress& progress) {
  if (!CheckExport(flight, width, height, failure)) return false;
  RunFrames run;
  if (!RunHeld(values, flight, width, height, run, failure)) return false;
  if (run.frames.size() > Limits::kMaxExportFrames) {
    failure = {true, "export: the flight has " + std::to_string(run.frames.size()) +
                         " frames, more than 1000; take a longer frame step or a shorter flight"};
    return false;
  }
  // The frames the animation shows: every frame of the flight, or at fps frames a second
  // the one on screen at each of its moments.
  std::vector<std::pair<const FrameRecord*, int>> shownFrames;  // the frame and how long it stays
  if (look.fps > 0) {
    const double endMs = static_cast<double>(run.frames.back().ticks);
    std::size_t at = 0;
    for (int k = 0; k * 1000.0 / look.fps <= endMs + 1e-6; ++k) {
      while (at + 1 < run.frames.size() && static_cast<double>(run.frames[at + 1].ticks) <= k * 1000.0 / look.fps + 1e-6)
        ++at;
      shownFrames.emplace_back(&run.frames[at], FrameDurationMs(k, look.fps));
    }
  } else {
    uint64_t shown = 0;
    // Each frame stays on screen until the next frame's moment, so the animation plays in real time.
    for (const FrameRecord& f : run.frames) {
      shownFrames.emplace_back(&f, static_cast<int>(std::max<uint64_t>(1, f.ticks - shown)));
      shown = f.ticks;
    }
  }
  if (shownFrames.size() > Limits::kMaxExportFrames) {
    failure = {true, "export: " + std::to_string(shownFrames.size()) +
                         " frames at this rate, more than 1000; take fewer frames a second or a shorter flight"};
    return false;
  }
  const auto total = static_cast<uint32_t>(shownFrames.size());
  uint32_t done = 0;
  RunSettings settings;
  settings.flight = flight;
  settings.durationTicks = static_cast<uint64_t>(std::llround(static_cast<double>(flight.duration) * 1000));
  // Lossless: every frame is the picture itself, so nothing of an earlier frame lingers in
  // a later one (a lossy encoder's frame differences left ghosts of the whole arc).
  // A lossy one is the artist's choice of a smaller file, with some ghosting at the edges.
  WebpSettings encoding;
  encoding.lossless = look.quality < 0;
  encoding.quality = encoding.lossless ? 0 : static_cast<float>(look.quality);  // lossless: the least effort
  WebpAnimation animation(width, height, encoding);
  std::string why;
  std::vector<kelHostDraw> draws;
  for (const auto& [frame, durationMs] : shownFrames) {
    const FrameRecord& f = *frame;
    const Camera camera = ExportCamera(look, run.bounds, width, height, f);
    Image picture(width, height, look.overlays.background);
    DrawOverlays(picture, camera, settings, run.path, SnapshotOf(f, run.draws, draws), look.overlays);
    for (uint32_t i = f.firstDraw; i < f.firstDraw + f.drawCount; ++i) {
      const DrawRecord& d = run.draws[i];
      DrawSprite(picture, camera, {d.x, d.y, d.z}, d.size, d.angle, d.color,
                 shaders_.ForName(run.shaders[d.shader].name));
    }
    if (!animation.AddFrame(picture.ToRgba8(), durationMs, why)) {
      failure = {false, "export: " + why};
      return false;
    }
    if (progress && !progress(++done, total)) {
      failure = {false, "export: cancelled"};
      return false;
    }
  }
  if (!animation.Finish(out, why)) {
    failure = {false, "export: " + why};
    return false;
  }
  return true;
}

// ---- Textures ----

Rgba8Image Session::TextureImage(const std::string& name, bool& additive, StopFlag stop) {
  std::lock_guard<std::mutex> hold(lock_);
  const Texture& t = shaders_.ForName(name, stop);
  additive = t.additive;
  Rgba8Image image;
  image.width = t.width;
  image.height = t.height;
  if (!t.bytes.empty()) {
    image.pixels = t.bytes;  // a picture: its own bytes
    return image;
  }
  image.pixels.resize(static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    float v = std::clamp(t.rgba[i], 0.0f, 1.0f);
    image.pixels[i] = static_cast<uint8_t>(std::lround(v * 255.0f));
  }
  return image;
}

}  // namespace trailview::studio
