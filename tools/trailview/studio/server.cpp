// server.cpp - routes, guards and the studio's life from start to Ctrl-C.
#include "server.h"

#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdio>
#include <thread>

#include "api.h"
#include "assets.h"
#include "core/paramfile.h"
#include "kelHost.h"
#include "render/png_io.h"

namespace trailview::studio {

namespace {

// With a charset the library leaves JSON uncompressed: on the loopback compression only
// costs time (brotli took half a second over a run's answer).
constexpr const char* kJsonType = "application/json; charset=utf-8";

void SendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), kJsonType);
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, ErrorJson(message));
}

void SendFailure(httplib::Response& res, const Failure& failure) {
  SendJson(res, failure.conflict ? 409 : failure.badInput ? 400 : 500, ErrorJson(failure.message, failure.parameter));
}

const char* ContentType(const std::string& path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  return "application/octet-stream";
}

// Only the one address the server binds: the default would also let a second
// server share the port (SO_REUSEPORT), and a busy port must be reported.
void SocketOptions(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool LocalName(const std::string& name) { return name == "127.0.0.1" || name == "localhost"; }

// Whether a Content-Type names JSON, whatever parameters (a charset) follow it. A page
// of another site can POST text/plain without asking (and an old browser sends no
// Origin with it), but not JSON: so every request that changes something must be JSON.
bool IsJsonType(const std::string& type) {
  std::string media = type.substr(0, type.find(';'));
  while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.pop_back();
  std::size_t start = media.find_first_not_of(" \t");
  media = start == std::string::npos ? "" : media.substr(start);
  return strcasecmp(media.c_str(), "application/json") == 0;
}

// A run in a child answers 'o' and the body, or 'b' (bad input) or 'e' (a failure here) and a message.
std::string AnsweredWith(const std::string& body) { return "o" + body; }
std::string FailedWith(const Failure& failure) {
  // Appended rather than built with operator+, which GCC 12 at -O3 flags with a false -Wrestrict.
  std::string answer = failure.badInput ? "b" : "e";
  answer += ErrorJson(failure.message, failure.parameter).dump();
  return answer;
}

// An HTTP answer kept for later (a finished export's).
struct Answer {
  int status = 200;
  std::string body;
  const char* type = kJsonType;
};

// The child's answer as the page gets it: the body, a 400 for bad input, a 500 for the rest.
Answer AnswerOf(const ChildAnswer& answer, const char* what, const char* contentType) {
  if (answer.kind == ChildAnswer::Kind::Cancelled) return {409, ErrorJson(std::string("the ") + what + " was cancelled").dump()};
  if (answer.kind != ChildAnswer::Kind::Done) return {500, ErrorJson(answer.why + "; the studio is still running").dump()};
  if (answer.output.empty()) return {500, ErrorJson(std::string("the ") + what + " answered nothing").dump()};
  const std::string rest = answer.output.substr(1);
  if (answer.output[0] == 'o') return {200, rest, contentType};
  return {answer.output[0] == 'b' ? 400 : 500, rest};  // the error's JSON, as FailedWith wrote it
}

void Send(httplib::Response& res, const Answer& answer) {
  res.status = answer.status;
  res.set_content(answer.body, answer.type);
}

void SendChildAnswer(httplib::Response& res, const ChildAnswer& answer, const char* what, const char* contentType) {
  Send(res, AnswerOf(answer, what, contentType));
}

// The shipped examples built into the binary, each {name, about, values}: its file's
// name without .trail, its first comment line, and its values as the file writes them.
json PresetsJson() {
  json presets = json::array();
  for (int i = 0; i < kAssetCount; ++i) {
    const std::string path = kAssets[i].path;
    if (!path.ends_with(".trail")) continue;
    const std::string_view text(reinterpret_cast<const char*>(kAssets[i].data), kAssets[i].size);
    ParamText params;
    ParseError error;
    if (!ParseParamText(text, params, error)) continue;  // the build's own examples; the tests read them all
    json values = json::object();
    for (const ParamAssignment& a : params.params) values[a.name] = a.value;
    // The first comment line after the header says what the example is.
    std::string about;
    for (std::size_t at = 0; at < text.size() && about.empty();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(at, end - at);
      if (line.starts_with("// ") && line.find("***") == std::string_view::npos) about = line.substr(3);
      at = end + 1;
    }
    presets.push_back({{"name", path.substr(1, path.size() - 7)}, {"about", about}, {"values", values}});
  }
  return presets;
}

}  // namespace

// One export, rendered on a thread of its own (the work in a child process) while the
// server answers everything else: how far it has come, its cancellation, its answer.
struct StudioServer::ExportJob {
  int id = 0;
  std::atomic<bool> cancel{false};
  SharedProgress progress;
  std::mutex lock;  // state and answer
  enum class State { Running, Done, Failed, Cancelled } state = State::Running;
  Answer answer;
  std::thread worker;
};

StudioServer::StudioServer(Session& session, const Flight& flight, const ViewStart& view)
    : session_(session), flight_(flight), view_(view) {
  http_.set_socket_options(SocketOptions);
  // Enough workers that a few slow or idle connections leave the rest answered, and
  // timeouts so short that none holds one long, nor keeps Ctrl-C waiting.
  http_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  http_.set_read_timeout(kReadTimeoutSeconds, 0);
  http_.set_write_timeout(kWriteTimeoutSeconds, 0);
  http_.set_keep_alive_timeout(kKeepAliveSeconds);
  http_.set_payload_max_length(kMaxBodyBytes);
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!AllowedHost(req.get_header_value("Host"))) {
      SendError(res, 403, "refused: the Host header must be 127.0.0.1:" + std::to_string(port_));
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && !AllowedOrigin(req.get_header_value("Origin"))) {
      SendError(res, 403, "refused: requests from other pages (Origin " + req.get_header_value("Origin") +
                              ") may not drive the studio");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method != "GET" && req.method != "HEAD" && !IsJsonType(req.get_header_value("Content-Type"))) {
      SendError(res, 415, "refused: a request that changes something must send JSON (Content-Type: application/json)");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    SendError(res, 500, "the request failed: " + what);
  });
  http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      SendError(res, 413, "the request body is larger than 1 MiB");
    else if (res.status == 404)
      SendError(res, 404, "no such page or endpoint");
    else
      SendError(res, res.status, "the request could not be answered");
  });
  Routes();
}

bool StudioServer::AllowedHost(const std::string& host) const {
  // Appended rather than built with operator+, which GCC 12 at -O3 flags with a false -Wrestrict.
  std::string port = ":";
  port += std::to_string(port_);
  if (host.ends_with(port)) return LocalName(host.substr(0, host.size() - port.size()));
  return false;
}

bool StudioServer::AllowedOrigin(const std::string& origin) const {
  const std::string scheme = "http://";
  return origin.starts_with(scheme) && AllowedHost(origin.substr(scheme.size()));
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

void StudioServer::ExportAnimation(const httplib::Request& req, httplib::Response& res) {
  RunRequest request;
  ExportLook look;
  Failure bad;
  if (!ParseRunRequest(req.body, flight_, request, bad) || !ParseExportLook(req.body, look, bad) ||
      !CheckExport(request.flight, request.width, request.height, bad)) {
    SendFailure(res, bad);
    return;
  }
  std::lock_guard<std::mutex> hold(jobsLock_);
  if (stopping_.load()) {
    SendError(res, 503, "the studio is stopping");
    return;
  }
  for (auto& [id, job] : jobs_) {
    std::lock_guard<std::mutex> state(job->lock);
    if (job->state == ExportJob::State::Running) {
      SendJson(res, 429, {{"error", "export " + std::to_string(id) + " is still rendering: cancel it or wait for it"},
                          {"job", id}});
      return;
    }
  }
  // Finished exports are kept for their answer until newer ones push them out.
  while (jobs_.size() >= kKeptExports) {
    auto oldest = jobs_.begin();
    if (oldest->second->worker.joinable()) oldest->second->worker.join();
    jobs_.erase(oldest);
  }
  auto job = std::make_unique<ExportJob>();
  ExportJob* j = job.get();
  j->id = nextJob_++;
  j->progress.Set(0, static_cast<uint32_t>(FrameCount(request.flight)));
  j->worker = std::thread([this, j, request, look] { RenderExport(*j, request, look); });
  jobs_[j->id] = std::move(job);
  const std::string at = "/api/export/" + std::to_string(j->id);
  SendJson(res, 202, {{"job", j->id}, {"frames", FrameCount(request.flight)}, {"status", at}, {"result", at + "/result"},
                      {"cancel", at + "/cancel"}});
}

void StudioServer::RenderExport(ExportJob& job, const RunRequest& request, const ExportLook& look) {
  ChildAnswer answer = session_.Apart(
      [&] {
        std::vector<uint8_t> webp;
        Failure failure;
        // In a child the progress lands in the shared page; in this process (sanitizer
        // builds) the cancel flag is seen here too, and the work stops itself.
        const ExportProgress progress = [&](uint32_t done, uint32_t total) {
          job.progress.Set(done, total);
          return !job.cancel.load();
        };
        if (!session_.AnimationHeld(request.values, request.flight, request.width, request.height, look, webp,
                                    failure, progress))
          return FailedWith(failure);
        return AnsweredWith(std::string(webp.begin(), webp.end()));
      },
      kExportTimeoutMs, &job.cancel);
  std::lock_guard<std::mutex> hold(job.lock);
  job.answer = AnswerOf(answer, "export", "image/webp");
  job.state = answer.kind == ChildAnswer::Kind::Cancelled || job.cancel.load() ? ExportJob::State::Cancelled
              : job.answer.status == 200                                      ? ExportJob::State::Done
                                                                              : ExportJob::State::Failed;
}

namespace {

const char* StateName(int state) {
  static const char* const kNames[] = {"running", "done", "failed", "cancelled"};
  return kNames[state];
}

}  // namespace

// The export a request's path names, or null with its 404 sent; jobsLock_ is held.
StudioServer::ExportJob* StudioServer::FindJob(const httplib::Request& req, httplib::Response& res) {
  auto found = jobs_.find(std::stoi(req.matches[1].str()));
  if (found != jobs_.end()) return found->second.get();
  SendError(res, 404, "no export " + req.matches[1].str() + " (finished exports are kept only for a while)");
  return nullptr;
}

void StudioServer::ExportStatus(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> keep(jobsLock_);  // the job stays while it is read
  ExportJob* job = FindJob(req, res);
  if (job == nullptr) return;
  std::lock_guard<std::mutex> hold(job->lock);
  json status = {{"job", job->id},
                 {"state", StateName(static_cast<int>(job->state))},
                 {"done", job->progress.Done()},
                 {"total", job->progress.Total()}};
  if (job->state == ExportJob::State::Failed) {
    status["status"] = job->answer.status;
    status["error"] = json::parse(job->answer.body, nullptr, false).value("error", "the export failed");
  }
  SendJson(res, 200, status);
}

void StudioServer::ExportResult(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> keep(jobsLock_);
  ExportJob* found = FindJob(req, res);
  if (found == nullptr) return;
  ExportJob& job = *found;
  std::lock_guard<std::mutex> hold(job.lock);
  if (job.state == ExportJob::State::Running) {
    SendError(res, 409, "export " + std::to_string(job.id) + " is still rendering");
    return;
  }
  Send(res, job.answer);
}

void StudioServer::ExportCancel(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> keep(jobsLock_);
  ExportJob* found = FindJob(req, res);
  if (found == nullptr) return;
  ExportJob& job = *found;
  job.cancel.store(true);
  std::lock_guard<std::mutex> hold(job.lock);
  // A finished export keeps its answer; a running one ends within a moment (its state says when).
  SendJson(res, 200, {{"job", job.id}, {"state", StateName(static_cast<int>(job.state))}});
}

// ---- The studio's life ----

namespace {

// Ctrl-C (and a plain kill) end the server from a thread of their own, never inside a
// signal handler: every other thread has the signals blocked.
class StopOnSignal {
 public:
  explicit StopOnSignal(StudioServer& server) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    waiter_ = std::thread([this, &server] {
      int sig = 0;
      sigwait(&set_, &sig);
      if (sig == SIGINT || sig == SIGTERM) server.Stop();
    });
  }
  ~StopOnSignal() {
    // The server may have stopped on its own: wake the waiter so it can be joined.
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
  }

 private:
  sigset_t set_;
  std::thread waiter_;
};

}  // namespace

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
