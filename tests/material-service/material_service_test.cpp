/*
 * Tests the material service end to end over HTTP on loopback: collection of jokes and captioned
 * pictures, uploads stored under the MD5 of their bytes, computed picture names, and the limits on
 * credentials, paths, sizes, memory and connections. Each MaterialServiceTest builds a small
 * catalogue in a temporary folder in SetUp, may adjust ServiceOptions, and then calls start, which
 * attaches a log sink and binds an ephemeral port. Requests go through httplib clients with URL
 * encoding turned off, or through RawClient when a test needs malformed heads, slow sends or many
 * open connections at once. Log lines are gathered under a mutex because the service writes them
 * from its own threads.
 */
#include "material_service.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.hpp"
#include "common/temp_dir.hpp"
#include "raw_client.hpp"

namespace fs = std::filesystem;
using quillary::service::MaterialService;
using quillary::service::ServiceOptions;
using quillary::testing::TempDir;

namespace {

// Creates parent folders first, so catalogue subfolders need no setup of their own.
void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Reads the whole file as raw bytes; an absent file gives an empty string.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Picture-like bytes of a given size, zero bytes included.
std::string pictureBytes(std::size_t size, char seed = 1) {
  // The GIF signature, then (i * 31 + seed) mod 256 for each later position, so different seeds
  // give different bytes and MD5 keys; at i = 6 with seed 1 the byte is 187. A size under six
  // leaves the loop empty and resize cuts the signature short.
  std::string bytes = "GIF89a";
  for (std::size_t i = bytes.size(); i < size; ++i)
    bytes += static_cast<char>((i * 31 + seed) % 256);
  bytes.resize(size);
  return bytes;
}

// Thirty-two lower-case hex digits, the form an upload key must have.
const std::string kKey = "0123456789abcdef0123456789abcdef";
const std::string kJoke = "小明说：我数学不好，但是数钱很快。老师说：那你先把作业数清楚。";

class MaterialServiceTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path root = dir / "catalogue";
  // Declared before the service, so that they outlive its last log line.
  std::mutex logMutex;
  std::vector<std::string> logLines;
  std::unique_ptr<MaterialService> service;

  // Only the root is set; tests needing a token, caps or time-outs copy this and change it.
  ServiceOptions options() const {
    ServiceOptions o;
    o.root = root;
    return o;
  }

  // Four catalogue folders: jokes, captioned pictures, network pictures and quiz pictures, the
  // JPEG and PNG files starting with their format signatures; tests needing another catalogue
  // change files before start.
  void SetUp() override {
    fs::create_directories(root);
    writeFile(root / "jokes" / "one.txt", kJoke + "\n");
    writeFile(root / "pictures" / "会跳舞的猫.gif", pictureBytes(6000, 1));
    writeFile(root / "network" / "海边.jpg", "\xFF\xD8\xFF" + pictureBytes(7000, 2));
    writeFile(root / "quiz" / "题目.png", "\x89PNG\r\n\x1a\n" + pictureBytes(5100, 3));
  }

  void start() { start(options()); }
  void start(ServiceOptions o) {
    // The lock is needed because the service calls the sink from its worker threads.
    o.log = [this](std::string_view line) {
      std::lock_guard lock(logMutex);
      logLines.emplace_back(line);
    };
    service = std::make_unique<MaterialService>(std::move(o));
    // A failed ASSERT here only returns from this helper, so the calling test goes on with a
    // service that is not listening.
    ASSERT_GT(service->startOnEphemeralPort(), 0) << service->setupError();
  }

  // A fresh client on each call; tests that need one connection across requests keep the returned
  // client and turn keep-alive on.
  httplib::Client client() {
    httplib::Client c(service->baseUrl());
    c.set_url_encode(false);  // paths go out exactly as written
    c.set_tcp_nodelay(true);
    return c;
  }

  // Type and token go out unescaped as given, so an empty token sends "token=" with nothing after
  // it.
  httplib::Result collect(const std::string& type, const std::string& token) {
    return client().Post("/api/getgif", "type=" + type + "&token=" + token,
                         "application/x-www-form-urlencoded");
  }

  // An upload the way the program sends it: GET, the picture as body.
  httplib::Result uploadByGet(httplib::Client& c, const std::string& query, const std::string& body,
                              const httplib::Headers& headers = {}) {
    // Built by hand so that a GET can carry the picture as its body.
    httplib::Request req;
    req.method = "GET";
    req.path = "/geturl?" + query;
    req.headers = headers;
    req.body = body;
    req.set_header("Content-Type", "application/octet-stream");
    return c.send(req);
  }

  int status(const std::string& path) {
    auto res = client().Get(path.c_str());
    // -1 stands for no answer at all, apart from any HTTP status.
    return res ? res->status : -1;
  }
};

TEST_F(MaterialServiceTest, CollectionRepliesAreUtf8JsonWithBodyAndImg) {
  auto o = options();
  o.token = "ab";
  start(o);

  auto joke = collect("duanzi", "ab");
  ASSERT_TRUE(joke);
  EXPECT_EQ(joke->status, 200);
  auto j = nlohmann::json::parse(joke->body);
  // Stored as the program keeps text: no trailing line break.
  EXPECT_EQ(j.at("body").get<std::string>(), kJoke);
  // A joke reply still carries img, as an empty string.
  EXPECT_EQ(j.at("img").get<std::string>(), "");

  auto picture = collect("duanzigif", "ab");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  auto p = nlohmann::json::parse(picture->body);
  // The caption is the picture's file name without its extension.
  EXPECT_EQ(p.at("body").get<std::string>(), "会跳舞的猫");
  auto img = p.at("img").get<std::string>();
  ASSERT_TRUE(img.starts_with(service->baseUrl() + "/")) << img;
  EXPECT_TRUE(img.ends_with(".gif")) << img;  // the program takes the extension from the link

  // The link is absolute; dropping the base URL leaves the path to ask the same service for.
  auto download = client().Get(img.substr(service->baseUrl().size()).c_str());
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  EXPECT_EQ(download->body, readFile(root / "pictures" / "会跳舞的猫.gif"));
  // The content type follows the file's extension.
  EXPECT_EQ(download->get_header_value("Content-Type"), "image/gif");
}

TEST_F(MaterialServiceTest, CollectionChecksTokenAndType) {
  auto o = options();
  o.token = "ab";
  start(o);
  // Order of parameters does not matter; the token is compared whole and case-sensitively, a
  // missing or empty token is 403, and an unknown or missing type is 400 even with the right
  // token.
  struct Case {
    std::string body;
    int status;
  } cases[] = {
      {"type=duanzi&token=ab", 200}, {"token=ab&type=duanzigif", 200},
      {"type=duanzi&token=AB", 403}, {"type=duanzi&token=abc", 403},
      {"type=duanzi&token=", 403},   {"type=duanzi", 403},
      {"type=other&token=ab", 400},  {"token=ab", 400},
  };
  for (const auto& c : cases) {
    auto res = client().Post("/api/getgif", c.body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, c.status) << c.body;
  }
}

TEST_F(MaterialServiceTest, JokesAreNormalisedAndUnreadableOnesLeftOut) {
  fs::remove_all(root / "jokes");
  // A byte-order mark and bare line feeds; a second file that is not UTF-8 (GBK bytes).
  writeFile(root / "jokes" / "a.txt", "\xEF\xBB\xBF第一行\n第二行\n\n");
  writeFile(root / "jokes" / "b.txt", "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7");
  start();
  // Ten draws all give the readable file: the byte-order mark and trailing blank lines are dropped
  // and the lines joined with CRLF, while the file that is not UTF-8 is never offered.
  for (int i = 0; i < 10; ++i) {
    auto res = collect("duanzi", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(nlohmann::json::parse(res->body).at("body").get<std::string>(), "第一行\r\n第二行");
  }
}

// With both folders gone each type answers 404 yet still sends JSON with both members present and
// empty.
TEST_F(MaterialServiceTest, EmptyCatalogueAnswersWithEmptyMembers) {
  fs::remove_all(root / "jokes");
  fs::remove_all(root / "pictures");
  start();
  for (const char* type : {"duanzi", "duanzigif"}) {
    auto res = collect(type, "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    auto j = nlohmann::json::parse(res->body);
    EXPECT_EQ(j.at("body"), "");
    EXPECT_EQ(j.at("img"), "");
  }
}

TEST_F(MaterialServiceTest, UploadsAreStoredUnderTheirOwnMd5AndServedBackByteForByte) {
  start();
  auto c = client();
  c.set_keep_alive(true);  // a GET body left unread would spoil the next request on the line
  auto first = pictureBytes(3000, 7);
  auto second = pictureBytes(4000, 9);
  auto firstKey = quillary::service::md5Hex(first);
  auto secondKey = quillary::service::md5Hex(second);
  auto link = [&](const std::string& key) {
    return service->baseUrl() + "/uploads/" + key + ".jpg";
  };

  // The key matches the bytes, so the answer is the link built from it.
  auto up1 = uploadByGet(c, "file=" + firstKey, first);
  ASSERT_TRUE(up1);
  EXPECT_EQ(up1->status, 200);
  EXPECT_EQ(up1->body, link(firstKey));

  // Upper-case keys are accepted; links are lower-case.
  std::string upperKey = secondKey;
  std::transform(upperKey.begin(), upperKey.end(), upperKey.begin(), ::toupper);
  // Sent by POST this time: uploads are accepted by both methods.
  auto up2 = c.Post(("/geturl?file=" + upperKey).c_str(), second, "application/octet-stream");
  ASSERT_TRUE(up2);
  EXPECT_EQ(up2->status, 200);
  EXPECT_EQ(up2->body, link(secondKey));

  // A key that names other bytes (the first picture's link) cannot replace that picture:
  // the upload is stored under its own bytes' key and answered with that link.
  auto replace = uploadByGet(c, "file=" + firstKey, second);
  ASSERT_TRUE(replace);
  EXPECT_EQ(replace->status, 200);
  EXPECT_EQ(replace->body, link(secondKey));

  // The first picture still answers with its own bytes after the attempted replacement.
  EXPECT_EQ(c.Get(("/uploads/" + firstKey + ".jpg").c_str())->body, first);
  EXPECT_EQ(c.Get(("/uploads/" + secondKey + ".jpg").c_str())->body, second);

  // Only the two pictures were written, and only below the root.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root / "uploads"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{firstKey + ".jpg", secondKey + ".jpg"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(MaterialServiceTest, UploadKeyMustBe32HexDigits) {
  start();
  auto c = client();
  // Each query breaks one rule: empty, 31 or 33 digits, a digit that is not hex, path segments,
  // encoded slashes, a repeated file parameter, or no file parameter at all; each must get 400.
  const std::string queries[] = {
      "file=",
      "file=" + kKey.substr(1),
      "file=" + kKey + "0",
      "file=0123456789abcdef0123456789abcdeg",
      "file=../../../../../tmp/quillary-escape",
      "file=..%2f..%2f0123456789abcdef01234567",
      "file=" + kKey + "&file=" + std::string(32, 'a'),
      "other=" + kKey,
  };
  for (const auto& q : queries) {
    auto res = uploadByGet(c, q, pictureBytes(2000));
    ASSERT_TRUE(res) << q;
    EXPECT_EQ(res->status, 400) << q;
  }
  // The uploads folder may be absent or present and empty; either way nothing was written.
  EXPECT_FALSE(fs::exists(root / "uploads") && !fs::is_empty(root / "uploads"));
}

TEST_F(MaterialServiceTest, UploadWithoutBodyIsRefused) {
  start();
  auto c = client();
  // An empty body gets 400 and leaves nothing served under that key.
  auto res = uploadByGet(c, "file=" + kKey, "");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(status("/uploads/" + kKey + ".jpg"), 404);
}

TEST_F(MaterialServiceTest, UploadOverTheCapGets413ByGetAndPost) {
  auto o = options();
  o.maxUploadBytes = 10000;
  start(o);
  auto c = client();
  c.set_keep_alive(true);

  // A body of exactly maxUploadBytes is accepted, so the cap is inclusive; 10001 bytes is one over
  // it.
  auto atCap = uploadByGet(c, "file=" + kKey, pictureBytes(10000));
  ASSERT_TRUE(atCap);
  EXPECT_EQ(atCap->status, 200);

  // Thirty-two 'b' digits are a well-formed key, so the 413 comes from the size alone.
  std::string bigKey(32, 'b');
  auto overByGet = uploadByGet(c, "file=" + bigKey, pictureBytes(10001));
  ASSERT_TRUE(overByGet);
  EXPECT_EQ(overByGet->status, 413);
  auto overByPost =
      client().Post(("/geturl?file=" + bigKey).c_str(), pictureBytes(10001), "image/gif");
  ASSERT_TRUE(overByPost);
  EXPECT_EQ(overByPost->status, 413);
  // Checked under the MD5 of the refused bytes, the name they would have been stored under.
  EXPECT_FALSE(
      fs::exists(root / "uploads" / (quillary::service::md5Hex(pictureBytes(10001)) + ".jpg")));

  // The line is still usable after a refused upload.
  auto after = c.Get("/img/zhili/num.txt");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

TEST_F(MaterialServiceTest, CredentialsGuardUploads) {
  // The file mixes a comment line, a CRLF line, a blank line and one with surrounding spaces; the
  // cases show comments and blanks are ignored, CR and spaces trimmed, the cookie must be named km
  // and its value must match a line whole, among other cookies too.
  writeFile(dir / "credentials", "# team members\nalpha-7\r\n\n  beta-8  \n");
  auto o = options();
  o.credentialsFile = dir / "credentials";
  start(o);
  auto c = client();
  struct Case {
    std::string cookie;
    int status;
  } cases[] = {
      {"", 401},
      {"km=", 401},
      {"km=alpha", 401},
      {"km=alpha-77", 401},
      {"km=# team members", 401},
      {"kmx=alpha-7", 401},
      {"km=alpha-7", 200},
      {"km=beta-8", 200},
      {"lang=zh; km=alpha-7", 200},
  };
  for (const auto& k : cases) {
    httplib::Headers headers;
    if (!k.cookie.empty()) headers.emplace("Cookie", k.cookie);
    auto res = uploadByGet(c, "file=" + kKey, pictureBytes(2000), headers);
    ASSERT_TRUE(res) << k.cookie;
    EXPECT_EQ(res->status, k.status) << k.cookie;
  }
  // A refused upload is not checked further and stores nothing.
  auto refused = uploadByGet(c, "file=bad", pictureBytes(2000));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
}

TEST_F(MaterialServiceTest, UnreadableCredentialsFileStopsTheStart) {
  auto o = options();
  // An absent file sets setupError at construction and start returns -1; a file with only blank
  // and comment lines gives -1 too.
  o.credentialsFile = dir / "absent";
  MaterialService missing(o);
  EXPECT_FALSE(missing.setupError().empty());
  EXPECT_EQ(missing.startOnEphemeralPort(), -1);
  writeFile(dir / "blank", "\n# nobody yet\n");
  o.credentialsFile = dir / "blank";
  MaterialService blank(o);
  EXPECT_EQ(blank.startOnEphemeralPort(), -1);
}

TEST_F(MaterialServiceTest, ComputedPictureNamesResolveAndOthersDoNot) {
  start();
  struct Case {
    std::string path;
    int status;
  } cases[] = {
      {"/wlmn/6bee317bb2e9d835261c01a1e1c55874.jpg", 200},  // morvandel1
      {"/wlmn/ca2cb460f265c673754b9eacf451a31b.jpg", 200},  // morvandel999
      {"/wlmn/CA2CB460F265C673754B9EACF451A31B.jpg", 200},
      {"/wlmn/ce33de1afeba286b8cb3e4da290763e6.jpg", 404},       // morvandel0
      {"/wlmn/03ee44f232652190773bff3521118480.jpg", 404},       // morvandel1000
      {"/img/zhili/4352d88a78aa39750bf70cd6f27bcaa5.jpg", 200},  // 1 as four little-endian bytes
      {"/img/zhili/ac8aaaea2b609745c410abc9c2fc3851.jpg", 200},  // 86
      {"/img/zhili/f1d3ff8443297732862df21dc4e57262.jpg",
       200},  // 0, drawn when the count is unknown
      {"/img/zhili/228f3022de3bc44ace8409f4f75f294e.jpg", 404},  // 87
      {"/img/zhili/a54f0041a9e15b050f25c463f1db7449.jpg", 404},  // -1
      {"/img/zhili/6bee317bb2e9d835261c01a1e1c55874.jpg", 404},  // a network name
      {"/wlmn/4352d88a78aa39750bf70cd6f27bcaa5.jpg", 404},       // a quiz name
      {"/uploads/" + kKey + ".jpg", 404},
  };
  // Network names resolve for the numbers 1 to 999, upper-case hex included, and quiz names for 0
  // to 86; each kind answers only under its own path, and an upload key with nothing uploaded is
  // 404.
  for (const auto& c : cases) EXPECT_EQ(status(c.path), c.status) << c.path;

  auto network = client().Get("/wlmn/6bee317bb2e9d835261c01a1e1c55874.jpg");
  EXPECT_EQ(network->body, readFile(root / "network" / "海边.jpg"));
  EXPECT_EQ(network->get_header_value("Content-Type"), "image/jpeg");
  // A quiz name serves the PNG unchanged although the link ends in .jpg.
  auto quiz = client().Get("/img/zhili/ac8aaaea2b609745c410abc9c2fc3851.jpg");
  EXPECT_EQ(quiz->body, readFile(root / "quiz" / "题目.png"));
  auto count = client().Get("/img/zhili/num.txt");
  // num.txt answers with the quiz picture count as decimal text.
  EXPECT_EQ(count->body, std::to_string(quillary::kQuizPictureCount));
}

TEST_F(MaterialServiceTest, EveryNetworkNameMapsOntoTheFewPicturesHeld) {
  fs::remove_all(root / "network");  // falls back to the captioned pictures
  writeFile(root / "pictures" / "第二张.jpg", "\xFF\xD8\xFF" + pictureBytes(6000, 5));
  start();
  auto c = client();
  c.set_keep_alive(true);
  std::set<std::string> seen;
  // With two captioned pictures standing in, every one of the kNetworkPictureCount names must
  // resolve, and the bodies seen must be exactly those two pictures.
  for (int n = 1; n <= quillary::kNetworkPictureCount; ++n) {
    auto res = c.Get(("/wlmn/" + quillary::service::networkPictureName(n) + ".jpg").c_str());
    ASSERT_TRUE(res && res->status == 200) << n;
    seen.insert(res->body);
  }
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(MaterialServiceTest, NothingOutsideTheRootIsServed) {
  writeFile(dir / "secret.txt", "outside the catalogue");
  writeFile(dir / "outside.gif", pictureBytes(6000, 4));
  // Links inside the root that point outside it: one among the pictures and one in place of an
  // upload.
  fs::create_symlink(dir / "outside.gif", root / "pictures" / "外面.gif");
  fs::create_directories(root / "uploads");
  fs::create_symlink(dir / "secret.txt", root / "uploads" / (kKey + ".jpg"));
  start();

  // Plain and percent-encoded dot segments under each served prefix, the linked upload, catalogue
  // folders asked for directly, and the name the linked picture would have under /pictures; each
  // must be 404 and no reply may hold the outside file's text.
  const std::string paths[] = {
      "/wlmn/../../secret.txt",
      "/wlmn/%2e%2e/%2e%2e/secret.txt",
      "/pictures/..%2f..%2fsecret.txt",
      "/uploads/%2e%2e%2f%2e%2e%2fsecret.txt",
      "/uploads/" + kKey + ".jpg",  // a link out of the root
      "/img/zhili/..%2f..%2f..%2fsecret.txt",
      "/jokes/one.txt",
      "/catalogue/jokes/one.txt",
      "/secret.txt",
      "/pictures/" + quillary::service::md5Hex("外面.gif") + ".gif",
  };
  for (const auto& p : paths) {
    auto res = client().Get(p.c_str());
    ASSERT_TRUE(res) << p;
    EXPECT_EQ(res->status, 404) << p;
    EXPECT_EQ(res->body.find("outside"), std::string::npos) << p;
  }
  // The linked picture is never offered by collection either.
  for (int i = 0; i < 20; ++i) {
    auto j = nlohmann::json::parse(collect("duanzigif", "")->body);
    EXPECT_EQ(j.at("body"), "会跳舞的猫");
  }
}

// The uploads folder itself links outside: the service answers 500 instead of writing there, and
// the target folder stays empty.
TEST_F(MaterialServiceTest, UploadsFolderLinkedOutOfTheRootIsNotWritten) {
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere", root / "uploads");
  start();
  auto c = client();
  auto res = uploadByGet(c, "file=" + kKey, pictureBytes(2000));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(MaterialServiceTest, LogHasOneLinePerRequestWithoutSecrets) {
  writeFile(dir / "credentials", "cookie-secret-42\n");
  auto o = options();
  o.token = "tk-secret-17";
  o.credentialsFile = dir / "credentials";
  start(o);
  collect("duanzi", "tk-secret-17");
  auto c = client();
  uploadByGet(c, "file=" + kKey, pictureBytes(2000), {{"Cookie", "km=cookie-secret-42"}});
  // The path carries an encoded line feed followed by text shaped like a log line; the log must
  // show it escaped as \x0a with %20 decoded to spaces, so it cannot begin a line of its own.
  client().Get("/wlmn/%0A2000-01-01%20forged%20line");
  service->stop();  // a line is written after its answer is sent

  std::lock_guard lock(logMutex);
  std::vector<std::string> requests;
  for (const auto& line : logLines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // Request lines are those holding " /"; the other lines are only checked for secrets and line
    // feeds.
    if (line.find(" /") != std::string::npos) requests.push_back(line);
  }
  // A line is written once its answer is out, so lines of quick requests may swap places.
  std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) {
    // Sorting on the text from the path on gives a fixed order: /api, /geturl, /wlmn.
    return a.substr(a.find(" /")) < b.substr(b.find(" /"));
  });
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].find("POST /api/getgif 200 "), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find("GET /geturl 200 "), std::string::npos) << requests[1];
  EXPECT_NE(requests[2].find("GET /wlmn/\\x0a2000-01-01 forged line 404 "), std::string::npos)
      << requests[2];
}

TEST_F(MaterialServiceTest, ServesManyRequestsAtOnce) {
  start();
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  // Eight threads of 25 requests each, alternating collection and upload; each thread uploads its
  // own bytes, seeded by t, under a key that differs from the others only in its last digit.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      auto c = client();
      c.set_keep_alive(true);
      for (int i = 0; i < 25; ++i) {
        auto res = (i % 2) ? c.Post("/api/getgif",
                                    "type=duanzigif&token=", "application/x-www-form-urlencoded")
                           : uploadByGet(c, "file=" + std::string(31, 'a') + "0123456789abcdef"[t],
                                         pictureBytes(3000, static_cast<char>(t)));
        if (res && res->status == 200) ++ok;
      }
    });
  }
  for (auto& th : threads) th.join();
  // 8 threads times 25 requests is 200, so every request must have got 200.
  EXPECT_EQ(ok.load(), 200);
}

TEST_F(MaterialServiceTest, RangesNeverMakeAnAnswerLargerThanTheFile) {
  // 3 + 400000 bytes, so repeated ranges would add up to far more than the file.
  writeFile(root / "network" / "海边.jpg", "\xFF\xD8\xFF" + pictureBytes(400000, 2));
  start();
  const std::string path = "/wlmn/6bee317bb2e9d835261c01a1e1c55874.jpg";
  const auto whole = readFile(root / "network" / "海边.jpg");
  std::string wholeTimes100 = "bytes=0-";
  // One header repeats the whole range 101 times, the other holds 1001 two-byte ranges; both, like
  // the short two-range header, get the whole file once with 200, while a single range gets 206
  // with just its slice and "-5" means the last five bytes.
  for (int i = 0; i < 100; ++i) wholeTimes100 += ",0-" + std::to_string(whole.size() - 1);
  std::string tiny1000 = "bytes=0-1";
  for (int i = 0; i < 1000; ++i) tiny1000 += ",0-1";
  struct Case {
    std::string range;
    int status;
    std::string body;
  } cases[] = {
      {wholeTimes100, 200, whole},  // many ranges: the whole file once
      {tiny1000, 200, whole},
      {"bytes=0-1,5-9", 200, whole},
      {"bytes=10-19", 206, whole.substr(10, 10)},
      {"bytes=-5", 206, whole.substr(whole.size() - 5)},
  };
  for (const auto& c : cases) {
    auto res = client().Get(path.c_str(), {{"Range", c.range}});
    ASSERT_TRUE(res) << c.range.substr(0, 40);
    EXPECT_EQ(res->status, c.status) << c.range.substr(0, 40);
    // EXPECT_TRUE on == so a failure prints sizes rather than 400 KB of bytes.
    EXPECT_TRUE(res->body == c.body)
        << c.range.substr(0, 40) << ": " << res->body.size() << " bytes";
  }
}

// Bodies are taken as bytes whatever their content type (the program posts joke pictures
// with the form type), and a length that is not a number is refused at once.
TEST_F(MaterialServiceTest, UploadBodiesAreBytesAndBadLengthsAreRefused) {
  start();
  auto photo = pictureBytes(300000, 5);
  auto key = quillary::service::md5Hex(photo);
  auto c = client();
  // The form content type does not stop the body from being stored as raw bytes.
  auto form = c.Post(("/geturl?file=" + key).c_str(), photo, "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_EQ(readFile(root / "uploads" / (key + ".jpg")), photo);

  for (std::string length :
       {"-1", "abc", "12abc", "", "99999999999999999999999", "5\r\nContent-Length: 6"}) {
    for (std::string method : {"GET", "POST"}) {
      // A fresh raw connection per attempt, since each request asks for close.
      quillary::testing::RawClient raw("127.0.0.1", service->baseUrl());
      auto answer =
          raw.exchange(method + " /geturl?file=" + key +
                       " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + length +
                       "\r\n\r\nhello!");
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 "))
          << method << " " << length << ": " << answer.substr(0, 40);
    }
  }
}

// Clients that send their head a byte at a time, or nothing at all, are cut off at a
// deadline and capped per address; everyone else is answered meanwhile.
TEST_F(MaterialServiceTest, SlowAndIdleClientsDoNotHoldUpOthers) {
  auto o = options();
  o.headTimeout = std::chrono::milliseconds(800);
  o.idleTimeout = std::chrono::milliseconds(800);
  o.connectionsPerClient = 8;
  start(o);
  using quillary::testing::RawClient;
  std::vector<std::unique_ptr<RawClient>> hostile;
  for (int i = 0; i < 8; ++i) {  // a byte of the head now and then
    hostile.push_back(std::make_unique<RawClient>("127.0.0.2", service->baseUrl()));
    hostile.back()->send("G");
  }
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 24; ++i) {  // connected and saying nothing: the address's cap refuses most
    silent.push_back(std::make_unique<RawClient>("127.0.0.3", service->baseUrl()));
  }

  auto began = std::chrono::steady_clock::now();
  // While the slow heads stay open, five requests from another address are each served, all five
  // within a second.
  for (int i = 0; i < 5; ++i) {
    hostile[static_cast<std::size_t>(i)]->send("E");
    auto res = client().Get("/img/zhili/num.txt");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));

  int refused = 0;
  for (auto& s : silent) {
    auto r = s->readUntilClosed(std::chrono::seconds(5));
    EXPECT_TRUE(r.closed);  // the admitted ones at their idle time-out
    if (r.bytes.starts_with("HTTP/1.1 503 ")) ++refused;
  }
  EXPECT_EQ(refused, 16);

  // A slow head is cut off at its deadline however often a byte arrives.
  auto cut = hostile[7]->readUntilClosed(std::chrono::seconds(10), [&] { hostile[7]->send("T"); });
  EXPECT_TRUE(cut.closed);
  EXPECT_LT(cut.elapsed, std::chrono::seconds(3));
}

TEST_F(MaterialServiceTest, ManyUploadsAtOnceAreAllAccepted) {
  auto o = options();
  // The cap per address is raised so that 250 connections from one address are all admitted.
  o.connectionsPerClient = 1000;
  start(o);
  using quillary::testing::RawClient;
  std::vector<std::unique_ptr<RawClient>> clients;
  std::vector<std::string> pictures;
  for (int i = 0; i < 250; ++i) {
    // Appending the index makes each body, and so its MD5 key, unique.
    pictures.push_back(pictureBytes(6000, static_cast<char>(i)) + std::to_string(i));
    clients.push_back(std::make_unique<RawClient>("127.0.0.1", service->baseUrl()));
  }
  for (std::size_t i = 0; i < clients.size(); ++i) {
    // Every head and body is sent before any answer is read, so the uploads overlap.
    clients[i]->send("POST /geturl?file=" + quillary::service::md5Hex(pictures[i]) +
                     " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(pictures[i].size()) + "\r\n\r\n" + pictures[i]);
  }
  int accepted = 0;
  for (auto& c : clients) {
    auto answer = c->readUntilClosed(std::chrono::seconds(20)).bytes;
    if (answer.starts_with("HTTP/1.1 200 ")) ++accepted;
  }
  EXPECT_EQ(accepted, 250);
}

// Upload bodies take memory only within bounds: one over the cap is refused before a byte
// of it is read, and bodies that together would pass the in-flight bound wait for room
// and are refused with 503 when none comes.
TEST_F(MaterialServiceTest, UploadBodiesStayWithinTheirMemoryBounds) {
  // One 10000-byte upload fits in 15000 in flight; a second of the same size would need 20000.
  auto o = options();
  o.maxUploadBytes = 10000;
  o.uploadBytesInFlight = 15000;
  o.uploadRoomWait = std::chrono::milliseconds(300);
  start(o);
  using quillary::testing::RawClient;
  auto head = [](const std::string& key, std::size_t length, const std::string& extra = "") {
    return "POST /geturl?file=" + key + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra +
           "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  };

  RawClient huge("127.0.0.1", service->baseUrl());
  // A declared length of one billion gets 413 from the head alone, and the connection is closed
  // since the body is never read.
  huge.send(head(kKey, 1'000'000'000));
  auto refused = huge.readUntilClosed(std::chrono::seconds(5));
  EXPECT_TRUE(refused.bytes.starts_with("HTTP/1.1 413 ")) << refused.bytes.substr(0, 40);
  EXPECT_TRUE(refused.closed);

  // The first upload holds its room once it is told to go on; the second does not fit.
  auto first = pictureBytes(10000, 7);
  RawClient holder("127.0.0.1", service->baseUrl());
  // With Expect: 100-continue the service takes its room and answers 100 before the body; the loop
  // reads until the blank line ending that interim answer.
  holder.send(head(quillary::service::md5Hex(first), first.size(), "Expect: 100-continue\r\n"));
  std::string told;
  while (told.find("\r\n\r\n") == std::string::npos) {
    auto r = holder.readUntilClosed(std::chrono::milliseconds(200));
    ASSERT_FALSE(r.closed) << told;
    told += r.bytes;
  }
  EXPECT_TRUE(told.starts_with("HTTP/1.1 100 ")) << told;
  RawClient waiting("127.0.0.1", service->baseUrl());
  // This upload would pass the in-flight bound; after the 300 ms uploadRoomWait it gets 503 with
  // Retry-After 1.
  waiting.send(head(kKey, 10000));
  auto busy = waiting.readUntilClosed(std::chrono::seconds(5));
  EXPECT_TRUE(busy.bytes.starts_with("HTTP/1.1 503 ")) << busy.bytes.substr(0, 40);
  EXPECT_NE(busy.bytes.find("Retry-After: 1"), std::string::npos);

  // The body completes the first upload, which gets 200.
  holder.send(first);
  auto stored = holder.readUntilClosed(std::chrono::seconds(5));
  EXPECT_TRUE(stored.bytes.starts_with("HTTP/1.1 200 ")) << stored.bytes.substr(0, 40);
  // The room is free again once the upload is answered.
  auto second = pictureBytes(10000, 8);
  auto c = client();
  // With the first upload answered, a second 10000-byte upload fits again.
  auto after = uploadByGet(c, "file=" + quillary::service::md5Hex(second), second);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace

namespace {

// Binds one service to an ephemeral port, then has a second listen on that same port in another
// thread; listen must return false at once, and if it blocks instead the test stops it so as not
// to hang.
TEST(MaterialServicePort, ASecondServiceCannotTakeAPortInUse) {
  TempDir dir;
  ServiceOptions options;
  options.root = dir.path();
  MaterialService first(options);
  int port = first.startOnEphemeralPort();
  ASSERT_GT(port, 0);
  MaterialService second(options);
  auto listening = std::async(std::launch::async, [&] { return second.listen("127.0.0.1", port); });
  // A second listener would block here and share the port's requests; it must give up at once.
  if (listening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    second.stop();
    FAIL() << "a second service listens on a port in use";
  }
  EXPECT_FALSE(listening.get());
}

}  // namespace
