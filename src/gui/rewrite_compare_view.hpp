#pragma once
// The rewriting page's result shown side by side: each paragraph of the input
// beside its rewrite, the rewrite's new characters marked, and each paragraph's
// rewrite degree (the share of character bigrams it no longer shares with the
// original). A check box beside the result box switches between the plain result
// and this view; the result box stays what the job writes into.
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QTextBrowser;
class QTimer;

namespace quillary::gui {

class MainWindow;

class RewriteCompareView : public QWidget {
  Q_OBJECT
 public:
  // Installs itself beside the result box of the rewriting page.
  explicit RewriteCompareView(MainWindow& window);
  QCheckBox* toggle() const { return toggle_; }
  // The rewrite degree of each paragraph shown, in percent (tests).
  const QList<int>& degrees() const { return degrees_; }
  QTextBrowser* table() const { return table_; }

 private:
  void update();
  MainWindow& window_;
  QCheckBox* toggle_ = nullptr;
  QTextBrowser* table_ = nullptr;
  QTimer* pending_ = nullptr;
  QList<int> degrees_;
};

}  // namespace quillary::gui
