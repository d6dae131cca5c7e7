// save_as_test.cpp - Save as and the artist's own presets: a new file under a plain name
// in a folder the studio chose, never a path the browser sends, and nothing that stands
// at a name replaced, followed or removed.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "io/file_names.h"
#include "studio_test.h"

namespace trailview::studio {
namespace {

using nlohmann::json;

// A studio on the fire example with a presets folder of its own (not yet made).
class StudioPresetsTest : public StudioTest {
 protected:
  // Works on a copy of the example in a scratch folder, since the tests write to the opened file.
  // A fatal failure here makes the test framework skip the test's body, so nothing runs without
  // its folders.
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    ASSERT_FALSE(home_.Path().empty());
    presets_ = home_ / "config/trailview/presets";
    file_ = dir_ / "fire.trail";
    WriteAll(file_, ReadAll(ExamplePath("fire.trail")));
    Start(file_, "", presets_);
  }
  json UserPresets() {
    json mine = json::array();
    // The answer needs a name of its own: looping straight over GetJson(...)["presets"] would
    // leave the loop with a reference into a temporary that is already gone.
    const json listed = GetJson("/api/presets");
    for (const json& p : listed["presets"])
      if (p["user"].get<bool>()) mine.push_back(p);
    return mine;
  }
  std::vector<std::string> PresetNames() {
    std::vector<std::string> names;
    for (const json& p : UserPresets()) names.push_back(p["name"].get<std::string>());
    return names;
  }
  // Gives -1 when no answer came at all, which equals no HTTP status, so a dropped connection
  // fails the comparison instead of reading through an empty result.
  int Status(const std::string& path, const json& body) {
    auto res = Post(path, body.dump());
    return res ? res->status : -1;
  }

  // Apart from dir_, where the opened file lies, so that a file in here counts as outside the
  // folder Save as may write to.
  ScratchDir home_;
  std::string presets_;
};

TEST(PlainFileName, TakesOneUtf8NameWithItsEndingAndNothingElse) {
  struct Case {
    std::string name;
    bool taken;
  };
  // The ending counts towards the length: 94 + 6 = 100 bytes is taken, 95 + 6 = 101 is not. The
  // name with a NUL inside passes its length, 3 + 1 + 6 = 10, because a string built from the
  // literal alone would end at "nul".
  const Case cases[] = {
      {"mine.trail", true},
      {"feu d'\xc3\xa9t\xc3\xa9 (2).trail", true},  // UTF-8 and spaces are a name like any other
      {std::string(94, 'a') + ".trail", true},      // the longest: 100 bytes
      {std::string(95, 'a') + ".trail", false},
      {"", false},
      {".trail", false},  // nothing before the ending
      {"mine.txt", false},
      {"mine.trail.view", false},
      {"../mine.trail", false},
      {"..", false},
      {"a..b.trail", false},
      {".hidden.trail", false},
      {"sub/mine.trail", false},
      {"/tmp/mine.trail", false},
      {"sub\\mine.trail", false},
      {"line\nbreak.trail", false},
      {"tab\t.trail", false},
      {"del\x7f.trail", false},
      {"c1\xc2\x85.trail", false},  // NEL, a C1 control
      {"\xff\xfe.trail", false},    // not UTF-8
      {"\xc0\xaf.trail", false},    // an overlong '/'
      {std::string("nul\0.trail", 10), false},
  };
  for (const Case& c : cases) {
    std::string why;
    // The name is printed as a JSON binary value, a list of byte numbers, because printing it as a
    // JSON string would throw for the cases that are not UTF-8.
    EXPECT_EQ(CheckPlainFileName(c.name, ".trail", why), c.taken)
        << json(json::binary_t(std::vector<uint8_t>(c.name.begin(), c.name.end()))) << ": " << why;
    // What it says of a name is JSON text, whatever bytes the name held.
    if (!c.taken) {
      // dump throws on a string that is not UTF-8, so a reason that quoted the raw bytes of a
      // refused name would be caught here.
      EXPECT_NO_THROW((void)json(why).dump()) << why;
    }
  }
}

TEST_F(StudioPresetsTest, SaveAsWritesANewFileBesideTheOpenedOneAndThenEditsIt) {
  const std::string notes = "// my notes on the fire\n" + ReadAll(file_);
  WriteAll(file_, notes);
  // The file was changed behind the studio's back, so it is reloaded before the save. The size it
  // answers is the one in the file, which the 30 sent below must replace in the copy only.
  ASSERT_EQ(PostJson("/api/reload", json::object())["values"]["size"], "22.00000");
  const json view = {{"flight", {{"speed", 250}}}, {"view", {{"name", "side"}}}};
  json saved = PostJson("/api/save-as", {{"name", "fire-2.trail"}, {"params", {{"size", "30"}}}, {"view", view}});
  const std::string copy = dir_ / "fire-2.trail";
  EXPECT_EQ(saved["saved"], copy);
  EXPECT_EQ(saved["view"], copy + ".view");
  EXPECT_EQ(ReadAll(file_), notes) << "the file it was opened on is left as it was";
  const std::string text = ReadAll(copy);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the notes.
  EXPECT_EQ(text.rfind("// my notes on the fire\n", 0), 0u) << "the new file keeps the notes:\n" << text;
  // The line breaks on both sides pin the whole line: a longer key that ends in "size", or further
  // digits after the value, would not match. The 30 that was sent is written with five decimals.
  EXPECT_NE(text.find("\nsize = 30.00000\n"), std::string::npos) << text;
  EXPECT_NE(ReadAll(copy + ".view").find("\"speed\": 250"), std::string::npos);

  // From now on the studio edits the new file: Save writes it, the state names it.
  EXPECT_EQ(GetJson("/api/state")["file"], copy);
  // The studio's own write of the new file must not be reported as a change made by someone else.
  EXPECT_FALSE(GetJson("/api/stamp")["changed"].get<bool>());
  json again = PostJson("/api/save", {{"params", {{"size", "31"}}}, {"backup", true}});
  EXPECT_EQ(again["saved"], copy);
  // The backup's name starts with the new file's path and a dot, so it is the copy that is backed
  // up, not the file the studio was opened on.
  EXPECT_EQ(again["backup"].get<std::string>().rfind(copy + ".", 0), 0u) << again;
  EXPECT_NE(ReadAll(copy).find("\nsize = 31.00000\n"), std::string::npos);
  EXPECT_EQ(ReadAll(file_), notes);
}

// Whatever name it is sent, Save as writes a new file in the opened file's folder or
// nothing at all; what stands at a name already, of any kind, is left as it was.
TEST_F(StudioPresetsTest, SaveAsRefusesPathsBadNamesAndEveryNameAlreadyTaken) {
  const std::string outside = home_ / "outside.trail";
  WriteAll(outside, "outside\n");
  const std::string before = ReadAll(file_);
  // Besides paths and bad endings, the list holds a name of 206 bytes and two values that are not
  // strings, a number and null; these too must be answered with 400.
  for (const json& name : {json("../escaped.trail"), json(home_ / "abs.trail"), json("sub/x.trail"),
                           json(".hidden.trail"), json("a..b.trail"), json("x.txt"), json("x\n.trail"),
                           json(std::string(200, 'x') + ".trail"), json(12), json(nullptr)}) {
    auto res = Post("/api/save-as", json{{"name", name}, {"params", {{"size", "30"}}}}.dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << name << ": " << res->body;
  }
  auto unnamed = Post("/api/save-as", R"({"params": {}})");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->status, 400);

  // make puts something at the path it is given and returns 0 when that worked. kind is the file
  // type that must still stand there after the refused save.
  struct Taken {
    const char* name;
    std::function<int(const std::string&)> make;
    mode_t kind;
  };
  // Each kind would go wrong in its own way if the name were simply opened for writing: a link
  // would lead the write to outside.trail, the dangling one would create gone.trail, and a fifo
  // would block until someone read from it.
  const Taken taken[] = {
      {"file.trail",
       [](const std::string& p) {
         WriteAll(p, "mine\n");
         return 0;
       },
       S_IFREG},
      {"link.trail", [&](const std::string& p) { return symlink(outside.c_str(), p.c_str()); }, S_IFLNK},
      {"dangling.trail", [&](const std::string& p) { return symlink((home_ / "gone.trail").c_str(), p.c_str()); },
       S_IFLNK},
      {"fifo.trail", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }, S_IFIFO},
      {"folder.trail", [](const std::string& p) { return mkdir(p.c_str(), 0700); }, S_IFDIR},
      {"fire.trail", [](const std::string&) { return 0; }, S_IFREG},  // the opened file itself
  };
  for (const Taken& t : taken) ASSERT_EQ(t.make(dir_ / t.name), 0) << t.name;
  // Listed once everything is in place, so the comparison after the loop shows a file left over
  // from any of the refused saves.
  const std::vector<std::string> names = dir_.Names();
  for (const Taken& t : taken) {
    auto res = Post("/api/save-as", json{{"name", t.name}, {"params", {{"size", "30"}}}}.dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 409) << t.name << ": " << res->body;
    EXPECT_NE(res->body.find("already exists"), std::string::npos) << res->body;
    struct stat st;
    // lstat looks at the link itself. stat would follow it, report a regular file for link.trail
    // and fail for dangling.trail. The mask in the next check drops the permission bits and keeps
    // the type.
    ASSERT_EQ(lstat((dir_ / t.name).c_str(), &st), 0) << t.name;
    EXPECT_EQ(st.st_mode & S_IFMT, t.kind) << t.name;
  }
  EXPECT_EQ(dir_.Names(), names) << "nothing new, no scratch file";
  EXPECT_EQ(ReadAll(dir_ / "file.trail"), "mine\n");
  // The target's text is checked as well, since a write through the link would leave the link
  // itself looking untouched.
  EXPECT_EQ(ReadAll(outside), "outside\n");
  EXPECT_FALSE(std::filesystem::exists(home_ / "gone.trail"));
  EXPECT_EQ(ReadAll(file_), before);
  EXPECT_EQ(GetJson("/api/state")["file"], file_) << "a refused Save as leaves the studio on its file";
}

TEST_F(StudioPresetsTest, PresetsOfTheUsersOwnAreSavedListedRenamedAndDeleted) {
  // The shipped ones are listed, marked as such; the user's folder is made by the first save.
  json listed = GetJson("/api/presets");
  EXPECT_EQ(listed["folder"], presets_);
  ASSERT_FALSE(listed["presets"].empty());
  for (const json& p : listed["presets"]) EXPECT_FALSE(p["user"].get<bool>()) << p["name"];
  // Listing the presets must not create the folder; only a save does.
  EXPECT_FALSE(std::filesystem::exists(presets_));

  json saved = PostJson("/api/presets/save", {{"name", "hot embers"}, {"params", {{"size", "41"}}}});
  EXPECT_EQ(saved["saved"], "hot embers");
  // Presets are sent and listed without the ending, and the file gets it: "hot embers" becomes
  // "hot embers.trail". Save as, in contrast, takes the name with its ending.
  EXPECT_EQ(saved["file"], presets_ + "/hot embers.trail");
  struct stat st;
  ASSERT_EQ(stat(presets_.c_str(), &st), 0);
  // The folder is open to its owner alone. The mask strips the file type, which st_mode holds too.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  json mine = UserPresets();
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0]["name"], "hot embers");
  EXPECT_EQ(mine[0]["values"]["size"], "41.00000");
  // Only size was sent, so the shader must come from the set the studio has open.
  EXPECT_EQ(mine[0]["values"]["shader"], "'0'15'fire%d") << "the rest of the set comes with it";
  EXPECT_EQ(GetJson("/api/state")["file"], file_) << "a preset leaves the studio on its file";
  EXPECT_EQ(ReadAll(file_), ReadAll(ExamplePath("fire.trail")));

  EXPECT_EQ(PostJson("/api/presets/rename", {{"from", "hot embers"}, {"to", "embers"}})["to"], "embers");
  EXPECT_EQ(PresetNames(), (std::vector<std::string>{"embers"}));
  EXPECT_NE(ReadAll(presets_ + "/embers.trail").find("size = 41.00000"), std::string::npos);
  EXPECT_EQ(PostJson("/api/presets/delete", {{"name", "embers"}})["deleted"], "embers");
  EXPECT_TRUE(PresetNames().empty());
  // The folder itself stays, and neither the rename nor the delete leaves a file behind in it.
  EXPECT_TRUE(std::filesystem::is_empty(presets_));
}

TEST_F(StudioPresetsTest, PresetsRefuseBadNamesTakenNamesLinksAndWhatIsNotAFile) {
  // This save also makes the presets folder, which the link, the folder and the fifo below need.
  ASSERT_EQ(Status("/api/presets/save", {{"name", "kept"}, {"params", {{"size", "12"}}}}), 200);
  const std::string kept = ReadAll(presets_ + "/kept.trail");
  const std::string outside = home_ / "outside.trail";
  // The link's target is a real set of parameters, so the link is refused for being a link and not
  // for what it leads to.
  WriteAll(outside, ReadAll(ExamplePath("magic.trail")));
  ASSERT_EQ(symlink(outside.c_str(), (presets_ + "/link.trail").c_str()), 0);
  ASSERT_EQ(mkdir((presets_ + "/folder.trail").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((presets_ + "/fifo.trail").c_str(), 0600), 0);
  // The same holds for the hidden file: its text is a valid preset, and its name alone keeps it
  // out of the list.
  WriteAll(presets_ + "/.hidden.trail", kept);
  WriteAll(presets_ + "/notes.txt", "not a preset\n");
  // Listed: the regular file under a plain name alone; the link, the folder, the fifo and the rest are not.
  EXPECT_EQ(PresetNames(), (std::vector<std::string>{"kept"}));
  const std::vector<std::string> before = [&] {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(presets_)) n.push_back(e.path().filename().string());
    // directory_iterator gives the entries in no set order, so both lists are sorted before they
    // are compared.
    std::sort(n.begin(), n.end());
    return n;
  }();

  struct Case {
    const char* path;
    json body;
    int status;
  };
  // A name that could never be a preset's, a missing one or a bad value gives 400. A plain name
  // gives 409 when the target is taken, or when the source is absent or not a regular file. So
  // "link" is a 409, but ".hidden" is a 400 although that file exists.
  const Case cases[] = {
      {"/api/presets/save", {{"name", "../escaped"}, {"params", json::object()}}, 400},
      {"/api/presets/save", {{"name", "sub/x"}, {"params", json::object()}}, 400},
      {"/api/presets/save", {{"name", ".hidden"}, {"params", json::object()}}, 400},
      {"/api/presets/save", {{"name", ""}, {"params", json::object()}}, 400},
      {"/api/presets/save", {{"name", 7}}, 400},
      {"/api/presets/save", {{"name", "kept"}, {"params", {{"size", "99"}}}}, 409},
      {"/api/presets/save", {{"name", "link"}, {"params", {{"size", "99"}}}}, 409},
      {"/api/presets/save", {{"name", "fifo"}, {"params", {{"size", "99"}}}}, 409},
      {"/api/presets/save", {{"name", "x"}, {"params", {{"size", "nonsense"}}}}, 400},
      {"/api/presets/rename", {{"from", "kept"}, {"to", "../../escaped"}}, 400},
      {"/api/presets/rename", {{"from", "../outside"}, {"to", "mine"}}, 400},
      {"/api/presets/rename", {{"from", "kept"}, {"to", "link"}}, 409},
      {"/api/presets/rename", {{"from", "kept"}, {"to", "folder"}}, 409},
      {"/api/presets/rename", {{"from", "link"}, {"to", "mine"}}, 409},
      {"/api/presets/rename", {{"from", "folder"}, {"to", "mine"}}, 409},
      {"/api/presets/rename", {{"from", "gone"}, {"to", "mine"}}, 409},
      {"/api/presets/rename", {{"from", "kept"}}, 400},
      {"/api/presets/delete", {{"name", "link"}}, 409},
      {"/api/presets/delete", {{"name", "folder"}}, 409},
      {"/api/presets/delete", {{"name", "fifo"}}, 409},
      {"/api/presets/delete", {{"name", "gone"}}, 409},
      {"/api/presets/delete", {{"name", "../outside"}}, 400},
      {"/api/presets/delete", {{"name", ".hidden"}}, 400},
  };
  // The cases run one after another on the same folder. Each should change nothing, so one
  // comparison at the end covers them all, but a case wrongly let through can also upset those
  // after it.
  for (const Case& c : cases) EXPECT_EQ(Status(c.path, c.body), c.status) << c.path << " " << c.body;
  std::vector<std::string> after;
  for (const auto& e : std::filesystem::directory_iterator(presets_)) after.push_back(e.path().filename().string());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << "nothing made, renamed or removed";
  EXPECT_EQ(ReadAll(presets_ + "/kept.trail"), kept);
  EXPECT_EQ(ReadAll(outside), ReadAll(ExamplePath("magic.trail")));
  struct stat st;
  // The list of names cannot show a link replaced by a regular file of the same name, so its type
  // is checked too.
  ASSERT_EQ(lstat((presets_ + "/link.trail").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(std::filesystem::exists(home_ / "escaped.trail"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escaped.trail"));
}

class StudioWithoutAFileTest : public StudioTest {
 protected:
  // Takes the place of the base fixture's SetUp: no example is copied and no presets folder is
  // handed over, so both kinds of save lack a place to write.
  void SetUp() override { Start(""); }
};

// Without a file there is no folder to save beside; without a folder no presets of one's own.
TEST_F(StudioWithoutAFileTest, SaveAsAndPresetsOfOnesOwnNeedTheirFolder) {
  auto res = Post("/api/save-as", R"({"name": "new.trail", "params": {}})");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400) << res->body;
  // A bad name would be answered with 400 as well, so the message is what shows that the missing
  // file was the reason.
  EXPECT_NE(res->body.find("without a file"), std::string::npos) << res->body;
  json listed = GetJson("/api/presets");
  EXPECT_EQ(listed["folder"], "");
  auto preset = Post("/api/presets/save", R"({"name": "mine", "params": {}})");
  ASSERT_TRUE(preset);
  EXPECT_EQ(preset->status, 400) << preset->body;
}

}  // namespace
}  // namespace trailview::studio
