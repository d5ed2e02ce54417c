#pragma once
// The "文章预览" tab: the articles in "html", newest first (title, time, form,
// size), and the chosen one shown as it reads: an HTML article rendered with its
// local pictures, a text article as its text with its pictures. Buttons open it in
// the system browser and open its folder. The list follows the folder (watched,
// listed off the window thread) and the generation run's progress; pictures are
// decoded off the window thread too, with a placeholder for any that cannot be.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "generate/article_listing.hpp"

class QLabel;
class QPushButton;
class QTextBrowser;
class QTreeWidget;

namespace quillary::gui {

class ThrottledRefresh;

class ArticlePreviewView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPictureWidth = 560;
  static constexpr int kPictureHeight = 420;

  ArticlePreviewView(const std::filesystem::path& runDir,
                     std::function<void(const std::string& url)> openUrl);
  ~ArticlePreviewView() override;

  void refresh();
  void onProgress(const QString& job);
  const std::vector<ArticleEntry>& articles() const { return articles_; }
  // What the preview shows now (tests).
  QString shownText() const;
  QString shownEncoding() const;
  int placeholders() const { return placeholders_; }
  QTextBrowser* browser() const { return browser_; }

 signals:
  void listed();
  void shown();

 private:
  void startListing();
  void presentList(std::vector<ArticleEntry> articles);
  void select(int row);
  void openArticle();
  void openFolder();

  std::filesystem::path htmlFolder_;
  std::function<void(const std::string&)> openUrl_;
  std::shared_ptr<std::stop_source> stop_;
  ThrottledRefresh* refresh_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QTextBrowser* browser_ = nullptr;
  QLabel* encoding_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  std::vector<ArticleEntry> articles_;
  int shownRow_ = -1;
  int placeholders_ = 0;
  unsigned selection_ = 0;  // the latest selection; older decodings are dropped
};

}  // namespace quillary::gui
