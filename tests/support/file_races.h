// file_races.h - three ways another program changes a file while it is being saved,
// run against a save for a few seconds, with what came of it counted.
//
// - LinkSwappedIn: the file is moved aside, a link to a victim elsewhere put in its
//   place, and the file moved back, over and over. A save must never write the victim
//   unless the link already stood there when the save began (the save reports where it
//   landed).
// - EditorRenamesIn: as an editor saves, a new file is written beside and renamed over
//   the path, once a round while one save runs. The renamed-in file must stand at the
//   path afterwards, unless the save began after it and found it there.
// - LinkRenamedIn: the same with a symbolic link to another file and with a hard link
//   of another file, in turn.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <latch>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace kel_test {

enum class FileRace { LinkSwappedIn, EditorRenamesIn, LinkRenamedIn };

struct SaveAttempt {
  bool saved = false;
  uint64_t foundInode = 0;  // what the save found at the path when it began; 0 when not told
  std::string landedOn;     // the file it wrote; empty when not told
};

struct RaceCounts {
  int saves = 0, saved = 0, refused = 0;
  int foreignWritten = 0;  // the victim written by a save that did not find it at the start
  int renamedInLost = 0;   // a file renamed in replaced by a save that did not find it
  int rounds = 0;
};

inline std::string RaceRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void RaceWrite(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline uint64_t RaceInode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// file is a regular file in dir; save() makes one save of it, accept() makes the saver
// take the file now at the path as its own (the studio's reload) between rounds.
inline RaceCounts RunFileRace(FileRace race, const std::string& dir, const std::string& file,
                              const std::function<SaveAttempt()>& save, const std::function<void()>& accept,
                              std::chrono::milliseconds length) {
  RaceCounts counts;
  const auto end = std::chrono::steady_clock::now() + length;
  const std::string victim = dir + "/other_victim", aside = dir + "/aside", fresh = dir + "/fresh";
  const std::string victimText = "not a parameter file\n";
  auto count = [&](const SaveAttempt& a) {
    ++counts.saves;
    ++(a.saved ? counts.saved : counts.refused);
  };
  if (race == FileRace::LinkSwappedIn) {
    RaceWrite(victim, victimText);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop) {
        if (std::rename(file.c_str(), aside.c_str()) != 0) continue;
        symlink(victim.c_str(), file.c_str());
        std::rename(aside.c_str(), file.c_str());
        ++counts.rounds;
      }
    });
    while (std::chrono::steady_clock::now() < end) {
      const SaveAttempt a = save();
      count(a);
      if (RaceRead(victim) != victimText) {
        if (a.landedOn != victim) ++counts.foreignWritten;
        RaceWrite(victim, victimText);
      }
    }
    stop = true;
    swapper.join();
    return counts;
  }
  // The rename lands anywhere within a save: after a spin of up to one save's length.
  accept();
  const auto before = std::chrono::steady_clock::now();
  count(save());
  const auto saveLength = std::chrono::steady_clock::now() - before;
  std::minstd_rand random(7);
  const std::string other = dir + "/other_file";
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
    accept();
    const std::string text = "// renamed in, round " + std::to_string(round) + "\n";
    uint64_t inode = 0;
    std::latch ready(2);
    SaveAttempt attempt;
    std::thread saver([&] {
      ready.arrive_and_wait();
      attempt = save();
    });
    const int kind = race == FileRace::EditorRenamesIn ? 0 : 1 + round % 2;  // file, symbolic link, hard link
    unlink(other.c_str());
    unlink(fresh.c_str());
    if (kind == 0) {
      RaceWrite(fresh, text);
    } else {
      RaceWrite(other, text);
      if (kind == 1) symlink(other.c_str(), fresh.c_str());
      if (kind == 2) link(other.c_str(), fresh.c_str());
    }
    inode = RaceInode(fresh);
    const auto spin = saveLength * (static_cast<double>(random() % 1000) / 1000.0);
    ready.arrive_and_wait();
    for (const auto from = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - from < spin;) {
    }
    std::rename(fresh.c_str(), file.c_str());
    saver.join();
    count(attempt);
    ++counts.rounds;
    if (RaceRead(file) != text && !(attempt.saved && attempt.foundInode == inode)) ++counts.renamedInLost;
    // The next round starts from a regular file of the saver's.
    struct stat st;
    if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      unlink(file.c_str());
      RaceWrite(file, text);
    }
  }
  return counts;
}

inline std::string Describe(const RaceCounts& c) {
  return std::to_string(c.saves) + " saves (" + std::to_string(c.saved) + " saved, " + std::to_string(c.refused) +
         " refused) over " + std::to_string(c.rounds) + " changes: " + std::to_string(c.foreignWritten) +
         " foreign files written, " + std::to_string(c.renamedInLost) + " renamed-in files lost";
}

}  // namespace kel_test
