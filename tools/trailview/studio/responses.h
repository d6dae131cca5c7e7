// responses.h - how the server's handlers answer: JSON, an error's JSON, a failure by
// its kind, and a child process's answer as the page gets it.
//
// Work done in a child (a run, an export) answers with one text: 'o' and the body, or
// 'b' (bad input) or 'e' (a failure of the studio) and the error's JSON.
#pragma once

#include <httplib.h>

#include <string>

#include "api.h"
#include "isolate.h"

namespace trailview::studio {

// With a charset the library leaves JSON uncompressed: on the loopback compression only
// costs time (brotli took half a second over a run's answer).
constexpr const char* kJsonType = "application/json; charset=utf-8";

void SendJson(httplib::Response& res, int status, const json& body);
void SendError(httplib::Response& res, int status, const std::string& message);
// 409 for a conflict, 400 for bad input, 500 for the rest.
void SendFailure(httplib::Response& res, const Failure& failure);

// A child's text: the body it answers with, or the failure it met.
std::string AnsweredWith(const std::string& body);
std::string FailedWith(const Failure& failure);

// An HTTP answer kept for later (a finished export's).
struct Answer {
  int status = 200;
  std::string body;
  const char* type = kJsonType;
};

// The child's answer as the page gets it: the body, a 400 for bad input, a 500 for the
// rest, a 409 when it was cancelled; what names the work ("run", "export").
Answer AnswerOf(const ChildAnswer& answer, const char* what, const char* contentType);
void Send(httplib::Response& res, const Answer& answer);
void SendChildAnswer(httplib::Response& res, const ChildAnswer& answer, const char* what, const char* contentType);

}  // namespace trailview::studio
