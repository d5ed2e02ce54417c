#include "app/worker_task.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace quillary {

void reportJobFailure(Form& form, std::stop_token stop, std::string_view text) {
  try {
    // Not after a stop: the user asked the job to end and takes no message for it.
    JobForm guarded(form, std::move(stop));
    appendLog(guarded, text);
    guarded.showMessage(text);
  } catch (...) {
  }
}

bool JobRun::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool JobRun::waitUntil(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return finishedCv_.wait_until(lock, deadline, [&] { return finished_; });
}

JobThreads::~JobThreads() {
  std::lock_guard lock(mutex_);
  for (auto& run : runs_) {
    if (!run->thread_.joinable()) continue;
    if (run->finished()) {
      run->thread_.join();
    } else {
      // The owner is going: the run's waits and transfers end now, and it unwinds on
      // its own with what it holds (never joined here: it may be waiting for the window).
      run->thread_.request_stop();
      run->thread_.detach();
    }
  }
}

std::shared_ptr<JobRun> JobThreads::launch(std::function<void(std::stop_token)> body) {
  reapFinished();
  auto run = std::make_shared<JobRun>();
  // The thread holds the run, so it stays valid however the task moves on.
  run->thread_ = std::jthread([run, body = std::move(body)](std::stop_token stop) {
    try {
      body(std::move(stop));
    } catch (...) {
      // A failing job simply ends; the body already catches what jobs throw.
    }
    {
      std::lock_guard lock(run->mutex_);
      run->finished_ = true;
    }
    run->finishedCv_.notify_all();
  });
  std::lock_guard lock(mutex_);
  runs_.push_back(run);
  return run;
}

void JobThreads::requestStop(Form& form, JobRun& run) {
  // Inside the form's serialisation: every guarded form call of the job checks the
  // stop in that same serialisation, so none lands after this step.
  bool requested = false;
  form.runSerialized([&] {
    run.requestStopSerialized();
    requested = true;
  });
  if (!requested) run.requestStopSerialized();
}

void JobThreads::requestStopAll(Form& form) {
  std::vector<std::shared_ptr<JobRun>> runs;
  {
    std::lock_guard lock(mutex_);
    runs = runs_;
  }
  for (auto& run : runs) {
    if (!run->finished()) requestStop(form, *run);
  }
}

bool JobThreads::anyRunning() const {
  std::lock_guard lock(mutex_);
  return std::any_of(runs_.begin(), runs_.end(), [](const auto& r) { return !r->finished(); });
}

void JobThreads::reapFinished() {
  std::vector<std::shared_ptr<JobRun>> done;
  {
    std::lock_guard lock(mutex_);
    auto split = std::stable_partition(runs_.begin(), runs_.end(),
                                       [](const auto& r) { return !r->finished(); });
    done.assign(split, runs_.end());
    runs_.erase(split, runs_.end());
  }
  // Finished threads have returned from their body; joining only collects them.
  for (auto& run : done) {
    if (run->thread_.joinable() && run->thread_.get_id() != std::this_thread::get_id())
      run->thread_.join();
    else if (run->thread_.joinable())
      run->thread_.detach();
  }
}

bool JobThreads::stopAll(Form& form, std::chrono::milliseconds grace,
                         const std::function<void()>& serveEvents) {
  std::vector<std::shared_ptr<JobRun>> runs;
  {
    std::lock_guard lock(mutex_);
    runs = runs_;
  }
  for (auto& run : runs) requestStop(form, *run);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (auto& run : runs) {
    while (!run->finished()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      if (serveEvents) serveEvents();
      run->waitUntil(std::min(deadline, now + std::chrono::milliseconds(5)));
    }
  }
  reapFinished();
  return true;
}

WorkerTask::WorkerTask(JobSpec spec, JobEnvironment env, JobThreads& threads)
    : spec_(std::move(spec)), env_(std::move(env)), threads_(threads) {}

ServiceSettings WorkerTask::services() const {
  return env_.services ? env_.services() : ServiceSettings{};
}

bool WorkerTask::running() const { return run_ && !run_->finished(); }

void WorkerTask::stop() {
  if (running()) JobThreads::requestStop(*env_.form, *run_);
}

bool WorkerTask::checkPasses(const ServiceSettings& settings) {
  if (!spec_.check) return true;
  Form& form = *env_.form;
  // Owns copies of what it uses: a runner that gives up (the window closed) lets the
  // check end on its own after this press has returned.
  BlockingWork work = [check = spec_.check, settings](Form& checkForm) {
    return check(checkForm, settings);
  };
  const std::optional<bool> passed = env_.runBlocking
                                         ? env_.runBlocking(spec_.button, std::move(work))
                                         : std::optional<bool>(work(form));
  if (!passed) return false;
  if (!*passed) form.showMessage(kCredentialsFailedMessage);
  return *passed;
}

void WorkerTask::press() {
  Form& form = *env_.form;
  const ServiceSettings settings = services();

  if (!spec_.toggles) {
    // Started at once on every press. The job disables its button while it works;
    // doing it here as well closes the gap before the job's first step.
    if (!checkPasses(settings)) return;
    form.setEnabled(spec_.button, false);
    start(settings);
    return;
  }

  if (spec_.checkOnEveryPress && !checkPasses(settings)) return;
  if (form.text(spec_.button) != spec_.startText) {
    // The caption says the job runs: stop it. One serialised step, so the job's
    // writes end before the caption and the hint change.
    form.runSerialized([&] {
      if (run_) run_->requestStopSerialized();
      form.setText(spec_.button, spec_.startText);
      if (!spec_.hintLabel.empty()) form.setText(spec_.hintLabel, spec_.stoppedHint);
    });
    return;
  }
  if (!spec_.checkOnEveryPress && !checkPasses(settings)) return;
  if (!spec_.hintLabel.empty()) form.setText(spec_.hintLabel, spec_.startedHint);
  form.setText(spec_.button, kStopCaption);
  start(settings);
}

void WorkerTask::start(ServiceSettings settings) {
  // A run the caption no longer owns (it set its own caption back on its last step)
  // must not go on beside the new one.
  stop();
  // The run holds its own share of the form and the pacer: it may outlive the board.
  std::shared_ptr<Form> form = env_.form;
  std::shared_ptr<Pacer> pacer = env_.pacer;
  const JobSpec& spec = spec_;
  run_ = threads_.launch([form, pacer, runDir = env_.runDir, settings = std::move(settings),
                          entry = spec.entry, button = spec.button,
                          toggles = spec.toggles](const std::stop_token& stop) {
    try {
      JobContext context(*form, stop, *pacer, runDir, settings);
      // Items stored in this run, for the window's overview (collection, import).
      context.setItemStoredHook([&context, button, stored = 0LL]() mutable {
        context.form().showProgress(button, ++stored, 0, std::chrono::milliseconds(-1));
      });
      context.form().showProgress(button, 0, 0, std::chrono::milliseconds(-1));
      if (entry) entry(context);
    } catch (const JobStopped&) {
    } catch (const JobFailed& e) {
      reportJobFailure(*form, stop, e.what());
    } catch (const std::exception& e) {
      reportJobFailure(*form, stop, std::string(kJobErrorPrefix) + e.what());
    } catch (...) {
      reportJobFailure(*form, stop, std::string(kJobErrorPrefix) + "未知错误");
    }
    if (!toggles) {
      // A job that failed half-way must not leave its button disabled for good.
      try {
        JobForm(*form, stop).setEnabled(button, true);
      } catch (...) {
      }
    }
  });
}

JobBoard::JobBoard(const std::vector<JobSpec>& specs, JobEnvironment env) : env_(std::move(env)) {
  for (const JobSpec& spec : specs)
    tasks_.push_back(std::make_unique<WorkerTask>(spec, env_, threads_));
}

WorkerTask* JobBoard::task(ControlId button) {
  for (auto& t : tasks_) {
    if (t->spec().button == button) return t.get();
  }
  return nullptr;
}

bool JobBoard::press(ControlId button) {
  WorkerTask* t = task(button);
  if (!t) return false;
  t->press();
  return true;
}

bool JobBoard::shutdown(std::chrono::milliseconds grace, const std::function<void()>& serveEvents) {
  return threads_.stopAll(*env_.form, grace, serveEvents);
}

}  // namespace quillary
