// quillary-translation-fake --listen 127.0.0.1:PORT --appid ID (--key KEY | --key-file FILE)
//     [--tier standard|advanced] [--budget CHARACTERS] [--fail-share SHARE --seed N]
// The key may also come from the environment (QUILLARY_FAKE_KEY): a command line is
// readable by every local user.
// Serves a stand-in for the translation provider until SIGINT or SIGTERM.
// PORT 0 picks a free port; the first output line names the address in use.
// --tier limits the account's rate as the provider does (1 or 10 requests a second),
// --budget ends in 54004, --fail-share makes that share of requests fail transiently.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "translation_fake.hpp"

namespace {
int usage() {
  std::fprintf(
      stderr,
      "usage: quillary-translation-fake --listen HOST:PORT --appid ID "
      "[--key KEY | --key-file FILE]\n"
      "       [--tier standard|advanced] [--budget CHARACTERS] [--fail-share SHARE --seed N]\n"
      "       (or the key in the environment as QUILLARY_FAKE_KEY)\n");
  return 2;
}

struct FakeOptions {
  std::string listen = "127.0.0.1:0";
  std::string appid;
  std::string key;
  std::string tier;
  std::string budget;
  std::string failShare;
  std::string seed = "1";
};

// The options of the command line; nullopt when one is wrong.
std::optional<FakeOptions> parseOptions(int argc, char** argv) {
  FakeOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (arg == "--listen")
      o.listen = value;
    else if (arg == "--appid")
      o.appid = value;
    else if (arg == "--key")
      o.key = value;
    else if (arg == "--tier")
      o.tier = value;
    else if (arg == "--budget")
      o.budget = value;
    else if (arg == "--fail-share")
      o.failShare = value;
    else if (arg == "--seed")
      o.seed = value;
    else if (arg == "--key-file") {
      std::ifstream in(value, std::ios::binary);
      if (!in || !std::getline(in, o.key)) return std::nullopt;
      if (!o.key.empty() && o.key.back() == '\r') o.key.pop_back();
    } else {
      return std::nullopt;
    }
  }
  if (const char* env = std::getenv("QUILLARY_FAKE_KEY"); env && o.key.empty()) o.key = env;
  if (o.appid.empty() || o.key.empty()) return std::nullopt;
  return o;
}

// The account with its tier, budget and failures; false for a value that is no number.
bool configure(quillary::fake::TranslationFake& fake, const FakeOptions& o) {
  fake.addAccount(o.appid, o.key);
  try {
    using std::chrono::milliseconds;
    if (o.tier == "standard")
      fake.setRateLimit(o.appid, milliseconds(1000));
    else if (o.tier == "advanced")
      fake.setRateLimit(o.appid, milliseconds(100));
    else if (!o.tier.empty())
      return false;
    if (!o.budget.empty()) fake.setCharacterBudget(o.appid, std::stoll(o.budget));
    if (!o.failShare.empty())
      fake.setTransientFailures(std::stod(o.failShare), static_cast<unsigned>(std::stoul(o.seed)));
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<FakeOptions> options = parseOptions(argc, argv);
  if (!options) return usage();
  const auto colon = options->listen.rfind(':');
  if (colon == std::string::npos) return usage();
  const std::string host = options->listen.substr(0, colon);
  int port = 0;
  try {
    port = std::stoi(options->listen.substr(colon + 1));
  } catch (...) {
    return usage();
  }
  if (port < 0 || port > 65535) return usage();

  // The signals are taken by a thread of their own, which stops the server cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  quillary::fake::TranslationFake fake;
  if (!configure(fake, *options)) return usage();
  std::thread signalWatcher([&] {
    int received = 0;
    sigwait(&signals, &received);
    fake.stop();
  });
  signalWatcher.detach();

  if (!fake.listenBlocking(host, port) && fake.port() <= 0) {
    std::fprintf(stderr, "quillary-translation-fake: cannot listen on %s\n",
                 options->listen.c_str());
    return 1;
  }
  return 0;
}
