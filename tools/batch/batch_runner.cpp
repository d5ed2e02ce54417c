/*
 * Runs one parsed batch job in a run directory without a window. runBatch makes the run directory
 * absolute and checks that it is a folder that can be written and listed. set-service then writes
 * only the services section; every other job loads the settings into a MemoryForm, applies the
 * --set overrides and refuses settings the job cannot use. Credential and publish checks and the
 * publish dry run are answered directly. Every other job is looked up in the job table by the
 * button that starts it and run on a JobContext with a stop source, a pacer and the console
 * watching the form. A signal and the --items count both stop a job through that one stop source.
 */
#include "batch_runner.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/jobs.hpp"
#include "app/service_settings_file.hpp"
#include "app/settings_store.hpp"
#include "app/startup.hpp"
#include "console_output.hpp"
#include "core/job_context.hpp"
#include "core/memory_form.hpp"
#include "generate/setting_values.hpp"
#include "publish/publish_job.hpp"
#include "rewrite/round_trip_rewriter.hpp"
#include "support/file_util.hpp"
#include "support/text_codec.hpp"

namespace quillary::batch {

namespace {

namespace fs = std::filesystem;

// Messages of the runner itself go one per line to standard error, prefixed with the program's
// name.
void complain(const std::string& message) {
  std::fprintf(stderr, "quillary-batch: %s\n", message.c_str());
}

// Maps a job to the control that starts it; jobSpecFor finds the job table row by this id.
// SetService has no button and maps to an empty id. runBatch handles set-service before any
// lookup, so that empty id is never searched for.
ControlId jobButton(BatchJob job) {
  switch (job) {
    case BatchJob::Collect:
      return ctl::StartCollect;
    case BatchJob::Import:
      return ctl::StartImport;
    case BatchJob::Screen:
      return ctl::StartScreen;
    case BatchJob::Convert:
      return ctl::ConvertToText;
    case BatchJob::Generate:
      return ctl::StartGenerate;
    case BatchJob::Rewrite:
      return ctl::StartRewriteText;
    case BatchJob::CheckCredentials:
      return ctl::TestCredentials;
    case BatchJob::Dedupe:
      return ctl::StartDedupe;
    case BatchJob::Publish:
      return ctl::StartPublish;
    case BatchJob::CheckPublish:
      return ctl::TestPublish;
    case BatchJob::SetService:
      return {};
  }
  return {};
}

// The run directory must be a folder we can read and write; it is made when missing.
bool usableRunDir(const fs::path& dir, std::string& why) {
  // The result of create_directories is not checked: the is_directory test decides, both for a
  // folder that already existed and for one that could not be made.
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    why = "run directory " + pathToUtf8(dir) + " is not a folder and cannot be made";
    return false;
  }
  // The probe of a run killed while writing it is left here as a temporary of no one.
  removeStaleTemporaries(dir);
  const fs::path probe = dir / ".quillary-batch-probe";
  // An empty probe file written with atomicWrite is the test that the folder can be written.
  if (!atomicWrite(probe, "")) {
    why = "run directory " + pathToUtf8(dir) + " is not writable";
    return false;
  }
  removeFile(probe).ignoreFailure();  // an empty dot file is listed by nothing
  // Opening a directory iterator with an error code is the test that the folder can be listed.
  fs::directory_iterator it(dir, ec);
  if (ec) {
    why = "run directory " + pathToUtf8(dir) + " is not readable";
    return false;
  }
  return true;
}

}  // namespace

// Overrides are applied in command-line order, so a later --set of the same name wins. The first
// unknown or unsettable name stops the loop; the overrides before it stay applied in the form, and
// the caller exits with the usage code.
bool applyOverrides(MemoryForm& form, const BatchOptions& options) {
  for (const auto& [name, value] : options.overrides) {
    const ControlSpec* spec = findControl(name);
    if (!spec) {
      complain("--set: no control named " + name);
      return false;
    }
    switch (spec->kind) {
      // Lines of a multi-line box are CR LF separated, as the window keeps them.
      case ControlKind::EditBox:
        form.setText(spec->name, spec->multiLine ? withCrLfLineBreaks(value) : value);
        break;
      case ControlKind::RadioButton:
      case ControlKind::CheckBox:
        // Any value except exactly 假 checks the box, so 真, "1" and even an empty value all mean
        // checked.
        form.setChecked(spec->name, value != "假");
        break;
      default:
        complain("--set: " + name + " is not a setting (edit box, radio button or check box)");
        return false;
    }
  }
  return true;
}

namespace {

// Why an endpoint setting cannot be used; empty when it can.
std::string endpointProblem(std::string_view key, const std::string& value) {
  // An empty value is not an http address either, so an endpoint that was never set is refused
  // with an empty quoted value.
  if (isHttpAddress(value)) return {};
  return std::string(key) + " in section 服务 must be an http:// or https:// address, not \"" +
         value + "\"";
}

// A setting the job cannot work with, told before it starts; empty when there is none.
std::string settingsProblem(BatchJob job, MemoryForm& form, const ServiceSettings& services) {
  const auto endpoint = endpointProblem;
  // Each network job checks only the endpoint it talks to, and generate checks its article count.
  // A value that cannot be used stops the run before any work starts; the other jobs have no check
  // here.
  switch (job) {
    case BatchJob::Collect:
      return endpoint("collectEndpoint", services.collectEndpoint);
    case BatchJob::Import:
      return endpoint("linkEndpoint", services.linkEndpoint);
    case BatchJob::Rewrite:
    case BatchJob::CheckCredentials:
      return endpoint("translateEndpoint", services.translateEndpoint);
    case BatchJob::Generate:
      if (!integerInRange(form.text(ctl::ArticleCount))) {
        return std::string(ctl::ArticleCount) + " is beyond range: " + form.text(ctl::ArticleCount);
      }
      return {};
    default:
      return {};
  }
}

// Gives the import progress bar its total: the number of matching files found when the job starts.
long long countFiles(const std::string& folder, std::string_view patterns) {
  return static_cast<long long>(listFiles(pathFromUtf8(folder), patterns).size());
}

}  // namespace

namespace {

// set-service: the given keys over what the file holds; nothing else is written.
int setServices(const fs::path& runDir, const BatchOptions& options) {
  // The file's current values are loaded first, so keys not given keep them. Every given key is
  // checked before anything is saved, so one bad --service writes nothing. When a key is given
  // twice, the later value wins.
  const fs::path settingsFile = settingsFilePath(runDir);
  ServiceSettings services = loadServiceSettings(settingsFile);
  const std::pair<const char*, std::string*> keys[] = {
      {"collectEndpoint", &services.collectEndpoint},
      {"collectToken", &services.collectToken},
      {"linkEndpoint", &services.linkEndpoint},
      {"accessCredential", &services.accessCredential},
      {"translateEndpoint", &services.translateEndpoint},
      {"developerPage", &services.developerPage}};
  for (const auto& given : options.services) {
    const std::string& key = given.first;
    const std::string& value = given.second;
    const auto* known = std::find_if(std::begin(keys), std::end(keys),
                                     [&](const auto& k) { return key == k.first; });
    if (known == std::end(keys)) {
      complain("--service: no service setting named " + key);
      return kExitUsage;
    }
    // Only keys ending in "Endpoint" must be addresses; the token, the credential and
    // developerPage are stored as given.
    if (const std::string problem =
            key.ends_with("Endpoint") ? endpointProblem(key, value) : std::string();
        !problem.empty()) {
      complain("--service: " + problem);
      return kExitUsage;
    }
    *known->second = value;
  }
  if (const Status saved = saveServiceSettings(settingsFile, services); !saved) {
    complain("set-service: " + saved.error());
    // A settings file that cannot be written gives exit code 1, as the usage text says for
    // set-service.
    return kExitNotValid;
  }
  return kExitOk;
}

// The run directory's settings in the form and the services, with the overrides
// applied; secrets found in the clear are protected as the window protects them.
int loadSettings(const fs::path& runDir, const BatchOptions& options, MemoryForm& form,
                 ServiceSettings& services) {
  // The order matters. The form is loaded first, and secrets still stored in the clear are
  // protected in the file. The services are read after that, so they match the rewritten file. The
  // overrides come next, so --set wins over the file. settingsProblem runs last, so the article
  // count it checks is the one after the overrides.
  prepareWorkingFolders(form, runDir);
  const fs::path settingsFile = settingsFilePath(runDir);
  const SettingsStore store;
  // Told, not fatal: a job that needs the key says so itself (the credential check).
  if (store.load(form, settingsFile).keyUnreadable) complain(std::string(kKeyUnreadableMessage));
  if (serviceCredentialUnreadable(settingsFile, store.protection()))
    complain(std::string(kCredentialUnreadableMessage));
  protectPlainServiceCredential(settingsFile, store.protection());
  if (!store.protectPlainKey(settingsFile)) {
    complain("the translation key in " + pathToUtf8(settingsFile) +
             " is stored in the clear and could not be protected");
  }
  services = loadServiceSettings(settingsFile);
  if (!applyOverrides(form, options)) return kExitUsage;
  if (const std::string problem = settingsProblem(options.job, form, services); !problem.empty()) {
    complain(problem);
    return kExitUsage;
  }
  return kExitOk;
}

int checkTranslationCredentials(MemoryForm& form, const ServiceSettings& services,
                                const BatchStreams& streams) {
  // Prints the verdict on the job's output stream and maps it to exit code 0 or the not-valid
  // code.
  const bool valid = checkCredentials(form, services);
  std::fprintf(streams.out, "%s\n", valid ? "credentials valid" : "credentials not valid");
  return valid ? kExitOk : kExitNotValid;
}

int checkPublishTarget(MemoryForm& form, const fs::path& runDir, const BatchStreams& streams) {
  testPublishConnection(form, runDir);
  const std::vector<std::string> said = form.messages();
  // Success is read only from the form's last message: it must start with "连接成功". Any other last
  // message, or no message at all, counts as failure.
  const bool works = !said.empty() && said.back().starts_with("连接成功");
  // On failure, a host key the test left in the form is printed, so the user can pass it back with
  // --set.
  if (!works && !form.text(ctl::SftpHostKey).empty()) {
    std::fprintf(streams.out, "host key: %s\n", form.text(ctl::SftpHostKey).c_str());
  }
  // The last message goes to the output stream on success and to standard error on failure; with
  // no message, an empty line is printed.
  std::fprintf(works ? streams.out : stderr, "%s\n", said.empty() ? "" : said.back().c_str());
  return works ? kExitOk : kExitNotValid;
}

int listPublishPlan(MemoryForm& form, const fs::path& runDir, const BatchStreams& streams) {
  std::string error;
  const auto plan = planPublish(form, runDir, error);
  if (!error.empty()) {
    complain(error);
    return kExitNotValid;
  }
  for (const PlannedArticle& item : plan) {
    // A state other than New, Published or Changed prints as unreadable. A note, when there is
    // one, follows the name after two spaces.
    const char* state = item.state == PlanState::New         ? "would publish"
                        : item.state == PlanState::Published ? "published   "
                        : item.state == PlanState::Changed   ? "changed     "
                                                             : "unreadable  ";
    std::fprintf(streams.out, "%s  %s%s%s\n", state, item.name.c_str(),
                 item.note.empty() ? "" : "  ", item.note.c_str());
  }
  return kExitOk;
}

// The text to rewrite into the panel's box: the file, or standard input. The
// provider is sent program text only: GBK input is converted, anything else is
// refused rather than sent as it is.
int takeRewriteInput(const BatchOptions& options, const BatchStreams& streams, MemoryForm& form) {
  // Reads the file as raw bytes, so nothing is changed before decoding. With no file and no input
  // stream the text is empty, and empty text decodes losslessly.
  std::string input;
  if (options.input) {
    std::ifstream file(*options.input, std::ios::binary);
    if (!file) {
      complain("cannot read " + pathToUtf8(*options.input));
      return kExitUsage;
    }
    input.assign(std::istreambuf_iterator<char>(file), {});
  } else if (streams.in) {
    input.assign(std::istreambuf_iterator<char>(*streams.in), {});
  }
  const DecodedText text = decodeUndeclared(input);
  // decodeUndeclared keeps valid UTF-8 as it is and otherwise reads GB18030. Any byte it had to
  // replace makes the whole input refused with the usage code, so nothing is sent.
  if (!text.lossless) {
    complain("rewrite: the input is neither UTF-8 nor GBK/GB18030 text");
    return kExitUsage;
  }
  // CR LF line breaks, as the window keeps them in multi-line boxes.
  form.setText(ctl::RewriteText, withCrLfLineBreaks(text.text));
  return kExitOk;
}

void printRewriteResult(MemoryForm& form, const BatchStreams& streams) {
  // The box's CR LF breaks become LF for output. On a terminal each line also passes through
  // ConsoleOutput::printable; splitText drops an empty last piece, so "a\nb\n" becomes "a\nb\n"
  // again. A final newline is added only when one is missing.
  std::string result = withLfLineBreaks(form.text(ctl::RewriteResult));
  if (streams.terminal) {
    std::string shown;
    for (const std::string& line : splitText(result, "\n"))
      shown += ConsoleOutput::printable(line) + "\n";
    result = std::move(shown);
  }
  std::fwrite(result.data(), 1, result.size(), streams.out);
  if (!result.empty() && result.back() != '\n') std::fputc('\n', streams.out);
  std::fflush(streams.out);
}

// Every label and log line goes to the console; progress bars for the counted jobs.
void showFormOn(ConsoleOutput& console, MemoryForm& form, BatchJob job) {
  // The generate bar's total is the article count text; atoll gives 0 for text that is not a
  // number. Import counts the files in the import folder that match "*.*g".
  if (job == BatchJob::Generate) {
    console.expectSteps(std::atoll(form.text(ctl::ArticleCount).c_str()), ctl::GenerateHint,
                        "生成结束");
  } else if (job == BatchJob::Import) {
    console.expectSteps(countFiles(form.text(ctl::ImportFolder), "*.*g"), ctl::ImportHint, "导入");
  }
  // The observer holds console by reference, so it is valid only while runJob's console exists.
  form.setObserver([&console, job](ControlId id, std::string_view text, bool isMessage) {
    if (job == BatchJob::Rewrite && id == ctl::RewriteResult) return;  // printed whole at the end
    console.onFormText(id, text, isMessage);
  });
}

// Takes the first row whose button matches and that has an entry function. If there is none,
// runJob reports the job as not available.
std::optional<JobSpec> jobSpecFor(BatchJob job) {
  const ControlId button = jobButton(job);
  for (JobSpec& row : jobTable()) {
    if (row.button == button && row.entry) return std::move(row);
  }
  return std::nullopt;
}

// Runs a job of the job table on the form until it ends or is stopped.
int runJob(const BatchOptions& options, const BatchStreams& streams,
           const StopRegistrar& registerStop, MemoryForm& form, const fs::path& runDir,
           const ServiceSettings& services) {
  const std::optional<JobSpec> spec = jobSpecFor(options.job);
  if (!spec) {
    complain(std::string("job ") + jobName(options.job) + " is not available");
    return kExitUsage;
  }
  if (options.job == BatchJob::Rewrite) {
    // Rewrite input is read and decoded before the credential check, so input that cannot be
    // decoded is refused before any request.
    if (const int taken = takeRewriteInput(options, streams, form); taken != kExitOk) return taken;
  }
  if (spec->check && !spec->check(form, services)) {
    complain(std::string(kCredentialsFailedMessage));
    return kExitNotValid;
  }

  // The rewritten text is the standard output of `rewrite`; its progress goes aside.
  ConsoleOutput console(options.job == BatchJob::Rewrite ? stderr : streams.out, streams.terminal);
  showFormOn(console, form, options.job);
  std::stop_source stop;
  std::atomic<bool> stoppedBySignal{false};
  // The stop request runs through form.runSerialized, so it is ordered with the form's other work.
  // The signal path sets stoppedBySignal first; that flag separates a signal stop (stopped exit
  // code) from an --items stop, which ends with 0.
  auto requestStop = [&form, &stop] { form.runSerialized([&] { stop.request_stop(); }); };
  if (registerStop) {
    registerStop([&] {
      stoppedBySignal = true;
      requestStop();
    });
  }
  // Every pause the job takes is scaled by --pace.
  SleepingPacer pacer(options.pace);
  JobContext ctx(form, stop.get_token(), pacer, runDir, services);

  // Publish runs through publishArticles to get a summary rather than through the table entry. If
  // a stop interrupts it, the summary keeps its default. A signal stop wins over everything else.
  // Otherwise a run that never started reports its error, and the exit code is 0 only when the
  // summary says every article succeeded.
  if (options.job == BatchJob::Publish) {
    PublishSummary summary;
    try {
      summary = publishArticles(ctx);
    } catch (const JobStopped&) {
    }
    console.finish();
    if (stoppedBySignal) return kExitStopped;
    if (!summary.ran) complain(summary.error);
    return summary.succeeded() ? kExitOk : kExitNotValid;
  }
  long long stored = 0;
  if (options.items) {
    // Counts stored items. --items 3 asks for a stop when the third item is stored, and the run
    // then ends with 0 because no signal was seen.
    ctx.setItemStoredHook([&] {
      if (++stored >= *options.items) requestStop();
    });
  }
  try {
    spec->entry(ctx);
  } catch (const JobStopped&) {
  } catch (const std::exception& e) {
    console.finish();
    complain(std::string("the job failed: ") + e.what());
    return 1;
  }
  console.finish();
  // What was rewritten is printed, also when a signal stopped the rest.
  if (options.job == BatchJob::Rewrite) printRewriteResult(form, streams);
  return stoppedBySignal ? kExitStopped : kExitOk;
}

}  // namespace

int runBatch(const BatchOptions& options, const BatchStreams& streams,
             const StopRegistrar& registerStop) {
  std::error_code ec;
  // The run directory is made absolute once, and the same path is used by every later step.
  const fs::path runDir = fs::absolute(options.runDir, ec);
  std::string why;
  if (ec || !usableRunDir(runDir, why)) {
    complain(why.empty() ? "unusable run directory" : why);
    return kExitUsage;
  }
  // set-service returns before the settings are loaded, so it applies no --set and protects no
  // secret; it touches only the services section.
  if (options.job == BatchJob::SetService) return setServices(runDir, options);

  MemoryForm form;
  ServiceSettings services;
  if (const int loaded = loadSettings(runDir, options, form, services); loaded != kExitOk)
    return loaded;
  // These jobs give their answer without running the job table; publish without --dry-run falls
  // through to runJob.
  switch (options.job) {
    case BatchJob::CheckCredentials:
      return checkTranslationCredentials(form, services, streams);
    case BatchJob::CheckPublish:
      return checkPublishTarget(form, runDir, streams);
    case BatchJob::Publish:
      if (options.dryRun) return listPublishPlan(form, runDir, streams);
      break;
    default:
      break;
  }
  return runJob(options, streams, registerStop, form, runDir, services);
}

}  // namespace quillary::batch
