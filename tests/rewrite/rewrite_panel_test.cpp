/*
 * Drives runRewritePanel and the page's smaller helpers against the translation fake from the
 * shared fixture. The panel reads the input box line by line. It copies short lines, sends longer
 * ones through a two-hop round trip, and writes the result box, the progress box and the start
 * button's caption. A form observer records every progress text in order, so tests check the whole
 * sequence of statuses rather than only the last one. Other tests cover a failed paragraph that
 * leaves an empty line, a stop part way through, clearing both boxes, the credentials messages and
 * masking of the key box.
 */
#include "rewrite/rewrite_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "rewrite/round_trip_rewriter.hpp"
#include "rewrite_fixture.hpp"

namespace quillary::testing {
namespace {

class RewritePanelTest : public RewriteFixture {
 protected:
  void SetUp() override {
    RewriteFixture::SetUp();
    form.setChecked(ctl::TranslatePremium, true);
    form.setText(ctl::StartRewriteText, "停止");  // as the button protocol leaves it
    // Only progress writes are kept; message boxes and other controls are ignored, so progress
    // also holds statuses that a later write overwrote.
    form.setObserver([this](ControlId id, std::string_view text, bool isMessage) {
      if (!isMessage && id == ctl::RewriteProgress) progress.emplace_back(text);
    });
  }
  std::vector<std::string> progress;
};

TEST_F(RewritePanelTest, ParagraphsAreCopiedOrRewrittenLineByLine) {
  const std::string ten = "一二三四五六七八九十";  // 20 GBK bytes
  struct Case {
    const char* what;
    std::string input;
    std::string result;
    std::size_t requests;
  };
  // Twenty bytes are copied with no request, but one byte more triggers two hops, so the copy
  // limit sits at 20 GBK bytes. Every output line ends in CRLF, including lines that came in with
  // bare LF or with no break.
  const std::vector<Case> cases = {
      {"empty input", "", "", 0},
      {"20 bytes copied", ten, ten + "\r\n", 0},
      {"21 bytes rewritten", ten + "a", "[zh][en]" + ten + "a\r\n", 2},
      {"empty lines kept, trailing break adds none", "短句\r\n\r\n\r\n另一句\r\n",
       "短句\r\n\r\n\r\n另一句\r\n", 0},
      {"last line without break", "甲\r\n" + ten + "乙", "甲\r\n[zh][en]" + ten + "乙\r\n", 2},
      {"bare line feeds", "甲\n\n乙\n", "甲\r\n\r\n乙\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake, the input and the caption are reset for each case because the fixture persists
    // through the loop, and each run sets the caption to 开始.
    fake.clearRequests();
    form.setText(ctl::RewriteText, c.input);
    form.setText(ctl::StartRewriteText, "停止");
    runRewritePanel(*ctx);
    EXPECT_EQ(form.text(ctl::RewriteResult), c.result);
    EXPECT_EQ(fake.requestCount(), c.requests);
    EXPECT_EQ(form.text(ctl::RewriteProgress), "处理完成，请检查");
    EXPECT_EQ(form.text(ctl::StartRewriteText), "开始");
  }
}

TEST_F(RewritePanelTest, ProgressCountsParagraphs) {
  form.setText(ctl::RewriteText, "甲\r\n乙\r\n丙");
  runRewritePanel(*ctx);
  // One status before work, one per paragraph with a 1-based index and the total, then the done
  // text.
  EXPECT_EQ(progress, (std::vector<std::string>{"开始处理数据，请稍后", "正在处理第1段，一共3段。",
                                                "正在处理第2段，一共3段。",
                                                "正在处理第3段，一共3段。", "处理完成，请检查"}));
}

TEST_F(RewritePanelTest, EmptyInputGoesStraightToDoneAndEmptiesTheResult) {
  form.setText(ctl::RewriteText, "");
  runRewritePanel(*ctx);
  EXPECT_EQ(progress, (std::vector<std::string>{"开始处理数据，请稍后", "处理完成，请检查"}));
  EXPECT_EQ(form.text(ctl::RewriteResult), "");  // the default "伪原创的结果" is gone
}

TEST_F(RewritePanelTest, FailedRewriteLeavesAnEmptyLineSaysWhyAndGoesOn) {
  form.setText(ctl::RewriteText, "第一段足够长需要改写一下\r\n第二段足够长需要改写一下");
  fake.queueFailures({"58001"});  // permanent for that text, not for the run
  runRewritePanel(*ctx);
  // Paragraph one's refused first hop is not retried, so there are three requests: one refused,
  // then two hops for paragraph two. Paragraph one becomes a bare CRLF.
  EXPECT_EQ(form.text(ctl::RewriteResult), "\r\n[zh][en]第二段足够长需要改写一下\r\n");
  EXPECT_EQ(fake.requestCount(), 3u);
  const std::string why = failureForErrorCode("58001").message;
  // The failure's message is appended to that paragraph's progress text rather than shown in a
  // message box.
  EXPECT_NE(std::find(progress.begin(), progress.end(), "正在处理第1段，一共2段。" + why),
            progress.end());
  EXPECT_EQ(form.text(ctl::RewriteProgress), "处理完成，请检查（1段改写失败，留为空行）");
  EXPECT_EQ(form.messages().size(), 0u);
}

TEST_F(RewritePanelTest, StopInTheMiddleOfAParagraphWritesNothingMore) {
  form.setText(ctl::RewriteText,
               "第一段足够长需要改写一下\r\n第二段足够长需要改写一下\r\n第三段足够长需要改写一下");
  // The first hop of the second paragraph: the stop comes while its request runs.
  fake.setObserver([this](const auto&) {
    // Paragraph one used requests 1 and 2, so the third request is paragraph two's first hop.
    if (fake.requestCount() == 3) stop.request_stop();
  });
  // The stop leaves runRewritePanel as JobStopped. Nothing after paragraph one is written, and the
  // caption stays 停止 for the caller to reset.
  EXPECT_THROW(runRewritePanel(*ctx), JobStopped);
  EXPECT_EQ(form.text(ctl::RewriteResult), "[zh][en]第一段足够长需要改写一下\r\n");
  EXPECT_EQ(form.text(ctl::RewriteProgress).rfind("正在处理第1段，一共3段。改写度 ", 0), 0u);
  EXPECT_EQ(form.text(ctl::StartRewriteText), "停止");
  EXPECT_EQ(fake.requestCount(), 3u);
}

TEST_F(RewritePanelTest, ClearEmptiesBothBoxes) {
  form.setText(ctl::RewriteResult, "旧结果");
  clearRewritePanel(form);
  EXPECT_EQ(form.text(ctl::RewriteText), "");
  EXPECT_EQ(form.text(ctl::RewriteResult), "");
}

TEST_F(RewritePanelTest, CredentialTestShowsItsTwoMessages) {
  // A right key and then a wrong one, so both message texts appear in order.
  testCredentials(form, services, pacer);
  form.setText(ctl::SecretKey, "wrong");
  testCredentials(form, services, pacer);
  EXPECT_EQ(form.messages(),
            (std::vector<std::string>{"配置正确，可以开始使用了", "app id或密钥配置错误"}));
}

TEST_F(RewritePanelTest, KeyBoxIsMaskedWhileHideKeyIsChecked) {
  for (bool hide : {true, false}) {
    form.setChecked(ctl::HideKey, hide);
    EXPECT_EQ(keyBoxMasked(form), hide);
    applyKeyBoxMasking(form);
    EXPECT_EQ(form.masked(ctl::SecretKey), hide);
  }
}

}  // namespace
}  // namespace quillary::testing
