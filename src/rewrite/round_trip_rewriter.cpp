#include "rewrite/round_trip_rewriter.hpp"

#include <array>

#include "rewrite/translator.hpp"

namespace quillary {

namespace {

struct Hop {
  bool home;  // returns to Chinese: q fully percent-encoded
  std::string_view from;
  std::string_view to;
};

constexpr std::array<Hop, 2> kChainEnglish{{{false, "auto", "en"}, {true, "auto", "zh"}}};
constexpr std::array<Hop, 3> kChainEnglishJapanese{{{false, "auto", "en"}, {false, "en", "jp"}, {true, "jp", "zh"}}};

void takeCredentials(Form& form) {
  const std::string appid = form.text(ctl::AppId);
  const std::string key = form.text(ctl::SecretKey);
  Translator::setCredentials(appid, key);
}

}  // namespace

std::chrono::milliseconds requestPause(Form& form) {
  using namespace std::chrono_literals;
  return form.checked(ctl::TranslateStandard) ? 1100ms : 110ms;
}

std::string rewrite(JobContext& ctx, std::string_view text) {
  ctx.appendLog("原文：" + std::string(text));
  Form& form = ctx.form();
  const bool englishOnly = form.checked(ctl::ChainEnglish);
  takeCredentials(form);
  const Translator translator(ctx.services().translateEndpoint, ctx.httpOptions());

  std::string current(text);
  const auto runHop = [&](const Hop& hop) {
    ctx.waitForRateLimit(requestPause(form));
    current = hop.home ? translator.translateHome(current, hop.from, hop.to)
                       : translator.translateOut(current, hop.from, hop.to);
    // An answer that arrives after a stop is thrown away.
    ctx.checkStop();
  };
  if (englishOnly) {
    for (const Hop& hop : kChainEnglish) runHop(hop);
  } else {
    for (const Hop& hop : kChainEnglishJapanese) runHop(hop);
  }

  ctx.appendLog("处理后：" + current);
  return current;
}

bool checkCredentials(Form& form, const ServiceSettings& services) {
  takeCredentials(form);
  const Translator translator(services.translateEndpoint);
  return !translator.translateOut("你好", "auto", "en").empty();
}

}  // namespace quillary
