#pragma once
// Turns what a job writes into the form into console lines: label and log texts on
// one stream, message boxes on standard error. On a terminal a job with a known
// number of steps shows a progress bar under its lines.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/controls.hpp"

namespace quillary::batch {

class ConsoleOutput {
 public:
  ConsoleOutput(std::FILE* lines, bool progressBar) : lines_(lines), progressBar_(progressBar) {}

  // A step counted for the bar: total steps, and the label text that marks one done.
  void expectSteps(long long total, ControlId label, std::string_view doneMarker);
  // Feed from MemoryForm's observer.
  void onFormText(ControlId id, std::string_view text, bool isMessage);
  // Ends the bar's line so the shell prompt starts on a fresh line.
  void finish();

  // Item text comes from outside (a material service, files): without its control
  // characters and escape sequences, so that printing it cannot drive the terminal.
  static std::string printable(std::string_view text);

 private:
  void writeLine(std::string_view line);
  void drawBar();

  std::mutex mutex_;
  std::FILE* lines_;
  bool progressBar_;
  bool barShown_ = false;
  long long total_ = 0;
  long long done_ = 0;
  std::string stepLabel_;
  std::string doneMarker_;
};

}  // namespace quillary::batch
