/*
 * Tests the job that uploads pictures from an import folder to the link service. It stores each
 * picture as a library item named by the MD5 of its bytes plus ".jpg", carrying a caption from its
 * file name and the link the service returned. The fixture creates the source folder with a "sub"
 * folder and points the services at a ScriptedService. It also fills the form fields, records
 * every text written to the import hint in order, and by default answers each upload with a link
 * ending in the request's "file" parameter. The tests check the uploads, the stored items, the
 * sources left behind, the waits and the hints.
 */
#include "library/import_job.hpp"

#include <gtest/gtest.h>

#include "common/full_disk.hpp"
#include "library/material_library.hpp"
#include "library_fixture.hpp"
#include "scripted_service.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary {
namespace {

using std::chrono::milliseconds;
using testing::fileNames;
using testing::LibraryFixture;
using testing::pictureBytes;
using testing::ScriptedService;
using testing::writeFile;

// The standard eight-byte signature that opens every PNG file.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

struct ImportFixture : LibraryFixture {
  ScriptedService service{stop};
  std::filesystem::path source = runDir / "mine";
  std::vector<std::string> hints;
  ImportFixture() {
    std::filesystem::create_directories(source / "sub");
    services.linkEndpoint = service.base();
    services.accessCredential = "secret-km";
    form.setText(ctl::ImportFolder, pathToUtf8(source));
    form.setText(ctl::LibraryFolder, pathToUtf8(gif));
    // On by default, so a successful import removes its source; the known-picture test turns it
    // off.
    form.setChecked(ctl::DeleteImported, true);
    // Keeps only ImportHint texts, in order, so a test can compare the whole sequence.
    form.setObserver([this](ControlId id, std::string_view text, bool) {
      if (id == ctl::ImportHint) hints.emplace_back(text);
    });
    // The stored link is this text; because the test compares it with base/uploads/key.jpg, the
    // "file" parameter must carry the MD5 key.
    service.uploadHandler = [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(service.base() + "/uploads/" + req.get_param_value("file") + ".jpg",
                      "text/plain");
    };
  }
  void run() {
    auto ctx = context();
    runImport(ctx);
  }
};

TEST(Import, UploadsPicturesOverOneThousandBytesAndStoresThemAsJpgWithTheirLink) {
  ImportFixture f;
  // A PNG of 1001 bytes: the signature and one chunk of private data (its CRC is
  // not looked at), so that it passes the metadata removal unchanged.
  const std::string png =
      kPngSignature + std::string("\0\0\x03\xd5quIl", 8) + pictureBytes(981) + "crc!";
  writeFile(f.source / "跳舞的猫.png", png);
  writeFile(f.source / "small.jpg", pictureBytes(1000));
  writeFile(f.source / "anim.gif", pictureBytes(5000));  // "*.*g" does not take ".gif"
  writeFile(f.source / "sub" / "deep.jpg", pictureBytes(5000));
  f.run();

  // The key comes from the whole source file, not its name, so the same bytes under another name
  // map to the same item.
  const std::string key = md5Hex(png);
  const auto target = f.gif / (key + ".jpg");
  const std::string link = f.service.base() + "/uploads/" + key + ".jpg";
  EXPECT_EQ(readFileBytes(target), pictureItemBytes(png, "跳舞的猫", link));
  EXPECT_EQ(fileNames(f.gif), std::vector<std::string>{key + ".jpg"});

  ASSERT_EQ(f.service.uploads.size(), 1u);
  const auto& up = f.service.uploads[0];
  EXPECT_EQ(up.method, "GET");
  EXPECT_EQ(up.key, key);
  EXPECT_EQ(up.cookie, "km=secret-km");
  // (The body of a GET is checked against the real service: this test server's
  // library does not read GET bodies.)

  // The imported source is deleted, the others stay.
  EXPECT_EQ(fileNames(f.source), (std::vector<std::string>{"anim.gif", "small.jpg", "sub"}));
  // One second per listed file, the skipped small one included.
  EXPECT_EQ(f.waits(), (std::vector<milliseconds>(2, milliseconds(1000))));
  // The success hint ends with two spaces after the caption.
  EXPECT_EQ(f.hints, (std::vector<std::string>{"导入成功：跳舞的猫  ", "导入完成"}));
  EXPECT_TRUE(f.form.enabled(ctl::StartImport));
}

// A decodable GBK name gives a lossless caption and its source is deleted. An undecodable one is
// stored with a replacement character and its source is kept.
TEST(Import, GbkFileNamesGiveTheirCaptionAndAnUnreadableNameKeepsItsSource) {
  ImportFixture f;
  // A host answering in GBK: the link is stored exactly as returned.
  const std::string gbkLink = "http://h/\xCD\xBC.jpg";  // "图" in GBK
  f.service.uploadHandler = [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(gbkLink, "text/plain");
  };
  struct Case {
    std::string name;
    std::string caption;
    bool deleted;
  };
  const std::vector<Case> cases = {
      {"\xB2\xE2\xCA\xD4.png", "测试", true},
      {"\xB2\xE2\xFF.png", "测?", false},  // not decodable: never auto-deleted
  };
  for (std::size_t k = 0; k < cases.size(); ++k)
    writeFile(f.source / cases[k].name, pictureBytes(2000, static_cast<char>(k)));
  f.run();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string bytes = pictureBytes(2000, static_cast<char>(k));
    const std::string stored = readFileBytes(f.gif / (md5Hex(bytes) + ".jpg"));
    EXPECT_EQ(std::string(captionBytes(stored)), toGbk(cases[k].caption)) << k;
    EXPECT_EQ(std::string(linkBytes(stored)), gbkLink) << k;
    EXPECT_EQ(std::filesystem::exists(f.source / cases[k].name), !cases[k].deleted) << k;
  }
}

// The second run finds both a.jpg and its renamed copy by key, so it gives two identical hints and
// no upload. With deletion off, the source holds both copies and "sub".
TEST(Import, SecondImportUploadsNothingAndReportsTheKnownPicture) {
  ImportFixture f;
  f.form.setChecked(ctl::DeleteImported, false);
  const std::string bytes = pictureBytes(3000);
  writeFile(f.source / "a.jpg", bytes);
  f.run();
  ASSERT_EQ(f.service.uploads.size(), 1u);
  f.hints.clear();
  writeFile(f.source / "same picture, other name.jpeg", bytes);
  f.run();
  EXPECT_EQ(f.service.uploads.size(), 1u);
  const std::string known = "之前已经导入过此图片：" + pathToUtf8(f.gif / (md5Hex(bytes) + ".jpg"));
  EXPECT_EQ(f.hints, (std::vector<std::string>{known, known, "导入完成"}));
  EXPECT_EQ(fileNames(f.source).size(), 3u);  // a known picture's source is never deleted
}

// A 500 status with a link-like body, a 401 and an empty 200 all count as failed uploads; each
// case gets a fresh fixture.
TEST(Import, FailedUploadStoresNothingAndKeepsTheSource) {
  struct Case {
    const char* name;
    int status;
    const char* body;
  } cases[] = {
      {"server error page", 500, "http://looks.like/a/link"},
      {"refused credential", 401, "unauthorised"},
      {"empty answer", 200, ""},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    f.service.uploadHandler = [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, "text/plain");
    };
    writeFile(f.source / "a.png", pictureBytes(2000));
    f.run();
    EXPECT_EQ(f.service.uploads.size(), 1u) << c.name;
    EXPECT_TRUE(fileNames(f.gif).empty()) << c.name;
    EXPECT_EQ(fileNames(f.source), (std::vector<std::string>{"a.png", "sub"})) << c.name;
    EXPECT_EQ(f.hints, std::vector<std::string>{"导入完成"}) << c.name;
    EXPECT_TRUE(f.waits().empty()) << c.name;  // goes on at once
  }
}

// The folder check comes first, so the job fails with no upload and the source untouched.
TEST(Import, UnwritableLibraryIsFoundBeforeAnyUpload) {
  ImportFixture f;
  std::filesystem::remove_all(f.gif);
  writeFile(f.gif, "a file where the library folder must be");
  writeFile(f.source / "a.png", pictureBytes(2000));
  auto ctx = f.context();
  EXPECT_THROW(runImport(ctx), JobFailed);
  EXPECT_TRUE(f.service.uploads.empty());
  EXPECT_EQ(fileNames(f.source), (std::vector<std::string>{"a.png", "sub"}));
  EXPECT_EQ(f.hints.back(), "素材目录无法写入，没有导入任何图片：" + pathToUtf8(f.gif) +
                                "：路径中有一项不是文件夹");
}

TEST(Import, ItemThatCannotBeWrittenIsReportedWithItsPathAndItsSourceKept) {
  ImportFixture f;
  const std::string bytes = pictureBytes(5000);
  writeFile(f.source / "a.png", bytes);
  const auto target = f.gif / (md5Hex(bytes) + ".jpg");
  auto ctx = f.context();
  {
    // The limit set here makes the item write fail after the upload has already succeeded.
    testing::FullDisk full(3000);
    EXPECT_THROW(runImport(ctx), JobFailed);
  }
  EXPECT_EQ(f.service.uploads.size(), 1u);
  EXPECT_TRUE(fileNames(f.gif).empty());
  EXPECT_EQ(fileNames(f.source), (std::vector<std::string>{"a.png", "sub"}));
  EXPECT_EQ(f.hints.back(), "保存失败：" + pathToUtf8(target) +
                                "：磁盘已满或文件超出大小限制\r\n源图片已保留：" +
                                pathToUtf8(f.source / "a.png"));
}

TEST(Import, UnreachableServiceStoresNothing) {
  ImportFixture f;
  {
    // The server is started and then destroyed, so its port is closed by the time the job runs.
    testing::LocalServer gone;
    gone.start();
    f.services.linkEndpoint = gone.baseUrl();
  }
  writeFile(f.source / "a.png", pictureBytes(2000));
  f.run();
  EXPECT_TRUE(fileNames(f.gif).empty());
  EXPECT_EQ(fileNames(f.source), (std::vector<std::string>{"a.png", "sub"}));
}

}  // namespace
}  // namespace quillary
