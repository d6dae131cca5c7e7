// server.cpp - routes, guards and the studio's life from start to Ctrl-C.
#include "server.h"

#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <thread>

#include "api.h"
#include "assets.h"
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
  SendJson(res, failure.badInput ? 400 : 500, ErrorJson(failure.message, failure.parameter));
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

// A run in a child answers 'o' and the body, or 'b' (bad input) or 'e' (a failure here) and a message.
std::string AnsweredWith(const std::string& body) { return "o" + body; }
std::string FailedWith(const Failure& failure) {
  return (failure.badInput ? "b" : "e") + ErrorJson(failure.message, failure.parameter).dump();
}

// The child's answer as the page gets it: the body, a 400 for bad input, a 500 for the rest.
void SendChildAnswer(httplib::Response& res, const ChildAnswer& answer, const char* what, const char* contentType) {
  if (answer.kind != ChildAnswer::Kind::Done) {
    SendError(res, 500, answer.why + "; the studio is still running");
    return;
  }
  if (answer.output.empty()) {
    SendError(res, 500, std::string("the ") + what + " answered nothing");
    return;
  }
  const std::string rest = answer.output.substr(1);
  if (answer.output[0] == 'o') {
    res.set_content(rest, contentType);
  } else {
    res.status = answer.output[0] == 'b' ? 400 : 500;
    res.set_content(rest, kJsonType);  // the error's JSON, as FailedWith wrote it
  }
}

}  // namespace

StudioServer::StudioServer(Session& session, const Flight& flight, const ViewStart& view)
    : session_(session), flight_(flight), view_(view) {
  http_.set_socket_options(SocketOptions);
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

void StudioServer::Serve() { http_.listen_after_bind(); }

void StudioServer::Stop() { http_.stop(); }

void StudioServer::Routes() {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  http_.Get("/api/state", [this](Req, Res res) { State(res); });
  http_.Post("/api/run", [this](Req req, Res res) { Run(req, res); });
  http_.Post("/api/save", [this](Req req, Res res) { Save(req, res); });
  http_.Get("/api/stamp", [this](Req, Res res) { Stamp(res); });
  http_.Post("/api/reload", [this](Req, Res res) { Reload(res); });
  http_.Get("/api/texture", [this](Req req, Res res) { TextureImage(req, res); });
  http_.Post("/api/export/animation", [this](Req req, Res res) { ExportAnimation(req, res); });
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
  SendJson(res, 200,
           StateJson(session_.Opened(), session_.ParamTypes(), session_.Defaults(), flight_, session_.ShaderSuggestions(), view_));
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
      kRunTimeoutMs);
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
  View view = View::Iso;
  Failure bad;
  if (!ParseRunRequest(req.body, flight_, request, bad) || !ParseViewField(req.body, view, bad)) {
    SendFailure(res, bad);
    return;
  }
  ChildAnswer answer = session_.Apart(
      [&] {
        std::vector<uint8_t> webp;
        Failure failure;
        if (!session_.AnimationHeld(request.values, request.flight, request.width, request.height, view, webp,
                                    failure))
          return FailedWith(failure);
        return AnsweredWith(std::string(webp.begin(), webp.end()));
      },
      kExportTimeoutMs);
  SendChildAnswer(res, answer, "export", "image/webp");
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
