/*
 * Maps each way a request can fail to a TranslationFailure. Known provider codes come from a fixed
 * table; unknown codes and statuses below 500 are permanent; 5xx statuses, transport errors and
 * unreadable replies are transient. Every message is the code followed by its meaning.
 */
#include "rewrite/translation_failure.hpp"

#include <array>

namespace quillary {

namespace {

using namespace std::chrono_literals;

struct KnownCode {
  std::string_view code;
  FailureKind kind;
  std::string_view meaning;
  std::chrono::milliseconds minimumWait = 0ms;
};

// Searched in order; a code missing from this table falls through to a permanent failure.
constexpr std::array<KnownCode, 13> kKnownCodes{{
    {"52001", FailureKind::Transient, "翻译请求超时"},
    {"52002", FailureKind::Transient, "翻译服务系统错误"},
    {"54003", FailureKind::Transient, "访问频率超出限制"},
    {"54005", FailureKind::Transient, "长文本请求过于频繁，需等3秒", 3000ms},
    {"54004", FailureKind::RunEnding,
     "翻译额度已用完，本次运行不再改写。请到百度翻译开放平台充值或等待下月免费额度"},
    {"52003", FailureKind::RunEnding,
     "未授权用户，本次运行不再改写。请检查 APP ID 是否正确、通用翻译服务是否已开通"},
    {"54001", FailureKind::RunEnding, "签名错误，本次运行不再改写。请检查密钥是否正确"},
    {"90107", FailureKind::RunEnding,
     "认证未通过或未生效，本次运行不再改写。请到百度翻译开放平台完成认证"},
    {"54000", FailureKind::Permanent, "必填参数为空，这一段保留原文"},
    {"58000", FailureKind::Permanent,
     "本机IP不在允许范围内。请在开放平台的IP白名单中加入本机IP，或清空白名单"},
    {"58001", FailureKind::Permanent, "不支持该语言方向。请改用另一种伪原创方案"},
    {"58002", FailureKind::Permanent,
     "翻译服务已关闭。请到百度翻译开放平台的控制台开启通用翻译服务"},
    {"52000", FailureKind::Transient, "翻译服务暂时没有给出结果"},
}};

TranslationFailure make(FailureKind kind, std::string code, std::string_view meaning,
                        std::chrono::milliseconds minimumWait = 0ms) {
  // Example: code 54000 gives a message of "54000：" followed by the meaning from the table.
  std::string message = code + "：" + std::string(meaning);
  return {kind, std::move(code), std::move(message), minimumWait};
}

}  // namespace

TranslationFailure failureForErrorCode(std::string_view code, std::string_view providerMessage) {
  for (const KnownCode& known : kKnownCodes) {
    if (known.code == code)
      return make(known.kind, std::string(code), known.meaning, known.minimumWait);
  }
  std::string meaning = "翻译服务返回了错误";
  // The provider's own text is kept in brackets, so an unknown code can still be explained to the
  // user.
  if (!providerMessage.empty()) meaning.append("（").append(providerMessage).append("）");
  meaning += "，这一段保留原文";
  return make(FailureKind::Permanent, std::string(code), meaning);
}

TranslationFailure failureForHttpStatus(int status) {
  const std::string code = "HTTP " + std::to_string(status);
  // Any status below 500, such as 404, is permanent.
  if (status >= 500) return make(FailureKind::Transient, code, "翻译服务暂时出错");
  return make(FailureKind::Permanent, code, "翻译服务拒绝了请求，这一段保留原文");
}

TranslationFailure transportFailure(std::string_view reason) {
  std::string meaning = "连接翻译服务失败";
  if (!reason.empty()) meaning.append("（").append(reason).append("）");
  // Transport and reply failures have no provider code, so fixed labels serve as the code, and
  // each is reported once per run under its label.
  return make(FailureKind::Transient, "网络", meaning);
}

TranslationFailure unreadableReplyFailure() {
  return make(FailureKind::Transient, "回复", "翻译服务的回复无法识别");
}

}  // namespace quillary
