// ogre_ribbon_bench.cpp - our trails beside OGRE's RibbonTrail on the same workload, in one run.
//
// The workload is that of BM_Frame at 10,000 trails: 10,000 followers, each flying
// 15.7 units a frame around a circle of its own, a frame step of 100 ticks (0.1 s),
// and 11 elements per trail, one added at the head and one dropped at the tail in
// every frame once warmed up. OGRE runs without a render system: its hardware
// buffers are the software ones of DefaultHardwareBufferManager, so the geometry it
// builds is the same work minus the upload to a device.
//
// For OGRE, update is the scene graph's pass over the followers' nodes, whose
// listeners extend the trails and whose bounds take in the chains' boxes, then
// _timeUpdate of every trail object (width and colour fade); geometry is the index
// and camera-facing vertex buffers of every trail object. Moving the nodes, like
// moving our owners, is the host's part and is not timed. For us, update and render
// are the world's two passes with the draw list recording.
//
// BM_Peer/ours, BM_Peer/ogre/chains:1 (one RibbonTrail per follower),
// BM_Peer/ogre/chains:N (N followers per RibbonTrail, N chains each, each layout in
// a scene of its own) and BM_Peer/ogre/chains:0 (the followers' nodes alone, moved
// alike: the scene graph's transforms, which our host does outside the module) run
// their repetitions interleaved; the summary prints the ratio of our update + render
// to each layout's update + geometry, raw and with the nodes' pass taken out, and
// names the best layout.
#include <OGRE/Ogre.h>
#include <OGRE/OgreDefaultHardwareBufferManager.h>
#include <OGRE/OgreRibbonTrail.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_args.h"
#include "trail_world.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

constexpr int kFollowers = 10000;
constexpr int kElements = 11;
constexpr float kStepSeconds = bench::kFrameTicks / 1000.0f;
// The chains per object to try; a 16-bit index buffer holds at most 2,978 chains of 11.
constexpr std::array<int, 4> kChainsPerObject = {1, 100, 1000, 2500};

// ---- OGRE, with no render system ----

class Ogre3D {
 public:
  Ogre3D() {
    logs_ = std::make_unique<Ogre::LogManager>();
    logs_->createLog("ogre_peer.log", true, false, true);  // nothing to the console, no file
    root_ = std::make_unique<Ogre::Root>("", "", "");
    buffers_ = std::make_unique<Ogre::DefaultHardwareBufferManager>();
    // Root::initialise would ask for a render system; the trails need only the default material.
    Ogre::MaterialManager::getSingleton().initialise();
    // A trail registers its fade with the controllers; without a render system Root makes none.
    if (Ogre::ControllerManager::getSingletonPtr() == nullptr) controllers_ = std::make_unique<Ogre::ControllerManager>();
  }
  Ogre3D(const Ogre3D&) = delete;
  Ogre3D& operator=(const Ogre3D&) = delete;
  // Root first, while the buffer manager its scenes used is still there.
  ~Ogre3D() {
    root_.reset();
    controllers_.reset();
    buffers_.reset();
  }
  Ogre::Root& Root() const { return *root_; }

 private:
  std::unique_ptr<Ogre::LogManager> logs_;
  std::unique_ptr<Ogre::Root> root_;
  std::unique_ptr<Ogre::DefaultHardwareBufferManager> buffers_;
  std::unique_ptr<Ogre::ControllerManager> controllers_;
};

Ogre3D& Engine() {
  static Ogre3D engine;
  return engine;
}

// The buffer updates are protected: BillboardChain makes them when it is queued for
// a camera's render, which needs a render system.
class PeerTrail : public Ogre::RibbonTrail {
 public:
  PeerTrail(const std::string& name, int chains) : RibbonTrail(name, kElements, static_cast<size_t>(chains)) {}
  void BuildGeometry(Ogre::Camera* camera) {
    updateIndexBuffer();
    updateVertexBuffer(camera);
  }
};

// The followers fly as BM_Frame's owners do.
Ogre::Vector3 FollowerAt(int i, int step) {
  const D3DXVECTOR3 p = bench::OwnerPosition(i, step);
  return {p.x, p.y, p.z};
}

class RibbonWorld {
 public:
  // A scene of its own, so that the scene graph's pass covers this world's nodes only.
  explicit RibbonWorld(int chainsPerObject) : scene_(Engine().Root().createSceneManager()) {
    Ogre::SceneNode* root = scene_->getRootSceneNode();
    camera_ = scene_->createCamera("peer camera");
    eye_ = root->createChildSceneNode(Ogre::Vector3(15000, 2000, 15000));
    eye_->attachObject(camera_);
    eye_->lookAt(Ogre::Vector3(15000, 0, 0), Ogre::Node::TS_WORLD);
    for (int i = 0; i < kFollowers; ++i) followers_.push_back(root->createChildSceneNode(FollowerAt(i, 0)));
    static int worlds = 0;
    ++worlds;
    // chainsPerObject 0: the followers' nodes alone, for the scene graph's own transforms.
    for (int first = 0; chainsPerObject > 0 && first < kFollowers; first += chainsPerObject) {
      const int chains = std::min(chainsPerObject, kFollowers - first);
      auto* trail = new PeerTrail("peer " + std::to_string(worlds) + "/" + std::to_string(first), chains);
      // One element per frame: the followers move 15.7 units a frame.
      trail->setTrailLength(15.0f * kElements);
      for (int c = 0; c < chains; ++c) {
        trail->setInitialColour(static_cast<size_t>(c), 1.0f, 1.0f, 1.0f, 1.0f);
        trail->setColourChange(static_cast<size_t>(c), 1.0f, 1.0f, 1.0f, 1.0f);
        trail->setInitialWidth(static_cast<size_t>(c), 8.0f);
        trail->setWidthChange(static_cast<size_t>(c), 6.0f);
        trail->addNode(followers_[static_cast<std::size_t>(first + c)]);
      }
      // Each trail object on a node of its own: a node holding thousands of them
      // would walk them all for its bounds whenever one of them changes.
      Ogre::SceneNode* holder = root->createChildSceneNode();
      holder->attachObject(trail);
      holders_.push_back(holder);
      trails_.push_back(trail);
    }
    for (int f = 0; f < bench::kWarmupFrames; ++f) {
      MoveFollowers();
      Update();
      Geometry();
    }
  }
  RibbonWorld(const RibbonWorld&) = delete;
  RibbonWorld& operator=(const RibbonWorld&) = delete;
  ~RibbonWorld() {
    for (std::size_t i = 0; i < trails_.size(); ++i) {
      holders_[i]->detachObject(trails_[i]);
      delete trails_[i];
      scene_->destroySceneNode(holders_[i]);
    }
    for (Ogre::SceneNode* node : followers_) scene_->destroySceneNode(node);
    Engine().Root().destroySceneManager(scene_);
  }

  void MoveFollowers() {
    ++step_;
    for (int i = 0; i < kFollowers; ++i) followers_[static_cast<std::size_t>(i)]->setPosition(FollowerAt(i, step_));
  }
  void Update() {
    scene_->getRootSceneNode()->_update(true, false);
    for (PeerTrail* trail : trails_) trail->_timeUpdate(kStepSeconds);
  }
  void Geometry() {
    for (PeerTrail* trail : trails_) trail->BuildGeometry(camera_);
  }
  std::size_t Objects() const { return trails_.size(); }

 private:
  Ogre::SceneManager* scene_;
  Ogre::Camera* camera_ = nullptr;
  Ogre::SceneNode* eye_ = nullptr;
  std::vector<Ogre::SceneNode*> holders_;
  std::vector<Ogre::SceneNode*> followers_;
  std::vector<PeerTrail*> trails_;
  int step_ = 0;
};

constexpr int kFrames = 10;
// Short repetitions, many of them, in a random order: a burst of other work on a
// shared machine then spoils a few repetitions of each side rather than all of one.
// Each world is built and warmed up once and kept for the run, so a repetition is
// only its frames and the two sides alternate every few tens of milliseconds.
constexpr int kRepetitions = 21;

RibbonWorld& OgreWorld(int chainsPerObject) {
  static std::map<int, std::unique_ptr<RibbonWorld>> worlds;
  std::unique_ptr<RibbonWorld>& world = worlds[chainsPerObject];
  if (!world) world = std::make_unique<RibbonWorld>(chainsPerObject);
  return *world;
}

bench::TrailWorld& OurWorld() {
  static bench::TrailWorld world(kFollowers, bench::TrailSetup::Defaults);
  return world;
}

void BM_PeerOgre(benchmark::State& state) {
  RibbonWorld& world = OgreWorld(static_cast<int>(state.range(0)));
  double update = 0, geometry = 0;
  for (auto _ : state) {
    world.MoveFollowers();
    const Clock::time_point t0 = Clock::now();
    world.Update();
    const Clock::time_point t1 = Clock::now();
    world.Geometry();
    const Clock::time_point t2 = Clock::now();
    update += Seconds(t0, t1);
    geometry += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t2));
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["update_ms"] = update * 1e3 / frames;
  state.counters["render_ms"] = geometry * 1e3 / frames;
  state.counters["objects"] = static_cast<double>(world.Objects());
}

void BM_PeerOurs(benchmark::State& state) {
  bench::TrailWorld& world = OurWorld();
  double update = 0, render = 0;
  for (auto _ : state) {
    world.StepClockAndOwners();
    const Clock::time_point t0 = Clock::now();
    kelHost_WorldUpdate();
    const Clock::time_point t1 = Clock::now();
    kelHost_WorldRender();
    const Clock::time_point t2 = Clock::now();
    kelHost_DrawListClear();
    update += Seconds(t0, t1);
    render += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t2));
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["update_ms"] = update * 1e3 / frames;
  state.counters["render_ms"] = render * 1e3 / frames;
  state.counters["objects"] = kFollowers;
}

// ---- The summary ----

class Medians : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      auto& counters = medians_[run.run_name.function_name + "|" + run.run_name.args];
      for (const auto& [name, counter] : run.counters) counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& key, const char* counter) const {
    const auto run = medians_.find(key);
    if (run == medians_.end()) return -1;
    const auto value = run->second.find(counter);
    return value == run->second.end() ? -1 : value->second;
  }

 private:
  std::map<std::string, std::map<std::string, double>> medians_;
};

void PrintSummary(const Medians& m) {
  const double oursUpdate = m.Get("BM_Peer/ours|", "update_ms");
  const double oursRender = m.Get("BM_Peer/ours|", "render_ms");
  if (oursUpdate < 0) return;
  const double ours = oursUpdate + oursRender;
  // The scene graph's pass over the followers' nodes with no trail attached: the
  // nodes' transforms, which OGRE's update derives and our host does outside the module.
  const double nodes = m.Get("BM_Peer/ogre|chains:0", "update_ms");
  std::printf("\n==== Peer: OGRE %s RibbonTrail, %d followers, %d elements each, step %.1f s (medians) ====\n",
              OGRE_VERSION_NAME, kFollowers, kElements, static_cast<double>(kStepSeconds));
  std::printf("  the scene graph's pass over the %d bare follower nodes (their transforms): %.3f ms\n", kFollowers,
              nodes);
  std::printf("  %-32s %8s %10s %10s %10s %12s %14s\n", "", "objects", "update ms", "geom ms", "total ms", "ours/theirs",
              "less the nodes");
  std::printf("  %-32s %8d %10.3f %10.3f %10.3f %12s %14s\n", "ours (update + render)", kFollowers, oursUpdate,
              oursRender, ours, "", "");
  double best = -1, bestLessNodes = -1;
  int bestChains = 0;
  for (int chains : kChainsPerObject) {
    const std::string key = "BM_Peer/ogre|chains:" + std::to_string(chains);
    const double update = m.Get(key, "update_ms");
    if (update < 0) continue;
    const double total = update + m.Get(key, "render_ms");
    const double lessNodes = nodes > 0 ? total - nodes : -1;
    const std::string label = chains == 1 ? "one RibbonTrail per follower" : std::to_string(chains) + " chains per RibbonTrail";
    std::printf("  %-32s %8.0f %10.3f %10.3f %10.3f %11.2fx %13.2fx\n", label.c_str(), m.Get(key, "objects"), update,
                total - update, total, ours / total, lessNodes > 0 ? ours / lessNodes : -1.0);
    if (chains > 1 && (best < 0 || total < best)) {
      best = total;
      bestLessNodes = lessNodes;
      bestChains = chains;
    }
  }
  if (best > 0)
    std::printf("\nTarget\n  %s ours %.2fx OGRE's best layout (%d chains per object), %.2fx with its nodes' transforms"
                " taken out (at most 0.35)\n",
                ours / bestLessNodes <= 0.35 ? "met   " : "MISSED", ours / best, bestChains,
                bestLessNodes > 0 ? ours / bestLessNodes : -1.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::InitializeWithInterleaving(argc, argv)) return 1;
  Engine();
  benchmark::RegisterBenchmark("BM_Peer/ours", BM_PeerOurs)
      ->Iterations(kFrames)->UseManualTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
  for (int chains : {0, kChainsPerObject[0], kChainsPerObject[1], kChainsPerObject[2], kChainsPerObject[3]})
    benchmark::RegisterBenchmark("BM_Peer/ogre", BM_PeerOgre)
        ->Arg(chains)->ArgName("chains")->Iterations(kFrames)->UseManualTime()->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
  Medians medians;
  benchmark::RunSpecifiedBenchmarks(&medians);
  PrintSummary(medians);
  benchmark::Shutdown();
  return 0;
}
