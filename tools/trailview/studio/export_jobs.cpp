// export_jobs.cpp - starting an export, its work in a child, and the page's questions
// about it: how far, the result, cancel.
#include "export_jobs.h"

#include <string>
#include <vector>

namespace trailview::studio {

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

}  // namespace trailview::studio
