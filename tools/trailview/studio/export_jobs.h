// export_jobs.h - an export of the animation, rendered on a thread of its own (the work
// in a child process) while the server answers everything else.
//
// The page starts one (POST /api/export/animation, answered 202 with the job's number),
// asks how far it has come (GET /api/export/N), takes its WebP (/result) or cancels it
// (/cancel). One renders at a time; the last kKeptExports finished ones keep their answer.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "isolate.h"
#include "responses.h"
#include "server.h"

namespace trailview::studio {

// How far one export has come, its cancellation and, once finished, its answer.
struct StudioServer::ExportJob {
  int id = 0;
  std::atomic<bool> cancel{false};
  SharedProgress progress;
  std::mutex lock;  // state and answer
  enum class State { Running, Done, Failed, Cancelled } state = State::Running;
  Answer answer;
  std::thread worker;
};

}  // namespace trailview::studio
