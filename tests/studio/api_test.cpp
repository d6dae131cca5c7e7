// api_test.cpp - the studio's endpoints: good and bad requests, the run against
// trailview's own PNG path, saving, reloading, and the Host/Origin guard.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>

#include "core/paramfile.h"
#include "core/plugin.h"
#include "render/picture.h"
#include "render/png_io.h"
#include "render/raster.h"
#include "render/texture.h"
#include "studio/assets.h"
#include "studio/shader_choices.h"
#include "studio_test.h"

namespace trailview::studio {
namespace {

using nlohmann::json;

// How many parameters the class of the plug-in registers, asked of a class of its own.
int PluginParamCount() {
  Plugin plugin;
  std::string why;
  EXPECT_TRUE(plugin.Load(PluginPath(), why)) << why;
  return plugin.Class() != nullptr ? plugin.Class()->numParams : -1;
}

std::vector<DrawRecord> Draws(const json& run) {
  const std::vector<uint8_t>& bytes = run["draws"].get_binary();
  std::vector<DrawRecord> draws(bytes.size() / sizeof(DrawRecord));
  std::memcpy(draws.data(), bytes.data(), draws.size() * sizeof(DrawRecord));
  return draws;
}

D3DXVECTOR3 Vec(const json& v) { return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()}; }

TEST_F(StudioTest, StateListsEveryParameterWithItsGroupUnitAndTheFilesValue) {
  json state = GetJson("/api/state");
  EXPECT_EQ(state["file"], file_);
  EXPECT_TRUE(state["canSave"].get<bool>());
  ASSERT_EQ(state["params"].size(), static_cast<std::size_t>(PluginParamCount()));
  std::set<std::string> groups;
  for (const json& p : state["params"]) {
    // Read with value(), so that a parameter without a description fails here rather than aborts.
    const json& info = p["info"];
    groups.insert(info.value("group", ""));
    EXPECT_FALSE(info.value("meaning", "").empty()) << p["name"];
  }
  EXPECT_EQ(groups, (std::set<std::string>{"emission", "life and size", "look", "motion"}));
  // The page builds its groups, in this order, from the state: none of its own.
  EXPECT_EQ(state["groups"], json::array({"emission", "life and size", "look", "motion", "other"}));
  auto param = [&](const std::string& name) {
    for (const json& p : state["params"])
      if (p["name"] == name) return p;
    return json();
  };
  EXPECT_EQ(param("size")["value"], "22.00000");  // the file's, not the class's default
  EXPECT_EQ(param("size")["info"]["unit"], "world units");
  EXPECT_EQ(param("shader")["value"], "'0'15'fire%d");
  EXPECT_EQ(state["flight"]["step"], 16);
  EXPECT_EQ(state["flight"]["duration"], 3.0);
  // The page's grid spacings: the 1-2-5 series, increasing, through the unit.
  const std::vector<double> steps = state["gridSteps"].get<std::vector<double>>();
  ASSERT_GT(steps.size(), 10u);
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  const auto one = std::find(steps.begin(), steps.end(), 1.0);
  ASSERT_NE(one, steps.end());
  ASSERT_GT(one - steps.begin(), 2);
  ASSERT_GT(steps.end() - one, 4);
  EXPECT_EQ(std::vector<double>(one - 2, one + 4), (std::vector<double>{0.2, 0.5, 1, 2, 5, 10}));
}

// The tooltips' ranges are the describe listing's, sent with each parameter.
TEST_F(StudioTest, StateGivesEachParametersSensibleRangeAsText) {
  json state = GetJson("/api/state");
  std::map<std::string, json> info;
  for (const json& p : state["params"]) info[p["name"].get<std::string>()] = p["info"];
  EXPECT_EQ(info["size"]["range"], "0.5 to 100");
  EXPECT_EQ(info["hide_time"]["range"], "-1 to 2000");
  EXPECT_EQ(info["noise"]["range"], "0 or 1");
  EXPECT_EQ(info["color"]["range"], "each 0 to 255");
  EXPECT_FALSE(info["shader"].contains("range"));
  const std::string listing = DescribeParams([](const ParamInfo&) { return std::string(); });
  for (const auto& [name, note] : info) {
    if (!note.contains("range")) continue;
    EXPECT_NE(listing.find("sensible " + note["range"].get<std::string>()), std::string::npos) << name;
  }
}

TEST_F(StudioTest, PageAndScriptAreServedFromTheBinary) {
  auto page = Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<script type=\"module\" src=\"/main.js\">"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // Every module the page reaches through its imports is served, as JavaScript.
  std::vector<std::string> pending{"main.js"};
  std::map<std::string, std::string> modules;
  const std::regex import(R"(from '\./([a-z_]+\.js)')");
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    if (modules.count(name)) continue;
    auto script = Get("/" + name);
    ASSERT_TRUE(script) << name;
    ASSERT_EQ(script->status, 200) << name;
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8") << name;
    modules[name] = script->body;
    for (std::sregex_iterator m(script->body.begin(), script->body.end(), import), end; m != end; ++m)
      pending.push_back((*m)[1]);
  }
  // ... and every module built in is one the page imports.
  std::set<std::string> built;
  for (int i = 0; i < kAssetCount; ++i)
    if (std::string(kAssets[i].path).ends_with(".js")) built.insert(std::string(kAssets[i].path).substr(1));
  std::set<std::string> reached;
  for (const auto& [name, body] : modules) reached.insert(name);
  EXPECT_EQ(reached, built);
  EXPECT_NE(modules["api.js"].find("/api/run"), std::string::npos);
  for (const char* path : {"/nothing.html", "/../CMakeLists.txt", "/api/unknown", "/studio.js"}) {
    auto res = Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
  }
}

// The studio's frames are the plug-in's own draw lists: drawn by trailview's renderer,
// the last one is the picture trailview's PNG path renders for the same flight.
TEST_F(StudioTest, RunMatchesTrailviewsPngForTheSameFlight) {
  json run = PostRun({{"width", 800}, {"height", 600}});
  ASSERT_EQ(run["frames"].size(), 188u);  // 3000 ticks in steps of 16, the last one cut to 8
  const json& last = run["frames"].back();
  EXPECT_EQ(last["t"], 3000);
  EXPECT_EQ(run["frames"][0]["t"], 16);

  const std::string png = dir_ / "cli.png";
  const std::string cmd = std::string("'") + TRAILVIEW_BIN + "' '" + file_ + "' --plain --no-progress -o '" + png +
                          "' > '" + (dir_ / "cli.txt") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(dir_ / "cli.txt");
  std::smatch m;
  const std::string summary = ReadAll(dir_ / "cli.txt");
  ASSERT_TRUE(std::regex_search(summary, m, std::regex("(\\d+) live at the end"))) << summary;
  EXPECT_EQ(last["live"].get<int>(), std::stoi(m[1]));

  Bounds bounds;
  bounds.Add(Vec(run["bounds"][0]));
  bounds.Add(Vec(run["bounds"][1]));
  const Camera camera = Camera::Frame(View::Iso, bounds, 800, 600);
  EXPECT_FLOAT_EQ(run["views"]["iso"]["pixelsPerUnit"].get<float>(), camera.PixelsPerUnit());
  ShaderBank shaders;
  Image picture(800, 600, kBackground);
  const std::vector<DrawRecord> draws = Draws(run);
  ASSERT_EQ(draws.size(), run["drawCount"].get<std::size_t>());
  ASSERT_GT(last["count"].get<uint32_t>(), 10u);
  for (uint32_t i = last["first"], end = i + last["count"].get<uint32_t>(); i < end; ++i) {
    const DrawRecord& d = draws[i];
    DrawSprite(picture, camera, {d.x, d.y, d.z}, d.size, d.angle, d.color,
               shaders.ForName(run["shaders"][d.shader]["name"].get<std::string>()));
  }
  Rgba8Image cli;
  std::string why;
  ASSERT_TRUE(ReadPng(png, cli, why)) << why;
  const Rgba8Image studio = picture.ToRgba8();
  ASSERT_EQ(cli.width, studio.width);
  ASSERT_EQ(cli.height, studio.height);
  EXPECT_TRUE(cli.pixels == studio.pixels);
}

// The path's shape follows the flight's duration, as in trailview: the arc lands at the
// end, the circle closes its turn, the helix ends its second turn.
TEST_F(StudioTest, ThePathsShapeSpansTheFlightsDuration) {
  struct Case {
    const char* path;
    double duration;
    float x, y, z;  // where the flyer ends, at 100 units a second
  };
  const Case cases[] = {
      {"arc", 5, 500, 0, 0}, {"circle", 2, 0, 0, 0}, {"helix", 2, 0, 60, 0}, {"arc", 3, 300, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " over " + std::to_string(c.duration) + " s");
    json run = PostRun({{"flight", {{"path", c.path}, {"duration", c.duration}, {"speed", 100}}}});
    ASSERT_FALSE(run["frames"].empty());
    const json& flyer = run["frames"].back()["flyer"];
    EXPECT_NEAR(flyer[0].get<float>(), c.x, 0.5f);
    EXPECT_NEAR(flyer[1].get<float>(), c.y, 0.5f);
    EXPECT_NEAR(flyer[2].get<float>(), c.z, 0.5f);
  }
}

TEST_F(StudioTest, RunTakesTheValuesSentAndLeavesTheRestAtTheFilesValues) {
  json run = PostRun({{"params", {{"SIZE", "30"}, {"color", "1 2 3 4"}}},
                                   {"flight", {{"duration", 1.0}, {"step", 20}}}});
  EXPECT_EQ(run["applied"]["size"], "30.00000");
  EXPECT_EQ(run["applied"]["color"], "1 2 3 4");
  EXPECT_EQ(run["applied"]["birth_delay"], "25");
  EXPECT_EQ(run["frames"].size(), 50u);
  // Each sprite's size is within the size and its variation (30 +- 30 %, growing to half).
  for (const DrawRecord& d : Draws(run)) {
    EXPECT_LE(std::fabs(d.size), 30 * 1.3f + 0.01f);
    EXPECT_GE(std::fabs(d.size), 15 * 0.7f - 0.01f);
  }
  // The next run starts from the file again, not from the run before.
  json again = PostRun(json::object());
  EXPECT_EQ(again["applied"]["size"], "22.00000");
  EXPECT_EQ(GetJson("/api/state")["params"].size(), static_cast<std::size_t>(PluginParamCount()));
}

// Side by side, each flyer gets a trail of its own: as many sprites as one flyer's, 40
// world units further along z each.
TEST_F(StudioTest, TrailsFlySideBySideEachWithItsOwnTrail) {
  const json one = PostRun({{"flight", {{"trails", 1}}}});
  const json three = PostRun({{"flight", {{"trails", 3}}}});
  const int single = one["frames"].back()["live"].get<int>();
  ASSERT_GT(single, 10);
  EXPECT_EQ(three["frames"].back()["live"].get<int>(), 3 * single);
  int near[3] = {0, 0, 0};
  const json& last = three["frames"].back();
  const std::vector<DrawRecord> draws = Draws(three);
  for (uint32_t i = last["first"], end = i + last["count"].get<uint32_t>(); i < end; ++i)
    for (int k = 0; k < 3; ++k)
      if (std::fabs(draws[i].z - 40.0f * static_cast<float>(k)) < 10) ++near[k];
  EXPECT_EQ(near[0], single);
  EXPECT_EQ(near[1], single);
  EXPECT_EQ(near[2], single);
  // The views frame all three.
  EXPECT_GE(three["bounds"][1][2].get<float>(), 80.0f);
}

TEST_F(StudioTest, WarningsNameTheValueThatDoesNothing) {
  json run = PostRun({{"params", {{"birth_delay", "5"}, {"sprite_duration", "0"}}},
                                   {"flight", {{"removeAt", 9.0}}}});
  std::map<std::string, std::string> warnings;
  for (const json& w : run["warnings"]) warnings[w["parameter"]] += w["message"].get<std::string>();
  EXPECT_NE(warnings["birth_delay"].find("frame step"), std::string::npos);
  EXPECT_NE(warnings["sprite_duration"].find("0"), std::string::npos);
  EXPECT_NE(warnings["flight.removeAt"].find("never happens"), std::string::npos);
  EXPECT_EQ(warnings.count("size"), 0u);
}

struct BadRequest {
  const char* name;
  std::string body;
  const char* message;    // a part of the answer's message
  const char* parameter;  // the value the page marks: a parameter or "flight.FIELD"; "" for none
};

TEST_F(StudioTest, MalformedRunsAnswer400WithAMessageAndChangeNothing) {
  const json before = PostRun(json::object());
  const BadRequest cases[] = {
      {"not json", "{size", "not a JSON object", ""},
      {"an array", "[1,2]", "not a JSON object", ""},
      {"params not an object", R"({"params": [1]})", "params: expected an object", ""},
      {"a number for a value", R"({"params": {"size": 30}})", "params.size: expected the value's text", "size"},
      {"an unknown parameter", R"({"params": {"wings": "2"}})", "unknown parameter 'wings'", "wings"},
      {"a name twice in two cases", R"({"params": {"SIZE": "3", "Size": "4"}})", "'Size' is given twice", "Size"},
      {"a name twice as written", R"({"params": {"size": "3", "size": "4"}})", "'size' is given twice", "size"},
      {"a flight field twice", R"({"flight": {"speed": 3, "SPEED": 4}})", "'SPEED' is given twice", "SPEED"},
      {"a bad float", R"({"params": {"size": "big"}})", "parameter 'size'", "size"},
      {"a fraction for an integer", R"({"params": {"birth_delay": "2.5"}})", "parameter 'birth_delay'", "birth_delay"},
      {"a bad colour", R"({"params": {"color": "255 0 0"}})", "parameter 'color'", "color"},
      {"a long string", R"({"params": {"shader": ")" + std::string(64, 'x') + "\"}}", "parameter 'shader'", "shader"},
      {"a flight too long", R"({"flight": {"duration": 61}})", "duration must be from 0.001 to 60", "flight.duration"},
      {"no step", R"({"flight": {"step": 0}})", "flight.step", "flight.step"},
      {"an unknown path", R"({"flight": {"path": "spiral"}})", "flight.path", "flight.path"},
      {"too many trails", R"({"flight": {"trails": 17}})", "flight.trails: expected a whole number from 1 to 16",
       "flight.trails"},
      {"a speed as text", R"({"flight": {"speed": "fast"}})", "flight.speed: expected a number", "flight.speed"},
      {"a tiny viewport", R"({"width": 5})", "width", ""},
      {"too many draws", R"({"params": {"birth_delay": "1", "sprite_duration": "100000", "min_range": "0"},
                             "flight": {"duration": 60, "step": 1}})",
       "more than 2000000 sprite draws", ""},
  };
  for (const BadRequest& c : cases) {
    auto res = Post("/api/run", c.body);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 400) << c.name << ": " << res->body;
    json answer = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(answer.contains("error")) << c.name;
    EXPECT_NE(answer["error"].get<std::string>().find(c.message), std::string::npos)
        << c.name << ": " << answer["error"];
    EXPECT_EQ(answer.value("parameter", ""), c.parameter) << c.name;
  }
  const json after = PostRun(json::object());
  EXPECT_EQ(after["applied"], before["applied"]);
  EXPECT_EQ(after["draws"], before["draws"]);
  EXPECT_EQ(ReadAll(file_), ReadAll(ExamplePath("fire.trail")));
}

TEST_F(StudioTest, BodiesOverOneMebibyteAreRefused) {
  const std::string huge = R"({"params": {"shader": ")" + std::string(2 << 20, 'x') + "\"}}";
  auto res = Post("/api/run", huge);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_NE(res->body.find("larger than 1 MiB"), std::string::npos) << res->body;

  // A chunked body has no length to refuse up front: it is counted as it arrives and
  // refused at the limit, long before the 64 MiB this client would send.
  for (const char* path : {"/api/run", "/api/save", "/api/export/animation"}) {
    SCOPED_TRACE(path);
    const int sock = RawConnection(10);
    std::string head = std::string("POST ") + path + " HTTP/1.1\r\nHost: " + Host() +
                       "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "12\r\n{\"params\": {\"x\": \"\r\n";
    ASSERT_EQ(send(sock, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    std::size_t sent = 0;
    while (sent < (64u << 20) && send(sock, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) sent += 0x10000;
    EXPECT_LT(sent, 64u << 20) << "the server read the whole body";
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(sock, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
    close(sock);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("larger than 1 MiB"), std::string::npos) << answer.substr(0, 400);
  }
}

TEST_F(StudioTest, OnlyThisAddressMayDriveTheStudio) {
  const std::string port = std::to_string(server_->Port());
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {"another host name", {{"Host", "evil.example:" + port}}, 403},
      {"a rebound name without a port", {{"Host", "evil.example"}}, 403},
      {"this address on another port", {{"Host", "127.0.0.1:1"}}, 403},
      {"another page's origin", {{"Origin", "http://evil.example"}}, 403},
      {"an opaque origin", {{"Origin", "null"}}, 403},
      {"this address over https", {{"Origin", "https://127.0.0.1:" + port}}, 403},
      {"localhost", {{"Host", "localhost:" + port}}, 200},
      {"the page's own origin", {{"Origin", "http://127.0.0.1:" + port}}, 200},
  };
  for (const Case& c : cases) {
    auto get = Get("/api/state", c.headers);
    ASSERT_TRUE(get) << c.name;
    EXPECT_EQ(get->status, c.status) << c.name;
    auto post = Post("/api/save", R"({"params": {"size": "40"}})", c.headers);
    ASSERT_TRUE(post) << c.name;
    EXPECT_EQ(post->status, c.status) << c.name;
    if (c.status == 403) {
      EXPECT_NE(post->body.find("refused"), std::string::npos) << c.name;
    }
  }
  // Only the two allowed saves wrote: the refused ones changed nothing, and the file holds 40.
  EXPECT_NE(ReadAll(file_).find("size = 40.00000"), std::string::npos);
}

TEST_F(StudioTest, SaveWritesTheOpenedFileWholeThroughTheModulesSave) {
  json saved = PostJson("/api/save", {{"params", {{"size", "31.5"}, {"shader", "smoke"}}}});
  EXPECT_EQ(saved["saved"], file_);
  const std::string text = ReadAll(file_);
  EXPECT_EQ(text.rfind("// *** Module autosave ***", 0), 0u) << text;
  EXPECT_NE(text.find("size = 31.50000"), std::string::npos);
  EXPECT_NE(text.find("shader = smoke"), std::string::npos);
  EXPECT_NE(text.find("birth_delay = 25"), std::string::npos);  // the rest as the file held it
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"fire.trail"}));  // no scratch file left behind
  // Saved values are the studio's new starting point, and the page is not told the file changed.
  EXPECT_EQ(PostRun(json::object())["applied"]["size"], "31.50000");
  EXPECT_FALSE(GetJson("/api/stamp")["changed"].get<bool>());
}

// The flight, the camera and the page's settings go beside the file, written from values
// checked one by one, and a page opened afterwards starts from them. A bad one refuses the
// whole save, naming it, and writes nothing.
TEST_F(StudioTest, SaveWritesTheViewBesideTheFileAndThePageStartsThere) {
  const json view = {{"flight", {{"path", "arc"}, {"speed", 150}}},
                     {"view", {{"name", "side"}, {"zoom", 2}, {"follow", true}, {"background", "#203040"}}},
                     {"page", {{"loop", false}}}};
  json saved = PostJson("/api/save", {{"params", {{"size", "12"}}}, {"view", view}});
  EXPECT_EQ(saved["view"], file_ + ".view");
  const json file = json::parse(ReadAll(file_ + ".view"));
  EXPECT_EQ(file["flight"]["path"], "arc");
  EXPECT_EQ(file["flight"]["speed"], 150.0);
  EXPECT_EQ(file["flight"]["duration"], 3.0) << "what the page left out is the flight's default";
  EXPECT_EQ(file["view"], (json{{"name", "side"}, {"zoom", 2.0}, {"follow", true}, {"background", "#203040"}}));
  EXPECT_EQ(file["page"], (json{{"loop", false}}));
  const json state = GetJson("/api/state");
  EXPECT_EQ(state["flight"]["path"], "arc");
  EXPECT_EQ(state["view"]["name"], "side");
  EXPECT_EQ(state["view"]["page"], (json{{"loop", false}}));

  const std::string old = ReadAll(file_), oldView = ReadAll(file_ + ".view");
  struct Bad {
    json view;
    const char* error;
  } bad[] = {
      {{{"view", {{"name", "sideways"}}}}, "view.view.name: expected top, side, front or iso"},
      {{{"view", {{"background", "red\nsize = 1"}}}}, "view.view.background: expected #rrggbb"},
      {{{"view", {{"follow", 1}}}}, "view.view.follow: expected true or false"},
      {{{"page", std::string(5000, 'x')}}, "view.page: expected an object of at most 4096 bytes"},
      {{{"flight", {{"path", "loop"}}}}, "flight.path: expected line, arc, circle, helix or zigzag"},
  };
  for (const Bad& b : bad) {
    auto res = Post("/api/save", json{{"params", {{"size", "40"}}}, {"view", b.view}}.dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << b.view;
    EXPECT_EQ(json::parse(res->body)["error"], b.error) << b.view;
  }
  EXPECT_EQ(ReadAll(file_), old);
  EXPECT_EQ(ReadAll(file_ + ".view"), oldView);
}

TEST_F(StudioTest, SaveWithBackupCopiesTheOldFileFirst) {
  const std::string old = ReadAll(file_);
  json saved = PostJson("/api/save", {{"params", {{"size", "12"}}}, {"backup", true}});
  const std::string backup = saved["backup"].get<std::string>();
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(backup.rfind(file_ + ".", 0), 0u) << backup;
  EXPECT_EQ(ReadAll(backup), old);
  EXPECT_NE(ReadAll(file_).find("size = 12.00000"), std::string::npos);
}

TEST_F(StudioTest, BadSavesWriteNothing) {
  const std::string old = ReadAll(file_);
  for (const std::string& body : {std::string(R"({"params": {"size": "x"}})"), std::string(R"({"backup": 1})"),
                                  std::string(R"({"params": {"wings": "1"}})"), std::string("nonsense")}) {
    auto res = Post("/api/save", body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body << ": " << res->body;
  }
  EXPECT_EQ(ReadAll(file_), old);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"fire.trail"}));
}

TEST_F(StudioTest, SaveWritesThroughALinkToAFileAndStaysALink) {
  // Started on a link to a file: that file is the one the studio writes.
  Stop();
  const std::string elsewhere = dir_ / "elsewhere.trail";
  WriteAll(elsewhere, ReadAll(file_));
  ASSERT_EQ(unlink(file_.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), file_.c_str()), 0);
  Start(file_);
  json saved = PostJson("/api/save", {{"params", {{"size", "9"}}}});
  EXPECT_EQ(saved["saved"], file_);
  EXPECT_NE(ReadAll(elsewhere).find("size = 9.00000"), std::string::npos);
  struct stat st;
  ASSERT_EQ(lstat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"elsewhere.trail", "fire.trail"}));  // no scratch file left

  // The link is read through too: an edit of the file it leads to is seen and reloads.
  std::string text = ReadAll(elsewhere);
  text.replace(text.find("size = 9.00000"), 14, "size = 7.00000");
  WriteAll(elsewhere, text);
  EXPECT_TRUE(GetJson("/api/stamp")["changed"].get<bool>());
  EXPECT_EQ(PostJson("/api/reload", json::object())["values"]["size"], "7.00000");
}

TEST_F(StudioTest, SaveWritesOnlyTheFileItOpenedNotWhateverNowHasItsName) {
  const std::string opened = ReadAll(file_);
  const std::string victim = dir_ / "victim.txt", moved = dir_ / "moved.trail";
  struct Case {
    const char* name;
    std::function<void()> change;
    const char* reason;
  };
  const Case cases[] = {
      {"moved away and a link to another file put in its place",
       [&] {
         ASSERT_EQ(rename(file_.c_str(), moved.c_str()), 0);
         ASSERT_EQ(symlink(victim.c_str(), file_.c_str()), 0);
       },
       "the path now leads to another file"},
      {"moved away", [&] { ASSERT_EQ(rename(file_.c_str(), moved.c_str()), 0); },
       "the file the studio opened was moved or removed"},
      {"another file renamed over it",
       [&] {
         WriteAll(moved, opened);
         ASSERT_EQ(rename(moved.c_str(), file_.c_str()), 0);
       },
       "the file was replaced by another one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    std::filesystem::remove(file_);
    std::filesystem::remove(moved);
    WriteAll(file_, opened);
    WriteAll(victim, "not a parameter file\n");
    Start(file_);
    c.change();
    for (const char* backup : {"false", "true"}) {
      auto res = Post("/api/save", std::string(R"({"params": {"size": "9"}, "backup": )") + backup + "}");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 409) << res->body;
      EXPECT_NE(res->body.find("is no longer the file the studio opened (" + std::string(c.reason)), std::string::npos)
          << res->body;
    }
    EXPECT_EQ(ReadAll(victim), "not a parameter file\n");
    EXPECT_EQ(ReadAll(dir_ / "moved.trail").find("size = 9.0"), std::string::npos);
    std::set<std::string> names;
    for (const std::string& n : dir_.Names()) names.insert(n);
    for (const std::string& n : names) EXPECT_EQ(n.find(".20"), std::string::npos) << "a backup was made: " << n;
  }
  // A reload takes the file now at the path, and Save writes it again; a link to
  // another file is read by a reload but never becomes the file Save writes.
  ASSERT_EQ(PostJson("/api/reload", json::object())["values"]["size"], "22.00000");
  EXPECT_NE(PostJson("/api/save", {{"params", {{"size", "9"}}}})["saved"], nullptr);
  EXPECT_NE(ReadAll(file_).find("size = 9.00000"), std::string::npos);
  ASSERT_EQ(unlink(file_.c_str()), 0);
  WriteAll(victim, opened);
  ASSERT_EQ(symlink(victim.c_str(), file_.c_str()), 0);
  PostJson("/api/reload", json::object());
  PostJson("/api/save", {{"params", {{"size", "8"}}}}, 409);
  EXPECT_EQ(ReadAll(victim), opened);
}

TEST_F(StudioTest, EveryRequestThatChangesSomethingMustBeJson) {
  // A form or a script of another page can send text/plain without asking, and an old
  // browser sends no Origin with it.
  const std::string old = ReadAll(file_);
  const std::string body = R"({"params": {"size": "40"}})";
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data", ""}) {
    for (const char* path : {"/api/save", "/api/run", "/api/reload", "/api/export/animation"}) {
      auto res = client_->Post(path, body, type);
      ASSERT_TRUE(res) << type << " " << path;
      EXPECT_EQ(res->status, 415) << type << " " << path << ": " << res->body;
      EXPECT_NE(res->body.find("must send JSON"), std::string::npos) << res->body;
    }
  }
  EXPECT_EQ(ReadAll(file_), old);
  auto res = client_->Post("/api/save", body, "Application/JSON; charset=utf-8");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
}

TEST_F(StudioTest, SaveRefusesWhatIsNotARegularFileInTheFilesPlaceAndLeavesIt) {
  struct Case {
    const char* name;
    std::function<int(const std::string&)> make;
    std::string message;
    mode_t kind;  // what stands at the path afterwards, unfollowed
  };
  const Case cases[] = {
      {"a fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600); },
       "save: '" + file_ + "' is a fifo, not a regular file; refusing to replace it", S_IFIFO},
      {"a dangling link", [&](const std::string& p) { return symlink((dir_ / "gone.trail").c_str(), p.c_str()); },
       "save: '" + file_ + "' is a symbolic link to nothing (No such file or directory); refusing to write through it",
       S_IFLNK},
      {"a link to a device", [](const std::string& p) { return symlink("/dev/null", p.c_str()); },
       "save: '" + file_ + "' is a link to a character device, not a regular file; refusing to replace it", S_IFLNK},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(unlink(file_.c_str()), 0) << c.name;
    ASSERT_EQ(c.make(file_), 0) << c.name;
    for (const char* backup : {"false", "true"}) {
      auto res = Post("/api/save", std::string(R"({"params": {"size": "9"}, "backup": )") + backup + "}");
      ASSERT_TRUE(res) << c.name;
      EXPECT_EQ(res->status, 409) << c.name;
      EXPECT_NE(res->body.find(c.message), std::string::npos) << c.name << ": " << res->body;
    }
    struct stat st;
    ASSERT_EQ(lstat(file_.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.name;
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"fire.trail"})) << c.name << ": no copy, no scratch file";
  }
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(StudioTest, AFileEditedElsewhereIsOfferedForReloadAndReloads) {
  EXPECT_FALSE(GetJson("/api/stamp")["changed"].get<bool>());
  std::string text = ReadAll(file_);
  text.replace(text.find("size = 22.00000"), 15, "size = 5.00000");
  WriteAll(file_ + ".new", text);
  ASSERT_EQ(rename((file_ + ".new").c_str(), file_.c_str()), 0);
  EXPECT_TRUE(GetJson("/api/stamp")["changed"].get<bool>());
  json reloaded = PostJson("/api/reload", json::object());
  EXPECT_EQ(reloaded["values"]["size"], "5.00000");
  EXPECT_FALSE(GetJson("/api/stamp")["changed"].get<bool>());
  EXPECT_EQ(PostRun(json::object())["applied"]["size"], "5.00000");

  // A file that no longer reads is named with its line, and the values stay as they were.
  WriteAll(file_, "module = fly_spritetrail\nsize = huge\n");
  json refused = PostJson("/api/reload", json::object(), 400);
  EXPECT_NE(refused["error"].get<std::string>().find(":2:"), std::string::npos) << refused;
  EXPECT_EQ(PostRun(json::object())["applied"]["size"], "5.00000");
}

TEST_F(StudioTest, TexturesAreTheRenderersOwnPictures) {
  struct Case {
    const char* name;
    const char* additive;
  };
  for (const Case& c : {Case{"fire3", "1"}, Case{"smoke", "0"}, Case{"no-such-texture", "0"}}) {
    auto res = Get(std::string("/api/texture?name=") + c.name);
    ASSERT_TRUE(res) << c.name;
    ASSERT_EQ(res->status, 200) << c.name;
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(res->get_header_value("X-Additive"), c.additive) << c.name;
    const std::string path = dir_ / "t.png";
    WriteAll(path, res->body);
    Rgba8Image image;
    std::string why;
    ASSERT_TRUE(ReadPng(path, image, why)) << why;
    ShaderBank bank;
    const Texture& t = bank.ForName(c.name);
    EXPECT_EQ(image.width, t.width) << c.name;
    // The middle pixel's alpha, as the renderer samples it.
    const std::size_t mid = (static_cast<std::size_t>(t.height / 2) * t.width + t.width / 2) * 4;
    EXPECT_NEAR(image.pixels[mid + 3], t.Channel(mid + 3) * 255, 1) << c.name;
  }
  EXPECT_EQ(Get("/api/texture?name=" + std::string(64, 'x'))->status, 400);
  EXPECT_EQ(Get("/api/texture")->status, 400);
}

TEST_F(StudioTest, TheFlightExportsAsAnAnimatedWebpOrSaysWhyNot) {
  auto res = Export(R"({"width": 160, "height": 120, "view": "side", "flight": {"duration": 0.5}})");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/webp");
  const std::string& webp = res->body;
  ASSERT_GT(webp.size(), 64u);
  EXPECT_EQ(webp.substr(0, 4), "RIFF");
  EXPECT_EQ(webp.substr(8, 4), "WEBP");
  EXPECT_NE(webp.find("ANIM"), std::string::npos);
  // The frames (ANMF chunks: size, x, y, width, height, then the duration in 3 bytes) play
  // in real time: their durations add up to the flight's 500 ms, whichever frames the
  // encoder merged for being alike.
  std::size_t frames = 0;
  long total = 0;
  for (std::size_t at = webp.find("ANMF"); at != std::string::npos; at = webp.find("ANMF", at + 4)) {
    const auto* d = reinterpret_cast<const uint8_t*>(webp.data() + at + 4 + 4 + 12);
    total += d[0] | (d[1] << 8) | (d[2] << 16);
    ++frames;
  }
  EXPECT_EQ(total, 500);
  EXPECT_GT(frames, 20u);

  const BadRequest cases[] = {
      {"an unknown view", R"({"view": "below"})", "view: expected top, side, front or iso", ""},
      {"too many frames", R"({"flight": {"duration": 20, "step": 1}})", "more than 1000", ""},
      {"too large a picture", R"({"width": 4000, "height": 4000})", "at most 1280 x 960", ""},
      {"a camera without a centre", R"({"camera": {"pixelsPerUnit": 2}})", "camera: expected", ""},
      {"a camera of no scale", R"({"camera": {"pixelsPerUnit": 0, "centre": [0, 0, 0]}})", "camera: expected", ""},
      {"an orbit past the pole", R"({"camera": {"pixelsPerUnit": 2, "centre": [0, 0, 0], "orbit": {"yaw": 0, "pitch": 91}}})",
       "camera.orbit: expected", ""},
      {"an orbit without a yaw", R"({"camera": {"pixelsPerUnit": 2, "centre": [0, 0, 0], "orbit": {"pitch": 10}}})",
       "camera.orbit: expected", ""},
      {"a background that is no colour", R"({"background": "#12345g"})", "background: expected", ""},
      {"an overlay that is no flag", R"({"overlays": {"path": 1}})", "overlays.path: expected true or false", ""},
  };
  for (const BadRequest& c : cases) {
    auto bad = Post("/api/export/animation", c.body);
    ASSERT_TRUE(bad) << c.name;
    EXPECT_EQ(bad->status, 400) << c.name;
    EXPECT_NE(bad->body.find(c.message), std::string::npos) << c.name << ": " << bad->body;
  }
}

// The variants sheet: one labelled panel per value, one camera for all, as trailview
// --vary draws it; the class keeps the set's own values afterwards.
TEST_F(StudioTest, TheVariantsSheetIsOnePanelPerValueOrSaysWhyNot) {
  const json before = PostRun(json::object());
  const json body = {{"vary", {{"name", "size"}, {"values", {"4", "24", "80"}}}}, {"width", 120}, {"height", 90},
                     {"background", "#000000"}, {"overlays", {{"grid", false}}}, {"flight", {{"duration", 1}}}};
  auto res = Post("/api/sheet", body.dump());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
  Rgba8Image sheet;
  std::string why;
  ASSERT_TRUE(ReadPngBytes(res->body.data(), res->body.size(), "sheet", sheet, why)) << why;
  ASSERT_EQ(sheet.width, 360);
  ASSERT_EQ(sheet.height, 90);
  // Below the label and inside each panel's frame, the larger the size the more the
  // sprites cover, in the one framing (a panel framed alone would fill itself).
  int lit[3] = {0, 0, 0};
  for (int y = 30; y < sheet.height - 3; ++y)
    for (int x = 0; x < sheet.width; ++x) {
      const uint8_t* p = &sheet.pixels[(static_cast<std::size_t>(y) * sheet.width + x) * 4];
      if (x % 120 >= 3 && x % 120 < 117 && std::max({p[0], p[1], p[2]}) > 60) ++lit[x / 120];
    }
  EXPECT_GT(lit[0], 0);
  EXPECT_GT(lit[1], lit[0] * 3) << lit[0] << " " << lit[1];
  EXPECT_GT(lit[2], lit[1] * 3) << lit[1] << " " << lit[2];
  json grid = body;
  grid["columns"] = 2;
  auto res2 = Post("/api/sheet", grid.dump());
  ASSERT_TRUE(res2);
  ASSERT_EQ(res2->status, 200) << res2->body;
  ASSERT_TRUE(ReadPngBytes(res2->body.data(), res2->body.size(), "sheet", sheet, why)) << why;
  EXPECT_EQ(sheet.width, 240);
  EXPECT_EQ(sheet.height, 180);
  EXPECT_EQ(PostRun(json::object())["applied"], before["applied"]);

  const std::string vary = R"("vary": {"name": "size", "values": ["1", "2"]})";
  const BadRequest cases[] = {
      {"no vary", R"({"width": 120, "height": 90})", "vary: expected {name", ""},
      {"one value", R"({"vary": {"name": "size", "values": ["1"]}, "width": 120, "height": 90})",
       "vary.values: expected 2 to 8 values", "size"},
      {"nine values", R"({"vary": {"name": "size", "values": ["1","2","3","4","5","6","7","8","9"]}, "width": 120, "height": 90})",
       "vary.values: expected 2 to 8 values", "size"},
      {"a value on two lines", R"({"vary": {"name": "size", "values": ["1", "2\n3"]}, "width": 120, "height": 90})",
       "on one line", "size"},
      {"a name the class lacks", R"({"vary": {"name": "wings", "values": ["1", "2"]}, "width": 120, "height": 90})",
       "vary wings=1", "wings"},
      {"a value the class refuses", R"({"vary": {"name": "size", "values": ["1", "big"]}, "width": 120, "height": 90})",
       "vary size=big", "size"},
      {"too large a panel", "{" + vary + R"(, "width": 641, "height": 480})", "from 32 x 24 to 640 x 480", ""},
      {"too small a panel", "{" + vary + R"(, "width": 120, "height": 20})", "from 32 x 24 to 640 x 480", ""},
      {"too many columns", "{" + vary + R"(, "width": 120, "height": 90, "columns": 9})", "columns", ""},
  };
  for (const BadRequest& c : cases) {
    auto bad = Post("/api/sheet", c.body);
    ASSERT_TRUE(bad) << c.name;
    EXPECT_EQ(bad->status, 400) << c.name << ": " << bad->body;
    json answer = json::parse(bad->body, nullptr, false);
    EXPECT_NE(answer.value("error", "").find(c.message), std::string::npos) << c.name << ": " << bad->body;
    EXPECT_EQ(answer.value("parameter", ""), c.parameter) << c.name;
  }
  EXPECT_EQ(PostRun(json::object())["applied"], before["applied"]);
  EXPECT_EQ(ReadAll(file_), ReadAll(ExamplePath("fire.trail")));
}

TEST_F(StudioTest, ValuesWithALineBreakOrANulAreRefusedWhereTheyEnter) {
  // Saved raw, "smoke\nmodule = injected" would be read back as a module line of its own.
  const std::string old = ReadAll(file_);
  const std::string values[] = {"smoke\nmodule = injected", "smoke\rx", std::string("smoke\0x", 7)};
  for (const std::string& value : values) {
    const json body = {{"params", {{"size", "30"}, {"shader", value}}}};
    for (const char* path : {"/api/save", "/api/run", "/api/export/animation"}) {
      SCOPED_TRACE(path);
      json refused = PostJson(path, body, 400);
      EXPECT_EQ(refused["parameter"], "shader") << refused;
      EXPECT_EQ(refused["error"].get<std::string>().rfind("params.shader: ", 0), 0u) << refused;
    }
  }
  EXPECT_EQ(ReadAll(file_), old);
  EXPECT_EQ(PostJson("/api/reload", json::object())["module"], "fly_spritetrail");
}

TEST_F(StudioTest, UnknownNamesAreRefusedAtTheFirstBeforeAnyWork) {
  // 80,000 names the class does not have, 950 KB: refused at the first, in the order the
  // values are read, with the file and the class as they were.
  const std::string old = ReadAll(file_);
  std::string body = R"({"params": {"size": "30")";
  char name[16];
  for (int i = 0; i < 80000; ++i) {
    std::snprintf(name, sizeof name, "u%05d", i);
    body += std::string(",\"") + name + "\":\"\"";
  }
  body += "}}";
  ASSERT_GT(body.size(), 900u * 1000);
  for (const char* path : {"/api/save", "/api/run"}) {
    auto res = Post(path, body);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 400) << path;
    const json refused = json::parse(res->body);
    EXPECT_EQ(refused["error"], "unknown parameter 'u00000'") << path;
    EXPECT_EQ(refused["parameter"], "u00000") << path;
  }
  EXPECT_EQ(ReadAll(file_), old);
  EXPECT_EQ(PostRun(json::object())["applied"]["size"], "22.00000");
}

TEST(MergeValues, MatchesNamesWithoutRegardToCaseInOnePass) {
  // Sizes at which matching every given name against every held one would not end in
  // the test's time: 100,000 of each.
  ParamValues base, given;
  char name[16];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(name, sizeof name, "name_%06d", i);
    base[name] = "old";
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    given[upper] = std::to_string(i);
  }
  ParamValues out;
  std::string unknown;
  ASSERT_TRUE(MergeValues(base, given, out, unknown));
  ASSERT_EQ(out.size(), base.size());
  EXPECT_EQ(out["name_000007"], "7");  // kept as the held values spell it
  EXPECT_EQ(out["name_099999"], "99999");
  given["NAME_X"] = "1";
  given["NAME_Y"] = "1";
  EXPECT_FALSE(MergeValues(base, given, out, unknown));
  EXPECT_EQ(unknown, "NAME_X");
}

// A started export, and its status until a test of it says enough.
json StatusOf(httplib::Client& client, const json& job) {
  auto res = client.Get(job["status"].get<std::string>().c_str());
  return res ? json::parse(res->body, nullptr, false) : json();
}

TEST_F(StudioTest, AnExportRendersApartWithProgressAndCanBeCancelled) {
  // 1000 frames of 1280 x 960: long enough that everything below happens while it renders.
  const std::string big = R"({"width": 1280, "height": 960, "flight": {"duration": 16, "step": 16}})";
  json job = PostJson("/api/export/animation", json::parse(big), 202);
  ASSERT_TRUE(job.contains("status")) << job;
  EXPECT_EQ(job["frames"], 1000);
  // Other requests are answered meanwhile, and a second export waits its turn.
  EXPECT_EQ(GetJson("/api/state")["file"], file_);
  EXPECT_FALSE(GetJson("/api/stamp")["changed"].get<bool>());
  ASSERT_TRUE(Get("/"));
  json busy = PostJson("/api/export/animation", json::object(), 429);
  EXPECT_EQ(busy["job"], job["job"]);
  json status = StatusOf(*client_, job);
  EXPECT_EQ(status["state"], "running") << status;
  EXPECT_EQ(status["total"], 1000);
  EXPECT_LT(status["done"].get<int>(), 1000);
  auto early = Get(job["result"].get<std::string>());
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, 409);

  json cancelled = PostJson(job["cancel"].get<std::string>(), json::object());
  EXPECT_EQ(cancelled["job"], job["job"]);
  for (int i = 0; i < 3000 && status["state"] == "running"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = StatusOf(*client_, job);
  }
  EXPECT_EQ(status["state"], "cancelled") << status;
  auto result = Get(job["result"].get<std::string>());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 409);
  EXPECT_NE(result->body.find("cancelled"), std::string::npos) << result->body;
  EXPECT_EQ(Get("/api/export/999")->status, 404);
  // The next export starts and finishes.
  auto next = Export(R"({"width": 64, "height": 48, "flight": {"duration": 0.2}})");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200) << next->body;
  EXPECT_EQ(next->body.substr(0, 4), "RIFF");
}

TEST_F(StudioTest, SlowClientsLeaveTheRestAnswered) {
  // More connections than the old worker pool had, each sending its request a byte at
  // a time, slower than any browser but inside the read timeout for every byte.
  const std::string request = "GET /api/state HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n";
  std::vector<int> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(RawConnection());
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    for (std::size_t at = 0; at < request.size() && !done; ++at) {
      for (int sock : slow) send(sock, &request[at], 1, MSG_NOSIGNAL);
      for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every slow one has a worker
  httplib::Client quick("127.0.0.1", server_->Port());
  quick.set_read_timeout(10, 0);
  auto res = quick.Get("/api/state");
  done = true;
  drip.join();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  for (int sock : slow) close(sock);

  // A connection that stops sending half-way is closed by the read timeout (whatever it
  // is answered first), well before the client's own 10 s.
  const int stalled = RawConnection(10);
  const std::string half = "GET /api/state HTTP/1.1\r\nHo";
  send(stalled, half.data(), half.size(), MSG_NOSIGNAL);
  char buffer[4096];
  ssize_t n;
  while ((n = recv(stalled, buffer, sizeof buffer, 0)) > 0) {
  }
  EXPECT_EQ(n, 0) << "the server still holds a connection that sends nothing";
  close(stalled);
}

class StudioWithShaderFolderTest : public StudioTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "shaders");
    Rgba8Image glow;
    glow.width = glow.height = 4;
    glow.pixels.assign(4 * 4 * 4, 200);
    std::string why;
    ASSERT_TRUE(WritePngAtomic(dir_ / "shaders/Glow.png", glow, why)) << why;
    Start("", dir_ / "shaders");
  }
};

TEST_F(StudioWithShaderFolderTest, OffersTheFoldersTexturesBesideTheBuiltIns) {
  json names = GetJson("/api/state")["shaderNames"];
  EXPECT_NE(std::find(names.begin(), names.end(), "glow"), names.end()) << names;
  EXPECT_NE(std::find(names.begin(), names.end(), "'0'15'fire%d"), names.end()) << names;
  auto res = Get("/api/texture?name=glow");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const std::string path = dir_ / "glow-back.png";
  WriteAll(path, res->body);
  Rgba8Image back;
  std::string why;
  ASSERT_TRUE(ReadPng(path, back, why)) << why;
  EXPECT_EQ(back.width, 4);
}

// The picker's list: the built-ins and example flipbooks first, then the folder's
// pictures and the flipbooks their numbers make.
TEST(ShaderChoices, TheFoldersNumberedPicturesMakeFlipbooks) {
  const std::vector<std::string> folder = {"flame0", "flame1", "flame2", "flame4", "glow",  "puff01",
                                           "puff02", "puff03", "puff7",  "x9",     "9lives", "a1"};
  std::map<std::string, std::vector<std::string>> got;
  std::vector<std::string> order;
  for (const ShaderChoice& c : ShaderChoicesFor(folder)) {
    got[c.text] = c.frames;
    order.push_back(c.text);
  }
  ASSERT_GE(order.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 7),
            (std::vector<std::string>{"disc", "ring", "spark", "smoke", "fire", "'0'15'fire%d", "'1'8'spark%d"}));
  EXPECT_EQ(got["'0'15'fire%d"].size(), 16u);
  EXPECT_EQ(got["'0'15'fire%d"].back(), "fire15");
  EXPECT_EQ(got["'1'8'spark%d"].front(), "spark1");
  // Each picture is offered by itself too.
  for (const std::string& name : folder) EXPECT_EQ(got[name], std::vector<std::string>{name}) << name;
  // A book runs while the numbers follow on from the lowest; the width of a padded number is its own book.
  EXPECT_EQ(got["'0'2'flame%d"], (std::vector<std::string>{"flame0", "flame1", "flame2"}));
  EXPECT_EQ(got["'1'3'puff%02d"], (std::vector<std::string>{"puff01", "puff02", "puff03"}));
  EXPECT_FALSE(got.count("'7'7'puff%d")) << "one picture is no flipbook";
  EXPECT_EQ(order.size(), 7 + folder.size() + 2) << "no other book: x9, 9lives and a1 stand alone";
  // A text longer than a parameter holds is not offered.
  const std::string longStem(62, 'q');
  for (const ShaderChoice& c : ShaderChoicesFor({longStem + "1", longStem + "2"}))
    EXPECT_LE(c.text.size(), kMaxTextLength) << c.text;
}

TEST_F(StudioWithShaderFolderTest, StateGivesThePickerEachChoiceWithTheTexturesItDrawsWith) {
  json shaders = GetJson("/api/state")["shaders"];
  std::map<std::string, json> frames;
  for (const json& c : shaders) frames[c["text"].get<std::string>()] = c["frames"];
  EXPECT_EQ(frames["glow"], json::array({"glow"}));
  EXPECT_EQ(frames["'1'8'spark%d"].size(), 8u);
  // Every frame is a texture the server draws: none of them is the checker of a missing one.
  auto missing = Get("/api/texture?name=no_such_picture");
  ASSERT_TRUE(missing);
  for (const std::string frame : {"fire0", "fire15", "spark8", "glow"}) {
    auto res = Get("/api/texture?name=" + frame);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body, missing->body) << frame;
  }
}

class StudioWithoutFileTest : public StudioTest {
 protected:
  void SetUp() override { Start(""); }
};

TEST_F(StudioWithoutFileTest, RunsOnTheClassDefaultsAndHasNothingToSave) {
  json state = GetJson("/api/state");
  EXPECT_FALSE(state["canSave"].get<bool>());
  json run = PostRun(json::object());
  EXPECT_GT(run["frames"].size(), 0u);
  json refused = PostJson("/api/save", {{"params", {{"size", "3"}}}}, 400);
  EXPECT_NE(refused["error"].get<std::string>().find("without a file"), std::string::npos);
}

}  // namespace
}  // namespace trailview::studio
