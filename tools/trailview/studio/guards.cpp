// guards.cpp - what a request must be before any route sees it, and the limits every
// connection is held to.
//
// A request is answered only when its Host (and Origin, when sent) names this server,
// so no other web page, nor a name rebound to this address, can drive it; a request
// that changes something must send JSON, which a page of another site cannot send
// without asking. Bodies are limited to 1 MiB, and every refusal is JSON with a message.
#include <strings.h>
#include <sys/socket.h>

#include <exception>
#include <string>

#include "responses.h"
#include "server.h"

namespace trailview::studio {

namespace {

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

}  // namespace

void StudioServer::Guards() {
  http_.set_socket_options(SocketOptions);
  // A thread for each connection and a deadline for each request to arrive whole
  // (connections.h), so slow clients hold only their own; short timeouts besides.
  http_.new_task_queue = [this] { return watch_.NewQueue(); };
  http_.set_logger([this](const httplib::Request& req, const httplib::Response&) { watch_.Answered(req.remote_port); });
  http_.set_read_timeout(kReadTimeoutSeconds, 0);
  http_.set_write_timeout(kWriteTimeoutSeconds, 0);
  http_.set_keep_alive_timeout(kKeepAliveSeconds);
  http_.set_payload_max_length(kMaxBodyBytes);
  http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    watch_.Answering(req.remote_port);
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

}  // namespace trailview::studio
