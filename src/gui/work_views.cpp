/*
 * Builds and drives the views that show work beside the controls: a preview tab added to the main
 * tabs, a progress bar in the status bar, and the library overview, article preview and rewrite
 * comparison, each created on first use. The overview is first created by a deferred call after
 * the window's first paint, caught with an event filter, and is then moved to whichever collection
 * page is in front. The window's progress signal feeds onProgress, which forwards to the views and
 * drives the bar only for the generation job. While a generation runs, a 500 ms timer hides the
 * bar once the job board shows no run or a finished one.
 */
#include "gui/work_views.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/worker_task.hpp"
#include "gui/article_preview_view.hpp"
#include "gui/library_overview_view.hpp"
#include "gui/main_window.hpp"
#include "gui/qt_text.hpp"
#include "gui/rewrite_compare_view.hpp"

namespace quillary::gui {

namespace {

// Rounds up to whole seconds, so 1 ms shows as 1 s and 59001 ms becomes 60 s, shown as 1 min 0 s;
// only minutes and seconds are ever shown.
QString durationText(qlonglong ms) {
  const qlonglong seconds = (ms + 999) / 1000;
  if (seconds < 60) return QStringLiteral("%1 秒").arg(seconds);
  return QStringLiteral("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
}

// The column of rows of a page built from the control table.
QVBoxLayout* pageColumn(QWidget* page) {
  // Null unless the page's top layout is a box layout whose first item is itself a vertical box
  // layout.
  auto* columns = page ? qobject_cast<QBoxLayout*>(page->layout()) : nullptr;
  return columns && columns->count() > 0 ? qobject_cast<QVBoxLayout*>(columns->itemAt(0)->layout())
                                         : nullptr;
}

}  // namespace

// Parented to the window, so Qt deletes it together with the window.
WorkViews::WorkViews(MainWindow& window, JobBoard& jobs, std::filesystem::path runDir,
                     std::function<void(const std::string&)> openUrl)
    : QObject(&window),
      window_(window),
      jobs_(jobs),
      runDir_(std::move(runDir)),
      openUrl_(std::move(openUrl)) {
  // Without a main tab widget no preview tab is made: previewPage_ stays null and articlePreview
  // later builds its view without placing it anywhere.
  if (auto* tabs = qobject_cast<QTabWidget*>(window_.control(ctl::MainTabs))) {
    previewPage_ = new QWidget;
    previewPage_->setObjectName(toQString(kPreviewPage));
    // The layout belongs to previewPage_; articlePreview adds the view to it.
    new QVBoxLayout(previewPage_);
    tabs->addTab(previewPage_, toQString(kPreviewPage));
    // The preview is built the first time its tab is shown. On any other tab the overview is
    // re-placed, which does nothing if it already sits on the front collection page.
    connect(tabs, &QTabWidget::currentChanged, this, [this, tabs] {
      if (tabs->currentWidget() == previewPage_)
        articlePreview();
      else if (overview_)
        placeOverview();
      // The generate page is recognised by its object name, not by its index.
      if (tabs->currentWidget() &&
          tabs->currentWidget()->objectName() == QStringLiteral("生成文章"))
        onGeneratePageShown();
    });
  }
  // Given no parent here; addPermanentWidget places it in the status bar.
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("生成进度"));
  // Wide enough for its longest text, so the status bar never cuts it.
  progress_->setMinimumWidth(progress_->fontMetrics().horizontalAdvance(
                                 QStringLiteral("文章 9999/9999，约剩 9999 分 59 秒")) +
                             32);
  progress_->setMaximumWidth(360);
  // Stays hidden until onProgress reports an unfinished generation run.
  progress_->hide();
  if (auto* bar = qobject_cast<QStatusBar*>(window_.control(ctl::StatusBar)))
    bar->addPermanentWidget(progress_);
  // Polls the job board while the bar is shown; onProgress starts it and the hide paths stop it.
  runWatch_ = new QTimer(this);
  runWatch_->setInterval(500);
  connect(runWatch_, &QTimer::timeout, this, &WorkViews::hideProgressWhenRunEnded);
  connect(&window_, &MainWindow::progressShown, this, &WorkViews::onProgress);
  // The overview waits for the first paint of the window.
  window_.installEventFilter(this);
}

// Acts on the first Paint or UpdateRequest only. Removing the filter makes it fire once, and the
// zero-delay timer lets the paint finish before the overview is built. The event is always passed
// on, never consumed.
bool WorkViews::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && !painted_ &&
      (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)) {
    painted_ = true;
    window_.removeEventFilter(this);
    QTimer::singleShot(0, this, [this] { libraryOverview(); });
  }
  return QObject::eventFilter(watched, event);
}

// Created once. The collection tabs are connected only inside this branch, so later calls add no
// duplicate connections.
LibraryOverviewView& WorkViews::libraryOverview() {
  if (!overview_) {
    overview_ = new LibraryOverviewView(window_, runDir_, openUrl_);
    if (auto* inner = qobject_cast<QTabWidget*>(window_.control(ctl::CollectTabs))) {
      connect(inner, &QTabWidget::currentChanged, this, &WorkViews::placeOverview);
    }
    placeOverview();
  }
  return *overview_;
}

void WorkViews::placeOverview() {
  // One overview, shown on whichever collection page is in front: it takes the
  // room the page leaves.
  auto* inner = qobject_cast<QTabWidget*>(window_.control(ctl::CollectTabs));
  // Returns early when there is no front page column, no overview yet, or the overview already
  // sits in this column.
  QVBoxLayout* column = pageColumn(inner ? inner->currentWidget() : nullptr);
  if (!column || !overview_ || column->indexOf(overview_) >= 0) return;
  if (QWidget* old = overview_->parentWidget()) {
    if (QVBoxLayout* oldColumn = pageColumn(old)) {
      oldColumn->removeWidget(overview_);
      // The page's closing stretch takes its room back.
      if (oldColumn->count() > 0 && oldColumn->itemAt(oldColumn->count() - 1)->spacerItem()) {
        // Gives the old page's trailing spacer its stretch back, so the freed room goes to it.
        oldColumn->setStretch(oldColumn->count() - 1, 1);
      }
    }
  }
  const bool endsInStretch =
      column->count() > 0 && column->itemAt(column->count() - 1)->spacerItem();
  if (endsInStretch) column->setStretch(column->count() - 1, 0);
  // For a column of three rows plus a trailing spacer (count 4), the spacer's stretch drops to 0
  // and the overview goes in at index 3 with stretch 1. The spacer moves to index 4, and the
  // overview takes the spare height.
  column->insertWidget(endsInStretch ? column->count() - 1 : column->count(), overview_, 1);
  overview_->show();
}

void WorkViews::onGeneratePageShown() {
  // The rewriting page is built when first shown; its comparison comes with it.
  auto* inner = qobject_cast<QTabWidget*>(window_.control(ctl::GenerateTabs));
  if (!inner) return;
  // The flag makes the inner tabs connect only once, however often the generate page is shown.
  if (!followsGenerateTabs_) {
    followsGenerateTabs_ = true;
    connect(inner, &QTabWidget::currentChanged, this, &WorkViews::onGeneratePageShown);
  }
  if (inner->currentWidget() &&
      inner->currentWidget()->objectName() == QStringLiteral("文本伪原创"))
    rewriteCompare();
}

RewriteCompareView& WorkViews::rewriteCompare() {
  if (!compare_) compare_ = new RewriteCompareView(window_);
  return *compare_;
}

ArticlePreviewView& WorkViews::articlePreview() {
  if (!preview_) {
    // Gets a parent only through the preview page's layout; with no preview page it is never
    // placed.
    preview_ = new ArticlePreviewView(runDir_, openUrl_);
    if (previewPage_) previewPage_->layout()->addWidget(preview_);
  }
  return *preview_;
}

// Every report reaches the overview; the preview and the refreshes need at least one finished
// item. Reports for jobs other than generation end after the refresh and never touch the bar.
void WorkViews::onProgress(const QString& job, qlonglong done, qlonglong total,
                           qlonglong remainingMs) {
  if (overview_) overview_->onProgress(job, done);
  if (preview_ && done > 0) preview_->onProgress(job);
  if (job != toQString(ctl::StartGenerate)) {
    if (overview_ && done > 0) overview_->refresh();
    return;
  }
  if (overview_ && done > 0) overview_->refresh();  // generation uses up and deletes items
  // A run with no known total, or one that has reached it, hides the bar and stops the watch.
  if (total <= 0 || done >= total) {
    progress_->hide();
    runWatch_->stop();
    return;
  }
  // The range is capped at INT_MAX so the int cast cannot wrap.
  progress_->setRange(0, int(std::min<qlonglong>(total, INT_MAX)));
  progress_->setValue(int(done));
  // Shows the article in progress, done + 1: with done 2, total 10 and 61000 ms left, it reads
  // article 3/10 with about 1 min 1 s left. A negative remainingMs leaves out the time.
  progress_->setFormat(remainingMs >= 0 ? QStringLiteral("文章 %1/%2，约剩 %3")
                                              .arg(done + 1)
                                              .arg(total)
                                              .arg(durationText(remainingMs))
                                        : QStringLiteral("文章 %1/%2").arg(done + 1).arg(total));
  progress_->show();
  runWatch_->start();
}

void WorkViews::hideProgressWhenRunEnded() {
  // A stopped run reports nothing more.
  WorkerTask* task = jobs_.task(ctl::StartGenerate);
  auto run = task ? task->currentRun() : nullptr;
  // Also hides the bar when the job board has no generation task at all.
  if (!run || run->finished()) {
    progress_->hide();
    runWatch_->stop();
  }
}

}  // namespace quillary::gui
