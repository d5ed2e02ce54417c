#pragma once
// The library at a glance, under the collection pages: how many jokes and pictures
// it holds, how many used items are one use from their allowance and how many
// reached it, its size, what this run of collection or import stored, and the
// newest items (thumbnail or first line, caption, use count; a double-click opens
// one). Kept current while jobs run: the folder and the ledgers are watched and
// listed off the window thread, a few times a second at most.
#include <QGroupBox>
#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "generate/library_overview.hpp"

class QLabel;
class QListWidget;

namespace quillary::gui {

class MainWindow;
class ThrottledRefresh;

class LibraryOverviewView : public QGroupBox {
  Q_OBJECT
 public:
  static constexpr int kThumbnailSide = 48;

  LibraryOverviewView(MainWindow& window, std::filesystem::path runDir,
                      std::function<void(const std::string& url)> openUrl);
  ~LibraryOverviewView() override;

  // Lists the library again (soon, off the window thread).
  void refresh();
  // A job reported progress; collection and import show what this run stored.
  void onProgress(const QString& job, qlonglong done);
  // The most recent listing (tests).
  const LibraryOverview& overview() const { return overview_; }
  int refreshes() const { return refreshes_; }

 signals:
  void refreshed();

 private:
  struct Listing {
    LibraryOverview overview;
    std::vector<QImage> thumbnails;  // one per recent item (null for jokes)
  };
  void startListing();
  void present(Listing listing);

  MainWindow& window_;
  std::filesystem::path runDir_;
  std::function<void(const std::string&)> openUrl_;
  ThrottledRefresh* refresh_ = nullptr;
  std::shared_ptr<std::stop_source> stop_;  // listings still running end early once the view goes
  QLabel* summary_ = nullptr;
  QLabel* runLine_ = nullptr;
  QListWidget* recent_ = nullptr;
  LibraryOverview overview_;
  int refreshes_ = 0;
};

}  // namespace quillary::gui
