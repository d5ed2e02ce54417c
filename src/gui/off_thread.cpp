#include "gui/off_thread.hpp"

#include <QCoreApplication>
#include <atomic>
#include <memory>

#include "core/job_context.hpp"

namespace quillary::gui {

namespace {

// Shared by the waiting window thread and the work's thread; outlives either side.
struct Pending {
  std::atomic<bool> done{false};
  std::atomic<bool> result{false};
  QEventLoop* loop = nullptr;  // touched on the window thread only
};

}  // namespace

std::optional<bool> runWhileServing(JobThreads& threads, std::shared_ptr<Form> form,
                                    BlockingWork work, QEventLoop& loop) {
  auto pending = std::make_shared<Pending>();
  QObject* home = QCoreApplication::instance();
  pending->loop = &loop;
  threads.launch(
      [pending, form = std::move(form), work = std::move(work), home](std::stop_token stop) {
        bool result = false;
        try {
          JobForm guarded(*form, std::move(stop));
          result = work(guarded);
        } catch (...) {
          // Stopped (the window closed) or failed: nobody waits for the result any more,
          // or a failure reads as a failed check.
        }
        pending->result.store(result);
        pending->done.store(true);
        // The wake-up is handled on the window thread, where `loop` is known to be alive
        // exactly while pending->loop points at it.
        QMetaObject::invokeMethod(
            home,
            [pending] {
              if (pending->loop) pending->loop->quit();
            },
            Qt::QueuedConnection);
      });
  if (!pending->done.load()) loop.exec();
  pending->loop = nullptr;
  if (!pending->done.load()) return std::nullopt;
  return pending->result.load();
}

}  // namespace quillary::gui
