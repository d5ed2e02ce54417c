// quillary-translation-fake --listen 127.0.0.1:PORT --appid ID (--key KEY | --key-file FILE)
// The key may also come from the environment (QUILLARY_FAKE_KEY): a command line is
// readable by every local user.
// Serves a stand-in for the translation provider until SIGINT or SIGTERM.
// PORT 0 picks a free port; the first output line names the address in use.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "translation_fake.hpp"

namespace {
int usage() {
  std::fprintf(stderr,
               "usage: quillary-translation-fake --listen HOST:PORT --appid ID "
               "[--key KEY | --key-file FILE]\n"
               "       (or the key in the environment as QUILLARY_FAKE_KEY)\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:0";
  std::string appid;
  std::string key;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--listen") listen = argv[++i];
    else if (arg == "--appid") appid = argv[++i];
    else if (arg == "--key") key = argv[++i];
    else if (arg == "--key-file") {
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in || !std::getline(in, key)) return usage();
      if (!key.empty() && key.back() == '\r') key.pop_back();
    }
    else return usage();
  }
  if (const char* env = std::getenv("QUILLARY_FAKE_KEY"); env && key.empty()) key = env;
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || appid.empty() || key.empty()) return usage();
  const std::string host = listen.substr(0, colon);
  int port = 0;
  try {
    port = std::stoi(listen.substr(colon + 1));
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
  fake.addAccount(appid, key);
  std::thread signalWatcher([&] {
    int received = 0;
    sigwait(&signals, &received);
    fake.stop();
  });
  signalWatcher.detach();

  if (!fake.listenBlocking(host, port) && fake.port() <= 0) {
    std::fprintf(stderr, "quillary-translation-fake: cannot listen on %s\n", listen.c_str());
    return 1;
  }
  return 0;
}
