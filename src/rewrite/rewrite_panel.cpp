#include "rewrite/rewrite_panel.hpp"

#include <string>

#include "rewrite/round_trip_rewriter.hpp"
#include "support/text_codec.hpp"

namespace quillary {

namespace {

// Paragraphs up to this many GBK bytes are copied without a request.
constexpr std::size_t kShortParagraphBytes = 20;

// The input box may hand over bare line feeds (a toolkit's own line ending);
// paragraphs are separated by CR LF, so those become CR LF first.
std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

void runRewritePanel(JobContext& ctx) {
  Form& form = ctx.form();
  form.setText(ctl::RewriteProgress, "开始处理数据，请稍后");
  form.setText(ctl::RewriteResult, "");
  const std::vector<std::string> paragraphs = splitText(withCrLf(form.text(ctl::RewriteText)), "\r\n");
  const std::string total = std::to_string(paragraphs.size());
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const std::string& paragraph = paragraphs[i];
    const std::string result =
        gbkLength(paragraph) <= kShortParagraphBytes ? paragraph : rewrite(ctx, paragraph);
    form.appendText(ctl::RewriteResult, result + "\r\n");
    form.setText(ctl::RewriteProgress, "正在处理第" + std::to_string(i + 1) + "段，一共" + total + "段。");
  }
  form.setText(ctl::RewriteProgress, "处理完成，请检查");
  form.setText(ctl::StartRewriteText, "开始");
}

void clearRewritePanel(Form& form) {
  form.setText(ctl::RewriteText, "");
  form.setText(ctl::RewriteResult, "");
}

void testCredentials(Form& form, const ServiceSettings& services) {
  form.showMessage(checkCredentials(form, services) ? "配置正确，可以开始使用了" : "app id或密钥配置错误");
}

bool keyBoxMasked(Form& form) { return form.checked(ctl::HideKey); }

void applyKeyBoxMasking(Form& form) { form.setMasked(ctl::SecretKey, keyBoxMasked(form)); }

}  // namespace quillary
