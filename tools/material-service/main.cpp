// quillary-material-service: serves a catalogue folder to Quillary (collection requests,
// picture uploads and links, network and quiz pictures).
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "material_service.hpp"

namespace {

constexpr const char* kUsage =
    "Usage: quillary-material-service --root DIR [options]\n"
    "\n"
    "Serves the catalogue in DIR to Quillary: collection (POST /api/getgif), picture\n"
    "uploads (/geturl?file=KEY), network pictures (/wlmn/) and quiz pictures (/img/zhili/).\n"
    "\n"
    "Options:\n"
    "  --root DIR           the catalogue folder (required; see the README for its layout)\n"
    "  --listen HOST:PORT   address to listen on (default 127.0.0.1:9001; port 0 picks a free "
    "one)\n"
    "  --token XX           the collection token clients must send (default: empty);\n"
    "                       visible to every local user, prefer one of the next two\n"
    "  --token-file FILE    read the token from the first line of FILE\n"
    "                       (or set it in the environment as QUILLARY_COLLECT_TOKEN)\n"
    "  --credentials FILE   accept uploads only with a \"km\" cookie listed in FILE, one a line\n"
    "  --public-url URL     base of the links handed out (default http://HOST:PORT)\n"
    "  --max-upload BYTES   largest accepted upload (default 20971520)\n"
    "  --connections N      connections served at once (default 256)\n"
    "  --per-client N       open connections one client address may hold (default 32)\n"
    "  --help               show this text\n";

int fail(const std::string& message) {
  std::cerr << "quillary-material-service: " << message << "\n"
            << "Try 'quillary-material-service --help'.\n";
  return 2;
}

bool parseListen(const std::string& text, std::string& host, int& port) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty()) return false;
  auto digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  port = std::stoi(digits);
  return port <= 65535;
}

// The first line of a secret file, without its line break; nullopt when unreadable.
std::optional<std::string> firstLine(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  if (in.bad()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool parseCount(const std::string& text, std::size_t& out) {
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::stoull(text);
  return out > 0;
}

// What the command line sets.
struct CommandLine {
  quillary::service::ServiceOptions options;
  std::string host = "127.0.0.1";
  int port = 9001;
  bool haveRoot = false;
  bool haveToken = false;
};

// Applies one option and its value (nullopt when the command line ended); what was
// wrong, or empty.
std::string applyOption(const std::string& arg, const std::optional<std::string>& value,
                        CommandLine& line) {
  auto& options = line.options;
  const std::string v = value.value_or("");
  if (arg == "--root") {
    if (v.empty()) return "--root needs a folder";
    options.root = v;
    line.haveRoot = true;
  } else if (arg == "--listen") {
    if (!value || !parseListen(v, line.host, line.port))
      return "--listen needs HOST:PORT, e.g. 127.0.0.1:9001";
  } else if (arg == "--token") {
    if (!value) return "--token needs a value";
    options.token = v;
    line.haveToken = true;
  } else if (arg == "--token-file") {
    if (v.empty()) return "--token-file needs a file";
    const auto token = firstLine(v);
    if (!token) return "cannot read the token file: " + v;
    options.token = *token;
    line.haveToken = true;
  } else if (arg == "--credentials") {
    if (v.empty()) return "--credentials needs a file";
    options.credentialsFile = v;
  } else if (arg == "--public-url") {
    if (!(v.starts_with("http://") || v.starts_with("https://")))
      return "--public-url needs an http:// or https:// address";
    options.publicUrl = v;
  } else if (arg == "--max-upload") {
    if (!parseCount(v, options.maxUploadBytes)) return "--max-upload needs a positive number";
  } else if (arg == "--connections") {
    if (!parseCount(v, options.connections) || options.connections > 4096)
      return "--connections needs a number from 1 to 4096";
  } else if (arg == "--per-client") {
    if (!parseCount(v, options.connectionsPerClient)) return "--per-client needs a positive number";
  } else {
    return "unknown argument: " + arg;
  }
  return {};
}

// Serves until SIGINT, SIGTERM or SIGHUP; the exit code.
int serve(quillary::service::ServiceOptions options, const std::string& host, int port) {
  auto logMutex = std::make_shared<std::mutex>();
  options.log = [logMutex](std::string_view line) {
    std::lock_guard lock(*logMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };

  // Signals are taken by one thread that stops the service; every other thread blocks them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  quillary::service::MaterialService service(options);
  if (!service.setupError().empty()) {
    std::cerr << "quillary-material-service: " << service.setupError() << "\n";
    return 1;
  }
  std::thread watcher([&service, signals] {
    int sig = 0;
    sigwait(&signals, &sig);
    service.stop();
  });
  const bool ok = service.listen(host, port);  // logs why when it cannot
  // Wake the watcher if the service ended without a signal (it waits for this set).
  pthread_kill(watcher.native_handle(), SIGHUP);
  watcher.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    const std::optional<std::string> value =
        i + 1 < argc ? std::optional<std::string>(argv[++i]) : std::nullopt;
    if (const std::string error = applyOption(arg, value, line); !error.empty()) return fail(error);
  }
  if (!line.haveRoot) return fail("--root is required");
  if (const char* env = std::getenv("QUILLARY_COLLECT_TOKEN"); env && !line.haveToken)
    line.options.token = env;
  return serve(std::move(line.options), line.host, line.port);
}
