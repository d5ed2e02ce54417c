#pragma once
// Work that may wait on the network (a credentials test, a picture fetch), run off
// the window thread while the window keeps serving events.
#include <QEventLoop>
#include <functional>
#include <memory>
#include <optional>

#include "app/worker_task.hpp"

namespace quillary::gui {

// Runs work on a thread of `threads` and serves `loop` on the calling (window) thread
// until the work has ended; returns its result (false when it threw). The work holds
// a share of `form` and gets it through a stop-guarded view: once its run is asked to stop (closing
// stops every run of `threads`), each further call throws and the work unwinds. nullopt when the
// loop was told to exit first (the window is closing or the application quits): the work then ends
// by itself, and closing waits for it like for a job, within the same bounded moment.
std::optional<bool> runWhileServing(JobThreads& threads, std::shared_ptr<Form> form,
                                    BlockingWork work, QEventLoop& loop);

}  // namespace quillary::gui
