// What `make run` offers a new user, through the real window: press "开始采集" against
// the material service on the demo catalogue, watch items arrive, stop, then generate.
#include <filesystem>

#include "app/service_settings_file.hpp"
#include "app/settings_store.hpp"
#include "gui_fixture.hpp"
#include "material_service.hpp"
#include "support/file_util.hpp"

namespace quillary::testing {
namespace {

namespace fs = std::filesystem;

class DemoRunTest : public GuiTest {
 protected:
  DemoRunTest() {
    // The service writes uploads below its root: serve a copy of the catalogue.
    fs::copy(QUILLARY_DEMO_CATALOGUE, catalogue_.path(), fs::copy_options::recursive);
    service::ServiceOptions options;
    options.root = catalogue_.path();
    service_ = std::make_unique<service::MaterialService>(std::move(options));
    EXPECT_GT(service_->startOnEphemeralPort(), 0);
    ServiceSettings services;
    services.collectEndpoint = service_->baseUrl();
    services.linkEndpoint = service_->baseUrl();
    EXPECT_TRUE(saveServiceSettings(settingsFilePath(runDir()), services));
  }

  std::size_t items() const {
    return listFiles(runDir() / "gif", "*.txt|*.gif|*.jpg|*.png").size();
  }
  bool idle(ControlId button) {
    auto run = app_->jobs().task(button)->currentRun();
    return run && run->finished();
  }

  TempDir catalogue_;
  std::unique_ptr<service::MaterialService> service_;
};

TEST_F(DemoRunTest, CollectFromTheDemoCatalogueThenGenerate) {
  open();
  ModalCloser closer;
  click(ctl::StartCollect);
  EXPECT_EQ(window().text(ctl::StartCollect), "停止");
  ASSERT_TRUE(serveUntil([&] { return items() >= 5; }, 20000)) << items();
  EXPECT_TRUE(window().text(ctl::CollectHint).starts_with("采集到数据："))
      << window().text(ctl::CollectHint);

  click(ctl::StartCollect);
  EXPECT_EQ(window().text(ctl::StartCollect), "开始采集");
  EXPECT_EQ(window().text(ctl::CollectHint), "停止采集了");
  ASSERT_TRUE(serveUntil([&] { return idle(ctl::StartCollect); }));

  // Pictures too, then one article from what arrived.
  click(ctl::CollectJokesWithGif);
  click(ctl::StartCollect);
  ASSERT_TRUE(serveUntil(
      [&] { return listFiles(runDir() / "gif", "*.gif|*.jpg|*.png").size() >= 3; }, 20000));
  click(ctl::StartCollect);
  ASSERT_TRUE(serveUntil([&] { return idle(ctl::StartCollect); }));

  window().setText(ctl::ArticleCount, "1");
  click(ctl::StartGenerate);
  ASSERT_TRUE(serveUntil([&] { return idle(ctl::StartGenerate); }, 20000));
  EXPECT_TRUE(window().text(ctl::GenerateHint).starts_with("生成结束："))
      << window().text(ctl::GenerateHint);
  EXPECT_EQ(listFiles(runDir() / "html", "*.html").size(), 1u);
  EXPECT_TRUE(closer.texts().empty());
}

}  // namespace
}  // namespace quillary::testing
