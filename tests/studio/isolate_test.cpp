// isolate_test.cpp - work in a child process: its answer comes back, its faults and
// its endless loops end it alone, and nothing it changes reaches the caller.
#include "studio/isolate.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace trailview::studio {
namespace {

TEST(RunInChild, AnswersWhatTheWorkAnsweredAndKeepsItsChangesInTheChild) {
  int counter = 1;
  ChildAnswer a = RunInChild(
      [&] {
        counter = 99;
        return std::string(200000, 'x') + "end";  // more than a pipe holds at once
      },
      5000);
  ASSERT_EQ(a.kind, ChildAnswer::Kind::Done) << a.why;
  EXPECT_EQ(a.output.size(), 200003u);
  EXPECT_EQ(a.output.substr(200000), "end");
  EXPECT_EQ(counter, 1);
}

TEST(RunInChild, AFaultOrAHangEndsOnlyTheChild) {
  struct Case {
    const char* name;
    std::function<std::string()> work;
    ChildAnswer::Kind kind;
    const char* why;
    int timeoutMs = 20000;  // room for the sanitizer's report of a fault
  };
  const Case cases[] = {
      // Under the sanitizer a fault ends the child with its report and an exit status instead.
      {"a fault", [] { raise(SIGSEGV); return std::string("never"); }, ChildAnswer::Kind::Crashed, ""},
      {"an abort", [] { abort(); return std::string("never"); }, ChildAnswer::Kind::Crashed, "signal 6"},
      {"a throw", []() -> std::string { throw std::runtime_error("no room"); }, ChildAnswer::Kind::Failed,
       "no room"},
      {"a hang", [] { for (;;) pause(); return std::string("never"); }, ChildAnswer::Kind::TimedOut, "longer than", 300},
  };
  for (const Case& c : cases) {
    ChildAnswer a = RunInChild(c.work, c.timeoutMs);
    EXPECT_EQ(a.kind, c.kind) << c.name << ": " << a.why;
    EXPECT_NE(a.why.find(c.why), std::string::npos) << c.name << ": " << a.why;
  }
  // Still here, and the next child works.
  EXPECT_EQ(RunInChild([] { return std::string("fine"); }, 5000).output, "fine");
}

TEST(RunInChild, TheChildStartsWithNoSignalBlockedAndEndsWhenCancelled) {
  // The server blocks SIGINT and SIGTERM in every thread for the one that waits for them;
  // a child that kept that mask would ignore Ctrl-C and a kill.
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &before), 0);
  ChildAnswer a = RunInChild(
      [] {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        std::string blocked;
        for (int sig = 1; sig < 32; ++sig)
          if (sigismember(&mask, sig)) blocked += std::to_string(sig) + " ";
        return blocked.empty() ? std::string("none") : blocked;
      },
      5000);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_EQ(a.kind, ChildAnswer::Kind::Done) << a.why;
  EXPECT_EQ(a.output, "none");

  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  ChildAnswer c = RunInChild([] { for (;;) pause(); return std::string("never"); }, 60000, &cancel);
  canceller.join();
  EXPECT_EQ(c.kind, ChildAnswer::Kind::Cancelled) << c.why;
}

TEST(SharedProgress, WhatTheChildCountsIsSeenHere) {
  SharedProgress progress;
  ChildAnswer a = RunInChild(
      [&] {
        progress.Set(7, 10);
        return std::string("set");
      },
      5000);
  ASSERT_EQ(a.kind, ChildAnswer::Kind::Done) << a.why;
  EXPECT_EQ(progress.Done(), 7u);
  EXPECT_EQ(progress.Total(), 10u);
}

}  // namespace
}  // namespace trailview::studio
