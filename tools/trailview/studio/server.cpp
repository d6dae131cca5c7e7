// server.cpp - the studio's route table, its life from start to Ctrl-C, and the
// endpoints that answer from the session alone. The rest lives by job beside it:
// guards.cpp (what a request must be), export_jobs.cpp (exports on threads of their
// own), presets.cpp (the shipped examples), signals.cpp (Ctrl-C), responses.h (how
// every handler answers).
#include "server.h"

#include <cstdio>
#include <thread>

#include "api.h"
#include "assets.h"
#include "export_jobs.h"
#include "kelHost.h"
#include "presets.h"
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
    : session_(session), flight_(flight), view_(view) {
  Guards();
  Routes();
}

bool StudioServer::Bind(int port, std::string& why) {
  if (port == 0) {
    port_ = http_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) return true;
  } else if (http_.bind_to_port("127.0.0.1", port)) {
    port_ = port;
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
}

void StudioServer::Routes() {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  http_.Get("/api/state", [this](Req, Res res) { State(res); });
  http_.Post("/api/run", [this](Req req, Res res) { Run(req, res); });
  http_.Post("/api/save", [this](Req req, Res res) { Save(req, res); });
  http_.Get("/api/stamp", [this](Req, Res res) { Stamp(res); });
  http_.Get("/api/presets", [](Req, Res res) { SendJson(res, 200, PresetsJson()); });
  http_.Post("/api/reload", [this](Req, Res res) { Reload(res); });
  http_.Get("/api/texture", [this](Req req, Res res) { TextureImage(req, res); });
  http_.Post("/api/export/animation", [this](Req req, Res res) { ExportAnimation(req, res); });
  http_.Get(R"(/api/export/(\d{1,9}))", [this](Req req, Res res) { ExportStatus(req, res); });
  http_.Get(R"(/api/export/(\d{1,9})/result)", [this](Req req, Res res) { ExportResult(req, res); });
  http_.Post(R"(/api/export/(\d{1,9})/cancel)", [this](Req req, Res res) { ExportCancel(req, res); });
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
  json state = StateJson(session_.Opened(), session_.ParamTypes(), session_.Defaults(), flight_,
                         session_.ShaderSuggestions(), view_);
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
  SendJson(res, 200, {{"saved", file.path}, {"backup", saved.backupName}, {"stamp", StampJson(saved.stamp)}});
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
  bool additive = false;
  std::string png, why;
  if (!EncodePng(session_.TextureImage(name, additive), png, why)) {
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
      std::fprintf(stderr, "trailview: %s\n", why.c_str());
      return false;
    }
    StudioServer server(session, start.flight, start.view);
    // Signals are blocked before the server starts its threads, so they all inherit the mask.
    StopOnSignal stopper(server);
    if (!server.Bind(start.port, why)) {
      std::fprintf(stderr, "trailview: --studio: %s\n", why.c_str());
      served = false;
    } else {
      std::printf("trailview: studio at http://127.0.0.1:%d/ editing %s (Ctrl-C stops it)\n", server.Port(),
                  start.files.paramFile.empty() ? "no file (Save is off)" : start.files.paramFile.c_str());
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
