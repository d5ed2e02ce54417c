// The jobs against the real material service on 127.0.0.1.
#include <gtest/gtest.h>

#include <material_service.hpp>

#include "library/collection_job.hpp"
#include "library/import_job.hpp"
#include "library/material_library.hpp"
#include "library_fixture.hpp"
#include "support/file_util.hpp"
#include "support/http_client.hpp"
#include "support/text_codec.hpp"
#include "test_pictures.hpp"

namespace quillary {
namespace {

using testing::fileNames;
using testing::LibraryFixture;
using testing::pictureBytes;
using testing::StopAfterPacer;
using testing::writeFile;

// Starts a real MaterialService on an ephemeral port over a catalogue holding one joke and one
// GIF, and points the fixture's collect and link endpoints at it with a matching token and
// credential; tests change these settings afterwards to provoke refusals.
struct ServiceFixture : LibraryFixture {
  std::filesystem::path root = runDir / "catalogue";
  std::unique_ptr<service::MaterialService> svc;
  // The catalogue holds the joke as UTF-8, while the library stores it converted with toGbk, as
  // the first test compares.
  const std::string joke = "小明问爸爸：为什么天是蓝的？爸爸说：因为我没付电费。";
  // The GIF signature followed by 8000 generated bytes; a stored picture must begin with exactly
  // these.
  const std::string gifBytes = "GIF89a" + pictureBytes(8000);

  ServiceFixture() {
    std::filesystem::create_directories(root / "jokes");
    std::filesystem::create_directories(root / "pictures");
    writeFile(root / "jokes" / "one.txt", joke);
    writeFile(root / "pictures" / "猫咪跳舞.gif", gifBytes);
    // The service reads accepted credentials from this file; accessCredential below must equal its
    // line for uploads to pass.
    writeFile(runDir / "credentials", "secret-km\n");
    service::ServiceOptions options;
    options.root = root;
    options.token = "ab";
    options.credentialsFile = runDir / "credentials";
    svc = std::make_unique<service::MaterialService>(options);
    // startOnEphemeralPort returns the bound port, not positive on failure, and setupError tells
    // why.
    EXPECT_GT(svc->startOnEphemeralPort(), 0) << svc->setupError();
    services.collectEndpoint = svc->baseUrl();
    services.linkEndpoint = svc->baseUrl();
    services.collectToken = "ab";
    services.accessCredential = "secret-km";
  }

  // Collects until the first item was stored (the pause after it ends the run).
  void collectOne() {
    // With a count of 1 the first pause raises the stop, so a run that has stored its first item
    // leaves runCollection by throwing JobStopped.
    StopAfterPacer stopAtFirstPause(stop, 1);
    auto ctx = context(stopAtFirstPause);
    EXPECT_THROW(runCollection(ctx), JobStopped);
  }
};

TEST(WithMaterialService, CollectsAJokeAndACaptionedPicture) {
  ServiceFixture f;
  f.collectOne();
  // The plain run stores the GBK text under itemKey of those bytes with a .txt extension.
  EXPECT_EQ(readFileBytes(f.gif / (itemKey(toGbk(f.joke)) + ".txt")), toGbk(f.joke));

  ServiceFixture g;
  // With the picture option checked the run takes the captioned GIF instead; its file is named by
  // itemKey of the GBK caption, and the stored bytes are the GIF followed by a caption and a link
  // that readCaption and readLink recover.
  g.form.setChecked(ctl::CollectJokesWithGif, true);
  g.collectOne();
  const auto names = fileNames(g.gif);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], itemKey(toGbk("猫咪跳舞")) + ".gif");
  const std::string bytes = readFileBytes(g.gif / names[0]);
  EXPECT_TRUE(bytes.starts_with(g.gifBytes));
  EXPECT_EQ(readCaption(bytes), "猫咪跳舞");
  EXPECT_TRUE(readLink(bytes).starts_with(g.svc->baseUrl())) << readLink(bytes);
}

TEST(WithMaterialService, WrongTokenIsAFailedRequestAskedAgainAfterOneSecond) {
  ServiceFixture f;
  // A token the service refuses; each failed request is followed by a one-second wait, and the
  // pacer stops the run at the second wait, so two 1000 ms waits are recorded and nothing is
  // stored.
  f.services.collectToken = "zz";
  StopAfterPacer pacer(f.stop, 2);
  auto ctx = f.context(pacer);
  EXPECT_THROW(runCollection(ctx), JobStopped);
  EXPECT_EQ(pacer.waits,
            (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(1000))));
  EXPECT_TRUE(fileNames(f.gif).empty());
}

TEST(WithMaterialService, ImportUploadsTheBytesAndStoresTheServedLink) {
  ServiceFixture f;
  const auto source = f.runDir / "mine";
  std::filesystem::create_directories(source);
  const std::string png = testing::encodePng(testing::patternPicture(120, 90, 1));
  writeFile(source / "我的图.png", png);
  // Import uploads each picture of the folder and stores it named by the MD5 of its bytes with
  // .jpg whatever the source extension, captioned with the file name without its extension.
  f.form.setText(ctl::ImportFolder, pathToUtf8(source));
  f.form.setText(ctl::LibraryFolder, pathToUtf8(f.gif));
  f.form.setChecked(ctl::DeleteImported, true);
  auto ctx = f.context();
  runImport(ctx);

  const auto target = f.gif / (md5Hex(png) + ".jpg");
  const std::string stored = readFileBytes(target);
  ASSERT_TRUE(stored.starts_with(png));
  EXPECT_EQ(readCaption(stored), "我的图");
  // Fetching the stored link shows the upload reached the service whole.
  const HttpResult served = fetchBytes(readLink(stored));
  EXPECT_EQ(served.body, png);  // the service received the GET body whole
  EXPECT_TRUE(fileNames(source).empty());

  // A credential the service refuses: nothing stored, the source kept.
  ServiceFixture g;
  // A refused credential: runImport still returns normally, stores nothing and keeps the source
  // file although DeleteImported is set.
  g.services.accessCredential = "wrong";
  const auto other = g.runDir / "mine";
  std::filesystem::create_directories(other);
  writeFile(other / "b.jpg", png);
  g.form.setText(ctl::ImportFolder, pathToUtf8(other));
  g.form.setText(ctl::LibraryFolder, pathToUtf8(g.gif));
  g.form.setChecked(ctl::DeleteImported, true);
  auto ctx2 = g.context();
  runImport(ctx2);
  EXPECT_TRUE(fileNames(g.gif).empty());
  EXPECT_EQ(fileNames(other), std::vector<std::string>{"b.jpg"});
}

TEST(WithMaterialService, ImportedPhonePhotoReachesNeitherLibraryNorHostWithGpsOrCamera) {
  ServiceFixture f;
  const auto source = f.runDir / "phone";
  std::filesystem::create_directories(source);
  // The photo carries phone metadata, GPS included; stripping it changes the bytes, so the key
  // must be the MD5 of the stripped bytes, not of the source file.
  const std::string photo =
      testing::withPhoneMetadata(testing::encodeJpeg(testing::patternPicture(200, 150, 9), 90));
  ASSERT_TRUE(testing::metadataOf(photo).gps);
  writeFile(source / "假期.jpg", photo);
  f.form.setText(ctl::ImportFolder, pathToUtf8(source));
  f.form.setText(ctl::LibraryFolder, pathToUtf8(f.gif));
  auto ctx = f.context();
  runImport(ctx);

  const auto items = fileNames(f.gif);
  ASSERT_EQ(items.size(), 1u);
  const std::string stored = readFileBytes(f.gif / items[0]);
  // Everything before the first occurrence of this marker is taken as the picture; what follows it
  // in the item is not compared.
  const std::string picture = stored.substr(0, stored.find("morvandels"));
  EXPECT_EQ(items[0], md5Hex(picture) + ".jpg") << "the key is that of the stored bytes";
  const HttpResult served = fetchBytes(readLink(stored));
  EXPECT_EQ(served.body, picture) << "the host got what the library holds";
  for (const std::string& bytes : {picture, served.body}) {
    const auto seen = testing::metadataOf(bytes);
    EXPECT_FALSE(seen.gps);
    EXPECT_FALSE(seen.camera);
    EXPECT_FALSE(seen.time);
    EXPECT_EQ(seen.xmp + seen.iptc, 0);
    EXPECT_EQ(seen.comment, "");
    // Orientation 6 must stay in both copies while every other tag checked here is gone.
    EXPECT_EQ(seen.orientation, 6);
  }
  // The decoded pixels match the original's, so only metadata was taken out.
  EXPECT_EQ(testing::decodedPixels(picture), testing::decodedPixels(photo));
}

}  // namespace
}  // namespace quillary
