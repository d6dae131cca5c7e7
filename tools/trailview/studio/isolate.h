// isolate.h - work done in a child process, so a fault there ends only the child.
//
// The studio simulates hostile values as readily as good ones: a run that faults or
// never ends must not take the server, or the class it keeps, with it. The child is a
// copy of the server taken at the fork; whatever the work changes stays in the copy,
// and only the text it answers comes back through a pipe.
#pragma once

#include <functional>
#include <string>

namespace trailview::studio {

struct ChildAnswer {
  enum class Kind { Done, Crashed, TimedOut, Failed } kind = Kind::Failed;
  std::string output;  // what the work answered (Done only)
  std::string why;     // what went wrong otherwise
};

// Forks, runs work in the child and answers its text. The caller holds whatever lock
// keeps other threads from changing shared state during the fork. A child still
// running after timeoutMs is killed.
ChildAnswer RunInChild(const std::function<std::string()>& work, int timeoutMs);

// The same answer, with the work done in this process and no guard: for builds whose
// allocator a fork can leave locked (see Session::Apart).
ChildAnswer RunHere(const std::function<std::string()>& work);

}  // namespace trailview::studio
