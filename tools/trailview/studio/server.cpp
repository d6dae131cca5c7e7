// server.cpp - the studio's route table, its life from start to Ctrl-C, and the
// endpoints that answer from the session alone. The rest lives by job beside it:
// guards.cpp (what a request must be), export_jobs.cpp (exports on threads of their
// own), presets.cpp (the shipped examples), signals.cpp (Ctrl-C), responses.h (how
// every handler answers).
#include "server.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "api.h"
#include "assets.h"
#include "core/console.h"
#include "core/view_file.h"
#include "io/file_out.h"
#include "export_jobs.h"
#include "kelHost.h"
#include "render/png_io.h"
#include "responses.h"
#include "signals.h"

namespace trailview::studio {

namespace {

const char* ContentType(const std::string& path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

StudioServer::StudioServer(Session& session, const Flight& flight, const ViewStart& view)
    : session_(session), presets_(session.PresetsFolder()), flight_(flight), view_(view) {
  Guards();
  Routes();
}

bool StudioServer::Bind(int port, std::string& why) {
  if (port == 0) {
    port_ = http_.bind_to_any_port("127.0.0.1");
    watch_.SetPort(port_);
    if (port_ > 0) return true;
  } else if (http_.bind_to_port("127.0.0.1", port)) {
    port_ = port;
    watch_.SetPort(port_);
    return true;
  }
  why = port == 0 ? "no free port on 127.0.0.1"
                  : "port " + std::to_string(port) + " on 127.0.0.1 is busy (another studio?); choose another with --port N";
  return false;
}

StudioServer::~StudioServer() {
  Stop();
  std::lock_guard<std::mutex> hold(jobsLock_);
  for (auto& [id, job] : jobs_)
    if (job->worker.joinable()) job->worker.join();
}

// A Stop that comes before Serve (Ctrl-C at the start) is kept: Serve then returns at once.
void StudioServer::Serve() {
  serving_.store(true);
  if (!stopping_.load()) http_.listen_after_bind();
  served_.store(true);
}

void StudioServer::Stop() {
  stopping_.store(true);
  {
    std::lock_guard<std::mutex> hold(jobsLock_);
    for (auto& [id, job] : jobs_) job->cancel.store(true);
  }
  // Serve may be between its look at stopping_ and listening: wait until it listens (or ended).
  if (serving_.load())
    while (!http_.is_running() && !served_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  http_.stop();
  // No connection keeps the stop waiting: a client halfway through a request is cut off.
  watch_.EndAll();
}

// A body is read piece by piece and counted as it arrives, so a body without a length
// (chunked) is held to the limit too: the first piece past it ends the request with
// 413, and no more of it is read. The handler then sees the whole body as usual.
void StudioServer::PostWhole(const std::string& pattern,
                             std::function<void(const httplib::Request&, httplib::Response&)> handler) {
  http_.Post(pattern, [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res,
                                                             const httplib::ContentReader& reader) {
    std::string body;
    bool tooLarge = false, late = false;
    const auto start = ConnectionWatch::Clock::now();
    const bool read = reader([&](const char* data, std::size_t length) {
      // A body trickling in is held to the same deadline as the request's head.
      if (!watch_.InTime(start)) {
        late = true;
        return false;
      }
      if (length > kMaxBodyBytes - body.size()) {
        tooLarge = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    // A stated length past the limit is refused by the reader before any of it is read.
    const std::string stated = req.get_header_value("Content-Length");
    if (!read && !stated.empty() && std::strtoull(stated.c_str(), nullptr, 10) > kMaxBodyBytes) tooLarge = true;
    if (late) {
      res.set_header("Connection", "close");
      SendError(res, 408, "the request body did not arrive within " + std::to_string(kRequestDeadlineSeconds) + " s");
      return;
    }
    if (tooLarge || !read) {
      res.set_header("Connection", "close");
      SendError(res, tooLarge ? 413 : 400,
                tooLarge ? "the request body is larger than 1 MiB" : "the request body could not be read whole");
      return;
    }
    httplib::Request whole = req;
    whole.body = std::move(body);
    handler(whole, res);
  });
}

void StudioServer::Routes() {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  http_.Get("/api/state", [this](Req, Res res) { State(res); });
  PostWhole("/api/run", [this](Req req, Res res) { Run(req, res); });
  PostWhole("/api/save", [this](Req req, Res res) { Save(req, res); });
  http_.Get("/api/stamp", [this](Req, Res res) { Stamp(res); });
  PostWhole("/api/save-as", [this](Req req, Res res) { SaveAs(req, res); });
  http_.Get("/api/presets", [this](Req, Res res) { Presets(res); });
  PostWhole("/api/presets/save", [this](Req req, Res res) { SavePreset(req, res); });
  PostWhole("/api/presets/rename", [this](Req req, Res res) { RenamePreset(req, res); });
  PostWhole("/api/presets/delete", [this](Req req, Res res) { DeletePreset(req, res); });
  PostWhole("/api/reload", [this](Req, Res res) { Reload(res); });
  http_.Get("/api/texture", [this](Req req, Res res) { TextureImage(req, res); });
  PostWhole("/api/export/animation", [this](Req req, Res res) { ExportAnimation(req, res); });
  http_.Get(R"(/api/export/(\d{1,9}))", [this](Req req, Res res) { ExportStatus(req, res); });
  http_.Get(R"(/api/export/(\d{1,9})/result)", [this](Req req, Res res) { ExportResult(req, res); });
  PostWhole(R"(/api/export/(\d{1,9})/cancel)", [this](Req req, Res res) { ExportCancel(req, res); });
  // Browsers ask for an icon the page does not have: an empty answer keeps their console quiet.
  http_.Get("/favicon.ico", [](Req, Res res) { res.status = 204; });
  http_.Get(R"(/[A-Za-z0-9_.-]*)", [this](Req req, Res res) { ServeAsset(req, res); });
}

void StudioServer::ServeAsset(const httplib::Request& req, httplib::Response& res) {
  const Asset* asset = FindAsset(req.path);
  if (asset == nullptr) {
    SendError(res, 404, "no such page: " + req.path);
    return;
  }
  res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, ContentType(asset->path));
  res.set_header("Cache-Control", "no-store");
}

void StudioServer::State(httplib::Response& res) {
  std::pair<Flight, ViewStart> start{flight_, view_};
  {
    std::lock_guard<std::mutex> hold(savedViewLock_);
    if (savedView_) start = *savedView_;
  }
  json state = StateJson(session_.Opened(), session_.ParamTypes(), session_.Defaults(), start.first,
                         session_.ShaderSuggestions(), start.second);
  state["shaders"] = ShaderChoicesJson(session_.ShaderChoices());
  SendJson(res, 200, state);
}

void StudioServer::Run(const httplib::Request& req, httplib::Response& res) {
  RunRequest request;
  Failure bad;
  if (!ParseRunRequest(req.body, flight_, request, bad)) {
    SendFailure(res, bad);
    return;
  }
  ChildAnswer answer = session_.Apart(
      [&] {
        RunFrames run;
        Failure failure;
        if (!session_.RunHeld(request.values, request.flight, request.width, request.height, run, failure))
          return FailedWith(failure);
        return AnsweredWith(RunBody(run));
      },
      kRunTimeoutMs, &stopping_);
  SendChildAnswer(res, answer, "run", kRunType);
}

void StudioServer::Save(const httplib::Request& req, httplib::Response& res) {
  SaveRequest request;
  Failure bad;
  if (!ParseSaveRequest(req.body, request, bad)) {
    SendFailure(res, bad);
    return;
  }
  SaveResult saved;
  Failure failure;
  if (!session_.Save(request.values, request.backup, saved, failure)) {
    SendFailure(res, failure);
    return;
  }
  OpenedFile file = session_.Opened();
  json answer = {{"saved", file.path}, {"backup", saved.backupName}, {"stamp", StampJson(saved.stamp)}};
  if (request.hasView) SaveView(file.path, request, answer);
  SendJson(res, 200, answer);
}

// The flight and the view beside the file (core/view_file.h). The effect is saved
// whatever becomes of them: a view that cannot be written is said in the answer.
void StudioServer::SaveView(const std::string& file, const SaveRequest& request, json& answer, bool fresh) {
  const Flight flight = WithinLimits(request.flight);
  const std::string path = ViewFileFor(file);
  const std::string text = ViewFileText(flight, request.view.view, request.view.zoom, request.view.follow,
                                        request.view.background, request.view.page);
  const std::span<const uint8_t> bytes{reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  std::string why;
  // Beside a new file the view lands only where nothing stands: a view file left there
  // before is not the studio's to replace.
  OutputFile out;
  bool conflict = false;
  const bool written = fresh ? out.Open(path, "save as", why) && !out.Found().exists && out.Write(bytes, why) &&
                                   out.Replace(FileId{}, why, conflict)
                             : WriteBytesAtomic(path, "save", bytes, why);
  if (!written && fresh && (out.Found().exists || conflict))
    why = "'" + path + "' already stands there and was left as it is";
  if (!written) {
    answer["viewError"] = why;
    return;
  }
  answer["view"] = path;
  std::lock_guard<std::mutex> hold(savedViewLock_);
  savedView_ = std::make_pair(flight, request.view);
}

void StudioServer::Stamp(httplib::Response& res) {
  const FileStamp now = session_.Stamp();
  const OpenedFile file = session_.Opened();
  SendJson(res, 200, {{"stamp", StampJson(now)}, {"changed", !file.path.empty() && !(now == file.stamp)}});
}

void StudioServer::Reload(httplib::Response& res) {
  OpenedFile file;
  Failure failure;
  if (!session_.Reload(file, failure)) {
    SendFailure(res, failure);
    return;
  }
  json values = json::object();
  for (const auto& [name, value] : file.values) values[name] = value;
  SendJson(res, 200, {{"values", values}, {"module", file.module}, {"stamp", StampJson(file.stamp)}});
}

void StudioServer::TextureImage(const httplib::Request& req, httplib::Response& res) {
  const std::string name = req.get_param_value("name");
  if (name.empty() || name.size() > 63) {
    SendError(res, 400, "texture: name must be 1 to 63 characters");
    return;
  }
  // A large picture takes a while to decode and to encode again: both end at once when
  // the studio stops, and the answer is then a 503, never the half-made picture.
  bool additive = false;
  std::string png, why;
  const Rgba8Image image = session_.TextureImage(name, additive, &stopping_);
  if (stopping_.load() || !EncodePng(image, png, why, &stopping_)) {
    if (stopping_.load())
      SendError(res, 503, "the studio is stopping");
    else
      SendError(res, 500, "texture: the picture could not be encoded: " + why);
    return;
  }
  res.set_header("X-Additive", additive ? "1" : "0");
  res.set_content(png, "image/png");
}

// ---- The studio's life ----

bool RunStudio(const StudioStart& start) {
  std::string why;
  bool served = true;
  {
    Session session;
    if (!session.Open(start.files, why)) {
      PrintError("trailview: " + why);
      return false;
    }
    StudioServer server(session, start.flight, start.view);
    // Signals are blocked before the server starts its threads, so they all inherit the mask.
    StopOnSignal stopper(server);
    if (!server.Bind(start.port, why)) {
      PrintError("trailview: --studio: " + why);
      served = false;
    } else {
      std::printf("trailview: studio at http://127.0.0.1:%d/ editing %s (Ctrl-C stops it)\n", server.Port(),
                  start.files.paramFile.empty() ? "no file (Save is off)" : Printable(start.files.paramFile).c_str());
      std::fflush(stdout);
      server.Serve();
      std::printf("trailview: studio stopped\n");
    }
  }
  const int liveBlocks = kelHost_LiveBlocks();
  if (liveBlocks > 0) {
    std::fprintf(stderr, "trailview: %d live tracked blocks after the studio stopped\n", liveBlocks);
    kelHost_LeakReport(stderr);
  }
  return served;
}

}  // namespace trailview::studio
