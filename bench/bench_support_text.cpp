// Throughput of the text helpers on the paths the jobs hit hardest: item keys
// (md5Hex), translation replies (JsonDocument) and length limits (gbkLength).
#include <benchmark/benchmark.h>

#include <string>

#include "support/json_document.hpp"
#include "support/text_codec.hpp"

namespace {

std::string megabyteOfBytes() {
  std::string bytes(1024 * 1024, '\0');
  unsigned state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// About 1 MB of the kind of text jokes and captions hold: mostly Chinese with
// ASCII, punctuation and the odd character GBK cannot hold.
std::string megabyteOfMixedText() {
  const std::string piece = "今天天气很好，我们去公园玩吧！Hello world 123. “引号”《标题》😀 กข\r\n";
  std::string text;
  while (text.size() < 1024 * 1024) text += piece;
  return text;
}

std::string translationReply() {
  std::string dst;
  for (int i = 0; i < 40; ++i) dst += "\\u4f60\\u597d\\uff0c\\u4e16\\u754c";
  return R"({"from":"zh","to":"en","trans_result":[{"src":"Hello, world. This is a sentence that )"
         R"(the rewriter sends for translation.","dst":")" +
         dst + R"("}]})";
}

void BM_Md5Hex1MB(benchmark::State& state) {
  const std::string bytes = megabyteOfBytes();
  for (auto _ : state) benchmark::DoNotOptimize(quillary::md5Hex(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Md5Hex1MB);

void BM_TranslationReplyParseAndRead(benchmark::State& state) {
  const std::string reply = translationReply();
  for (auto _ : state) {
    quillary::JsonDocument doc;
    doc.parse(reply);
    benchmark::DoNotOptimize(doc.getText("trans_result[0].dst"));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_TranslationReplyParseAndRead);

void BM_GbkLength1MB(benchmark::State& state) {
  const std::string text = megabyteOfMixedText();
  benchmark::DoNotOptimize(quillary::gbkLength("warm"));  // builds the width table once
  for (auto _ : state) benchmark::DoNotOptimize(quillary::gbkLength(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GbkLength1MB);

void BM_ToGbk1MB(benchmark::State& state) {
  const std::string text = megabyteOfMixedText();
  for (auto _ : state) benchmark::DoNotOptimize(quillary::toGbk(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ToGbk1MB);

}  // namespace

BENCHMARK_MAIN();
