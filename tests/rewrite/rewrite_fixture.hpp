#pragma once
// A translation fake on 127.0.0.1 with one account, a MemoryForm whose credentials
// and endpoint point at it, a recording pacer and a job context over them.
#include <gtest/gtest.h>

#include <memory>
#include <stop_token>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "translation_fake.hpp"

namespace quillary::testing {

inline constexpr const char* kAppId = "20240101000000001";
inline constexpr const char* kKey = "Secret_Key_0123";

class RewriteFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake.start());
    fake.addAccount(kAppId, kKey);
    services.translateEndpoint = fake.baseUrl();
    form.setText(ctl::AppId, kAppId);
    form.setText(ctl::SecretKey, kKey);
    form.setChecked(ctl::ShowLog, true);
    form.setText(ctl::LogBox, "");
    ctx = std::make_unique<JobContext>(form, stop.get_token(), pacer, dir.path(), services);
  }

  std::vector<std::chrono::milliseconds> pauses() const {
    std::vector<std::chrono::milliseconds> out;
    for (const auto& wait : pacer.waits()) {
      EXPECT_EQ(wait.kind, WaitKind::RateLimit);
      out.push_back(wait.duration);
    }
    return out;
  }

  fake::TranslationFake fake;
  MemoryForm form;
  RecordingPacer pacer;
  std::stop_source stop;
  TempDir dir;
  ServiceSettings services;
  std::unique_ptr<JobContext> ctx;
};

}  // namespace quillary::testing
