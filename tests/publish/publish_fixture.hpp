#pragma once
// A run directory with generated-looking articles in "html" (the generator's page
// template, GBK, pictures in "img/"), a MemoryForm set up for a target, and a way to
// run the publishing job on it.
#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "core/pacer.hpp"
#include "generate/article_composer.hpp"
#include "publish/publish_job.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary::testing {

// A small picture whose bytes differ by seed (a GIF with a comment block).
inline std::string pictureBytes(int seed) {
  std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
  const std::string note = "quillary picture " + std::to_string(seed);
  gif += std::string("\x21\xfe", 2) + static_cast<char>(note.size()) + note + std::string(1, '\0');
  gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
  return gif;
}

class PublishRun {
 public:
  PublishRun() { EXPECT_TRUE(createFolderPath(dir_ / "html" / "img")); }

  const std::filesystem::path& runDir() const { return dir_.path(); }
  MemoryForm& form() { return form_; }

  // Writes "html/<title>.html" as the generator does, showing the pictures named
  // (files in html/img, made from their seeds). Returns the file's path.
  std::filesystem::path writeArticle(const std::string& title,
                                     const std::vector<std::pair<std::string, int>>& pictures,
                                     const std::string& joke = "第一个段子：今天天气不错。") {
    std::string block;
    for (const auto& [name, seed] : pictures) {
      EXPECT_TRUE(atomicWrite(dir_ / "html" / "img" / pathFromUtf8(name), pictureBytes(seed)));
      block += "<p>" + name + " 的说明</p><p><img src=\"img/" + name + "\" /></p>\r\n";
    }
    const std::string page =
        fillTemplate(kPageTemplate, {{"标题", title},
                                     {"gifneirong", block},
                                     {"duanzi", "<p>" + joke + "</p>"},
                                     {"<div></div>", "<div>" + title + "</div>"},
                                     {"<p>搞笑段子</p>", "<p>搞笑段子</p>"}});
    const auto path = dir_ / "html" / pathFromUtf8(title + ".html");
    EXPECT_TRUE(atomicWrite(path, toGbk(page)));
    // Made one after the other: the ledger order follows the files' times.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++made_));
    return path;
  }

  PublishSummary publish(std::stop_source stop = {}) {
    RecordingPacer pacer;
    JobContext ctx(form_, stop.get_token(), pacer, dir_.path(), ServiceSettings{});
    try {
      return publishArticles(ctx);
    } catch (const JobStopped&) {
      stopped_ = true;
      return {};
    }
  }
  bool stopped() const { return stopped_; }

 private:
  TempDir dir_;
  MemoryForm form_;
  int made_ = 0;
  bool stopped_ = false;
};

}  // namespace quillary::testing
