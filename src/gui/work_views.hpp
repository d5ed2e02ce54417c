#pragma once
// The views that show the work beside the controls: the library overview under the
// collection pages, the "文章预览" tab, and the generation run's progress bar in the
// status bar. Made after the window's first paint (or when first needed), so they
// never slow the start.
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QProgressBar;
class QTimer;

namespace quillary {
class JobBoard;
}

namespace quillary::gui {

class ArticlePreviewView;
class LibraryOverviewView;
class RewriteCompareView;
class MainWindow;

inline constexpr std::string_view kPreviewPage = "文章预览";

class WorkViews : public QObject {
  Q_OBJECT
 public:
  WorkViews(MainWindow& window, JobBoard& jobs, std::filesystem::path runDir,
            std::function<void(const std::string&)> openUrl);

  LibraryOverviewView& libraryOverview();
  ArticlePreviewView& articlePreview();
  QProgressBar& generationProgress() { return *progress_; }
  RewriteCompareView& rewriteCompare();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onProgress(const QString& job, qlonglong done, qlonglong total, qlonglong remainingMs);
  void placeOverview();
  void onGeneratePageShown();
  void hideProgressWhenRunEnded();

  MainWindow& window_;
  JobBoard& jobs_;
  std::filesystem::path runDir_;
  std::function<void(const std::string&)> openUrl_;
  QWidget* previewPage_ = nullptr;
  QPointer<LibraryOverviewView> overview_;
  QPointer<ArticlePreviewView> preview_;
  QPointer<RewriteCompareView> compare_;
  bool followsGenerateTabs_ = false;
  QProgressBar* progress_ = nullptr;
  QTimer* runWatch_ = nullptr;
  bool painted_ = false;
};

}  // namespace quillary::gui
