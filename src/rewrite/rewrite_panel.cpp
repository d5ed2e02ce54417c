/*
 * Drives the rewriting panel: the input box is split into CRLF lines, each line over 20 GBK bytes
 * goes through rewriteText with one RewriteSession shared over the run, shorter ones are copied
 * unchanged, and every result is appended with a line break while the progress label shows the
 * count, the degree or the failure. The other functions answer a credentials test and mask the
 * secret-key box.
 */
#include "rewrite/rewrite_panel.hpp"

#include <string>

#include "rewrite/rewrite_degree.hpp"
#include "rewrite/round_trip_rewriter.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

// Paragraphs up to this many GBK bytes are copied without a request.
constexpr std::size_t kShortParagraphBytes = 20;

}  // namespace

void runRewritePanel(JobContext& ctx) {
  Form& form = ctx.form();
  form.setText(ctl::RewriteProgress, "开始处理数据，请稍后");
  form.setText(ctl::RewriteResult, "");
  const std::vector<std::string> paragraphs =
      splitText(withCrLfLineBreaks(form.text(ctl::RewriteText)), "\r\n");
  const std::string total = std::to_string(paragraphs.size());
  RewriteSession session(ctl::RewriteProgress);
  std::size_t failures = 0;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const std::string& paragraph = paragraphs[i];
    std::string progress = "正在处理第" + std::to_string(i + 1) + "段，一共" + total + "段。";
    std::string result = paragraph;
    // Short paragraphs, blank ones included, skip the request and keep their text.
    if (gbkLength(paragraph) > kShortParagraphBytes) {
      RewriteOutcome outcome = rewriteText(ctx, session, paragraph);
      if (session.ended()) {
        // Every further request would fail the same way: the label keeps the reason.
        form.setText(ctl::RewriteProgress, session.ended()->message);
        form.setText(ctl::StartRewriteText, "开始");
        // Returning here keeps the results already appended and resets the start button's caption
        // as the normal end does.
        return;
      }
      if (outcome.rewritten) progress += rewriteDegreeText(outcome.degree);
      if (outcome.failure) {
        progress += outcome.failure->message;
        ++failures;
      }
      // outcome.text is appended whether the rewrite succeeded or failed.
      result = std::move(outcome.text);
    }
    form.appendText(ctl::RewriteResult, result + "\r\n");
    form.setText(ctl::RewriteProgress, progress);
  }
  // The failure count shown covers only paragraphs long enough to be sent.
  form.setText(ctl::RewriteProgress,
               failures == 0
                   ? std::string("处理完成，请检查")
                   : "处理完成，请检查（" + std::to_string(failures) + "段改写失败，留为空行）");
  form.setText(ctl::StartRewriteText, "开始");
}

void clearRewritePanel(Form& form) {
  form.setText(ctl::RewriteText, "");
  form.setText(ctl::RewriteResult, "");
}

namespace {
void showCredentialsAnswer(Form& form, bool valid) {
  form.showMessage(valid ? "配置正确，可以开始使用了" : "app id或密钥配置错误");
}
}  // namespace

void testCredentials(Form& form, const ServiceSettings& services) {
  showCredentialsAnswer(form, checkCredentials(form, services));
}

// Same answer as the other overload, with the Pacer handed on to checkCredentials.
void testCredentials(Form& form, const ServiceSettings& services, Pacer& pacer) {
  showCredentialsAnswer(form, checkCredentials(form, services, pacer));
}

bool keyBoxMasked(Form& form) { return form.checked(ctl::HideKey); }

void applyKeyBoxMasking(Form& form) { form.setMasked(ctl::SecretKey, keyBoxMasked(form)); }

}  // namespace quillary
