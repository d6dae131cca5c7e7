// responses.cpp - the server's answers: JSON bodies, errors and a child's answer.
#include "responses.h"

namespace trailview::studio {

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

std::string AnsweredWith(const std::string& body) { return "o" + body; }
std::string FailedWith(const Failure& failure) {
  // Appended rather than built with operator+, which GCC 12 at -O3 flags with a false -Wrestrict.
  std::string answer = failure.badInput ? "b" : "e";
  answer += ErrorJson(failure.message, failure.parameter).dump();
  return answer;
}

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

}  // namespace trailview::studio
