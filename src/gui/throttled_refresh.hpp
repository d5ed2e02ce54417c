#pragma once
// Refreshes a view when folders change, at most a few times a second, one refresh
// at a time: changes that arrive while a refresh runs lead to one more afterwards.
// The refresh itself does its listing off the window thread and calls finished().
#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

namespace quillary::gui {

class ThrottledRefresh : public QObject {
  Q_OBJECT
 public:
  static constexpr int kIntervalMs = 300;

  ThrottledRefresh(std::function<void()> refresh, QObject* parent);
  // Watches exactly these folders (and files) from now on.
  void watch(const QStringList& paths);
  // Asks for a refresh; it starts within the interval.
  void request();
  void finished();
  bool busy() const { return running_; }

 private:
  void fire();
  std::function<void()> refresh_;
  QFileSystemWatcher watcher_;
  QTimer timer_;
  bool running_ = false;
  bool pending_ = false;
};

// Runs work on the shared thread pool and hands its result to `deliver` on the
// window thread, unless `receiver` is gone by then.
template <typename Result>
void runOffWindowThread(QObject* receiver, std::function<Result()> work,
                        std::function<void(Result)> deliver) {
  QPointer<QObject> guard(receiver);
  QThreadPool::globalInstance()->start(
      [guard, work = std::move(work), deliver = std::move(deliver)] {
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result, deliver] {
              if (guard) deliver(std::move(*result));
            },
            Qt::QueuedConnection);
      });
}

}  // namespace quillary::gui
