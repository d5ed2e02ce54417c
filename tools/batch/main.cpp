// quillary-batch: Quillary's jobs without a window, for servers and schedulers.
#include <unistd.h>

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "batch_options.hpp"
#include "batch_runner.hpp"

int main(int argc, char** argv) {
  using namespace quillary::batch;
  std::vector<std::string> args(argv + 1, argv + argc);
  ParseResult parsed = parseBatchArguments(args);
  if (!parsed.options) {
    std::fprintf(stderr, "quillary-batch: %s\n\n%s", parsed.error.c_str(), batchUsage().c_str());
    return kExitUsage;
  }
  if (parsed.options->help) {
    std::fputs(batchUsage().c_str(), stdout);
    return kExitOk;
  }

  // SIGINT and SIGTERM are taken by one thread that stops the job like its button.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  BatchStreams streams;
  streams.in = &std::cin;
  streams.terminal = ::isatty(STDOUT_FILENO) == 1;
  const StopRegistrar registerStop = [&signals](std::function<void()> requestStop) {
    std::thread([signals, requestStop = std::move(requestStop)] {
      int received = 0;
      sigwait(&signals, &received);
      requestStop();
    }).detach();
  };
  const int code = runBatch(*parsed.options, streams, registerStop);
  std::fflush(stdout);
  // The signal thread may still be waiting; end without unwinding it.
  std::_Exit(code);
}
