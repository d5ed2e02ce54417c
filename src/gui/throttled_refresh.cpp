/*
 * Turns QFileSystemWatcher notices into refresh calls. request starts a 300 ms single-shot timer
 * only when none is running. fire runs the refresh unless one is still in progress, and then marks
 * one as pending instead. finished, which the owner must call after each refresh, clears the
 * running flag and requests one more refresh if any was marked pending.
 */
#include "gui/throttled_refresh.hpp"

namespace quillary::gui {

ThrottledRefresh::ThrottledRefresh(std::function<void()> refresh, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)) {
  timer_.setSingleShot(true);
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &ThrottledRefresh::fire);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ThrottledRefresh::request);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ThrottledRefresh::request);
}

void ThrottledRefresh::watch(const QStringList& paths) {
  QStringList now = watcher_.directories() + watcher_.files();
  now.sort();
  QStringList wanted = paths;
  wanted.removeDuplicates();
  wanted.sort();
  // The current and wanted paths are compared sorted and without duplicates, so the same set in
  // another order leaves the watcher untouched.
  if (now == wanted) return;
  if (!now.isEmpty()) watcher_.removePaths(now);
  if (!wanted.isEmpty()) watcher_.addPaths(wanted);
}

void ThrottledRefresh::request() {
  if (!timer_.isActive()) timer_.start();
}

void ThrottledRefresh::fire() {
  if (running_) {
    pending_ = true;
    return;
  }
  running_ = true;
  refresh_();
}

void ThrottledRefresh::finished() {
  running_ = false;
  if (pending_) {
    pending_ = false;
    request();
  }
}

}  // namespace quillary::gui
