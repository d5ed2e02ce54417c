#pragma once
// What a running job sees: a stop-guarded form, its pacer, its run directory and
// the service endpoints. A job is a plain function `void run(JobContext&)`.
//
// Stop means: after the press the job takes no further visible step. Every form
// call, wait and request checks the stop; a job that meets it unwinds through a
// JobStopped exception, which the thread entry (WorkerTask) catches.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string_view>

#include "core/form.hpp"
#include "core/pacer.hpp"
#include "core/service_settings.hpp"
#include "support/http_client.hpp"
#include "support/result.hpp"

namespace quillary {

struct JobStopped {};

// A job that cannot go on throws this with a text for the user (it has already
// shown it on its label where it has one). The thread entry writes it to the log
// and shows it as a message; the batch program exits with failure.
class JobFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A view of a form for one job: each call runs as one serialised step that first
// checks the stop, so no write can land after the stop was requested (the stop is
// requested through the same serialisation). After a stop every call throws JobStopped.
class JobForm : public Form {
 public:
  JobForm(Form& inner, std::stop_token stop) : inner_(inner), stop_(std::move(stop)) {}
  std::string text(ControlId id) override;
  void setText(ControlId id, std::string_view text) override;
  void appendText(ControlId id, std::string_view text) override;
  bool checked(ControlId id) override;
  void setChecked(ControlId id, bool on) override;
  bool enabled(ControlId id) override;
  void setEnabled(ControlId id, bool on) override;
  void showMessage(std::string_view message) override;
  void runSerialized(const std::function<void()>& fn) override;
  void setMasked(ControlId id, bool on) override;
  bool masked(ControlId id) override;
  void showProgress(ControlId job, long long done, long long total,
                    std::chrono::milliseconds remaining) override;
  Form& inner() { return inner_; }

 private:
  Form& inner_;
  std::stop_token stop_;
};

class JobContext {
 public:
  JobContext(Form& form, std::stop_token stop, Pacer& pacer, std::filesystem::path runDir,
             ServiceSettings services);

  Form& form() { return form_; }
  bool stopRequested() const { return stop_.stop_requested(); }
  void checkStop() const;  // throws JobStopped once a stop was requested
  std::stop_token stopToken() const { return stop_; }

  // A pause of the job's own pace (scaled by the batch program's --pace; a negative
  // duration is none); throws JobStopped on a stop.
  void waitFor(std::chrono::milliseconds duration);
  // A pause a remote service demands; never scaled by the batch program's pace.
  void waitForRateLimit(std::chrono::milliseconds duration);
  // Waits for the next moment the pacer's rate limiter gives a request under key
  // (an account), spaced by interval from every other request under that key.
  void waitForRequestSlot(std::string_view key, std::chrono::milliseconds interval);
  Pacer& pacer() { return pacer_; }
  void appendLog(std::string_view message);

  const std::filesystem::path& runDir() const { return runDir_; }
  const ServiceSettings& services() const { return services_; }
  // Request options whose transfer aborts at once on a stop.
  HttpRequestOptions httpOptions() const;
  // The one way a job changes what outlives it (library items, ledgers, articles,
  // deletions). `land` runs as one serialised step of the form that first checks the
  // stop, so nothing lands after a stop was requested: then `land` does not run and
  // JobStopped is thrown. The step runs on the form's thread (the window's), so
  // `land` must be short (renames, unlinks); slow work such as writing and flushing
  // a file is done before it.
  Status commit(const std::function<Status()>& land);
  // A finished file: written and flushed under a temporary name beside the target,
  // then renamed over it as the commit, then the folder is flushed. Durable once it
  // reports success; on a failure or a stop nothing is left behind.
  Status commitFile(const std::filesystem::path& path, std::string_view bytes);
  // Deletes a file as a commit; a file that is already gone counts as deleted.
  Status commitRemoval(const std::filesystem::path& path);

  // Called by jobs that add items to the library (collection, import), so a front
  // end can count them (the batch program's --items).
  void itemStored();
  void setItemStoredHook(std::function<void()> hook) { itemStoredHook_ = std::move(hook); }

 private:
  JobForm form_;
  std::stop_token stop_;
  Pacer& pacer_;
  std::filesystem::path runDir_;
  ServiceSettings services_;
  std::function<void()> itemStoredHook_;
};

}  // namespace quillary
