#pragma once
// The button protocol of the window's jobs and the threads they run on.
//
// A job runs on a thread of its own with a JobContext. The window thread never
// waits for a job thread: a stop is only requested (through the form's
// serialisation, so that no form write of the job lands after it), threads that
// have ended are joined later, and at exit running jobs get a bounded moment.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/form.hpp"
#include "core/job_context.hpp"
#include "core/pacer.hpp"
#include "core/service_settings.hpp"

namespace quillary {

inline constexpr std::string_view kStopCaption = "停止";
inline constexpr std::string_view kCredentialsFailedMessage =
    "伪原创设置的app id或者密钥错误，请更正后再使用，或者取消  伪原创  选项";

inline constexpr std::string_view kJobErrorPrefix = "任务出错：";

// A job that ended by an error tells the user: a line in the log and a message (a
// JobFailed's own text, other errors after kJobErrorPrefix). Nothing after a stop.
void reportJobFailure(Form& form, std::stop_token stop, std::string_view text);

using JobEntry = std::function<void(JobContext&)>;
// Runs before a job starts; false shows kCredentialsFailedMessage. It may ask a remote
// service, so the window runs it through JobEnvironment::runBlocking.
using PreStartCheck = std::function<bool(Form&, const ServiceSettings&)>;

// Runs work that may wait on the network for the pressed control and returns its
// result. `work` uses only the form it is handed and what it owns (it may outlive the
// press). Empty runner: work runs inline on the environment's form. The window runs
// it off its thread with the control disabled while it keeps serving events, and
// hands it a form that refuses calls once the window closes; nullopt then means the
// window closed meanwhile, and the press does nothing more.
using BlockingWork = std::function<bool(Form&)>;
using BlockingRunner = std::function<std::optional<bool>(ControlId control, BlockingWork work)>;

// One row of the job table.
struct JobSpec {
  ControlId button{};
  std::string_view startText{};
  bool toggles = true;             // a second press stops the job
  PreStartCheck check{};           // empty: none
  bool checkOnEveryPress = false;  // also before a press that stops (generation)
  JobEntry entry{};                // empty: the job does nothing
  // A label the protocol writes on start and on stop (collection's "标签_采集提示").
  ControlId hintLabel{};
  std::string_view startedHint{};
  std::string_view stoppedHint{};
};

// What every job needs from the program around it. Each run holds the form and the
// pacer as well, so a run that outlives the board (or the window) still has them;
// a window hands out a form that turns into no-ops once the window is gone.
struct JobEnvironment {
  std::shared_ptr<Form> form{};  // the window's form (or a MemoryForm)
  std::shared_ptr<Pacer> pacer{};
  std::filesystem::path runDir{};
  std::function<ServiceSettings()> services{};  // read at every start; empty: defaults
  BlockingRunner runBlocking{};                 // pre-start checks; empty: run inline
};

// One run of a job on its own thread.
class JobRun {
 public:
  bool finished() const;
  // Waits until the run has finished, at most until deadline; true when it has.
  bool waitUntil(std::chrono::steady_clock::time_point deadline) const;
  // Call inside the form's serialisation (see JobThreads::requestStop).
  void requestStopSerialized() { thread_.request_stop(); }

 private:
  friend class JobThreads;
  std::jthread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable finishedCv_;
  bool finished_ = false;
};

// Every run's thread. A finished run's thread is joined when the next run is
// launched (it has already returned, so that costs nothing); unfinished ones are
// never joined on the window thread.
class JobThreads {
 public:
  JobThreads() = default;
  JobThreads(const JobThreads&) = delete;
  JobThreads& operator=(const JobThreads&) = delete;
  // Requests the stop of what has not finished and detaches it (a run holds all it
  // uses, and its waits and transfers end at once); joins the rest.
  ~JobThreads();

  std::shared_ptr<JobRun> launch(std::function<void(std::stop_token)> body);
  // Requests the stop of one run as one serialised step of the form (at once when
  // the form takes no more steps: nothing of the run can land through it then).
  static void requestStop(Form& form, JobRun& run);
  // Requests the stop of every run without waiting (the window is closing).
  void requestStopAll(Form& form);
  bool anyRunning() const;
  // Requests every stop, then waits at most grace for the runs to finish, calling
  // serveEvents between short waits (a window thread keeps its jobs' calls served).
  // True when all have finished; the runs still going end by themselves later.
  bool stopAll(Form& form, std::chrono::milliseconds grace,
               const std::function<void()>& serveEvents = {});

 private:
  void reapFinished();
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<JobRun>> runs_;
};

// A job kind with its button: press() is the click handler, on the window thread.
class WorkerTask {
 public:
  WorkerTask(JobSpec spec, JobEnvironment env, JobThreads& threads);

  void press();
  // Stops the current run (nothing when there is none or it has ended).
  void stop();
  bool running() const;
  const JobSpec& spec() const { return spec_; }
  std::shared_ptr<JobRun> currentRun() const { return run_; }

 private:
  void start(ServiceSettings services);
  ServiceSettings services() const;
  // Runs the pre-start check (through the environment's runner); false when the press
  // ends here: the check failed (its message is shown) or the window went away.
  bool checkPasses(const ServiceSettings& settings);

  JobSpec spec_;
  JobEnvironment env_;
  JobThreads& threads_;
  std::shared_ptr<JobRun> run_;
};

// All job buttons of the window.
class JobBoard {
 public:
  JobBoard(const std::vector<JobSpec>& specs, JobEnvironment env);
  // The click handler of a job button; false when the control is no job button.
  bool press(ControlId button);
  WorkerTask* task(ControlId button);
  bool anyRunning() const { return threads_.anyRunning(); }
  // The board's threads: a runner puts its helper threads here, so that closing
  // waits for them within the same bounded moment as for the jobs.
  JobThreads& threads() { return threads_; }
  // Closing: stops every job and gives them a bounded moment (see JobThreads::stopAll).
  bool shutdown(std::chrono::milliseconds grace, const std::function<void()>& serveEvents = {});

 private:
  JobEnvironment env_;
  JobThreads threads_;  // before tasks_: the tasks refer to it
  std::vector<std::unique_ptr<WorkerTask>> tasks_;
};

}  // namespace quillary
