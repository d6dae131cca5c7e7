// server.h - the studio's HTTP side: the page, the JSON answers, the guards.
//
// The server answers on 127.0.0.1 only and serves one browser on this machine: a
// request whose Host or Origin names anything but this address and port is refused
// (so no other web page, nor a name rebound to this address, can drive it), bodies
// are limited to 1 MiB, and every answer to a bad request is a 400 with a message,
// having changed nothing. Each run happens in a child process (isolate.h).
//
// The class's work is split by job: server.cpp holds the route table, the start and
// stop and the session's endpoints; guards.cpp the checks before any route;
// export_jobs.cpp the exports. A new endpoint is one line of Routes and its handler.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api.h"
#include "connections.h"
#include "session.h"
#include "user_presets.h"

namespace trailview::studio {

constexpr std::size_t kMaxBodyBytes = 1 << 20;
constexpr int kRunTimeoutMs = 20000;
constexpr int kExportTimeoutMs = 120000;
constexpr int kRequestDeadlineSeconds = 5;  // for a request, head and body, to arrive whole
constexpr int kReadTimeoutSeconds = 2, kWriteTimeoutSeconds = 5, kKeepAliveSeconds = 1;
constexpr std::size_t kKeptExports = 4;  // finished exports whose answers are kept

class StudioServer {
 public:
  StudioServer(Session& session, const Flight& flight, const ViewStart& view = {});
  ~StudioServer();  // cancels the exports still running and waits for their threads
  StudioServer(const StudioServer&) = delete;
  StudioServer& operator=(const StudioServer&) = delete;

  // Binds 127.0.0.1:port (0: any free port). False and why when the port is taken.
  bool Bind(int port, std::string& why);
  int Port() const { return port_; }
  int OpenConnections() const { return watch_.Open(); }
  void Serve();  // until Stop
  void Stop();   // from any thread, even before Serve; cancels every run and export

  // Whether a request may be answered: its Host (and Origin, when sent) is this server.
  bool AllowedHost(const std::string& host) const;
  bool AllowedOrigin(const std::string& origin) const;

 private:
  void Guards();  // the limits and the checks every request passes first (guards.cpp)
  void Routes();
  void PostWhole(const std::string& pattern, std::function<void(const httplib::Request&, httplib::Response&)> handler);
  void ServeAsset(const httplib::Request& req, httplib::Response& res);
  void State(httplib::Response& res);
  void Run(const httplib::Request& req, httplib::Response& res);
  void Save(const httplib::Request& req, httplib::Response& res);
  // fresh: only where nothing stands yet (beside a file Save as made).
  void SaveView(const std::string& file, const SaveRequest& request, json& answer, bool fresh = false);
  // Save as and the artist's own presets (save_as.cpp).
  void SaveAs(const httplib::Request& req, httplib::Response& res);
  void Presets(httplib::Response& res);
  void SavePreset(const httplib::Request& req, httplib::Response& res);
  void RenamePreset(const httplib::Request& req, httplib::Response& res);
  void DeletePreset(const httplib::Request& req, httplib::Response& res);
  void Stamp(httplib::Response& res);
  void Reload(httplib::Response& res);
  void TextureImage(const httplib::Request& req, httplib::Response& res);
  // Exports (export_jobs.cpp).
  void ExportAnimation(const httplib::Request& req, httplib::Response& res);
  void ExportStatus(const httplib::Request& req, httplib::Response& res);
  void ExportResult(const httplib::Request& req, httplib::Response& res);
  void ExportCancel(const httplib::Request& req, httplib::Response& res);
  struct ExportJob;
  ExportJob* FindJob(const httplib::Request& req, httplib::Response& res);
  void RenderExport(ExportJob& job, const RunRequest& request, const ExportLook& look);

  Session& session_;
  UserPresets presets_;
  Flight flight_;
  ViewStart view_;
  ConnectionWatch watch_{std::chrono::seconds(kRequestDeadlineSeconds)};  // outlives http_'s queue
  // The flight and view last saved beside the file: a page opened after a Save starts there.
  std::mutex savedViewLock_;
  std::optional<std::pair<Flight, ViewStart>> savedView_;
  httplib::Server http_;
  int port_ = 0;
  std::atomic<bool> stopping_{false}, serving_{false}, served_{false};
  std::mutex jobsLock_;
  std::map<int, std::unique_ptr<ExportJob>> jobs_;  // by number, oldest first
  int nextJob_ = 1;
};

// What the command line starts the studio with.
struct StudioStart {
  SessionFiles files;
  int port = 8765;  // 0: any free port
  Flight flight;
  ViewStart view;
};

// trailview --studio: opens the session, binds, prints the address, serves until Ctrl-C.
// False when it could not start (said on stderr); tracked blocks left behind are reported.
bool RunStudio(const StudioStart& start);

}  // namespace trailview::studio
