/*
 * Builds a table pairing each paragraph of the rewriting page's input with its rewrite, placed in
 * the result box's row, with a check box that swaps which of the two is visible. While the view is
 * shown, text changes in either box restart a 200 ms single-shot timer, so a burst of changes
 * leads to one redraw. update rebuilds the whole HTML table each time and records each row's
 * degree.
 */
#include "gui/rewrite_compare_view.hpp"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTimer>

#include "gui/main_window.hpp"
#include "gui/qt_text.hpp"
#include "rewrite/rewrite_degree.hpp"
#include "rewrite/text_similarity.hpp"
#include "support/text_codec.hpp"

namespace quillary::gui {

RewriteCompareView::RewriteCompareView(MainWindow& window) : window_(window) {
  setObjectName(QStringLiteral("对照显示视图"));
  auto* result = qobject_cast<QPlainTextEdit*>(window_.control(ctl::RewriteResult));
  auto* input = qobject_cast<QPlainTextEdit*>(window_.control(ctl::RewriteText));
  toggle_ = new QCheckBox(QStringLiteral("原文与改写后逐段对照"));
  toggle_->setObjectName(QStringLiteral("对照显示"));
  table_ = new QTextBrowser;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(table_);
  hide();
  pending_ = new QTimer(this);
  pending_->setSingleShot(true);
  pending_->setInterval(200);  // a running job appends often: redraw a few times a second
  connect(pending_, &QTimer::timeout, this, &RewriteCompareView::update);
  // When either control is missing or is not a QPlainTextEdit, the view is built but neither
  // placed nor connected.
  if (!result || !input) return;

  // Beside the result box, in its row; the check box above it.
  QWidget* page = result->parentWidget();
  // Placement expects the page's layout to be a box layout whose first item is a column of row
  // layouts; any other shape leaves the view and the check box unplaced, though the connections
  // below are still made.
  auto* columns = qobject_cast<QBoxLayout*>(page->layout());
  auto* column = columns ? qobject_cast<QBoxLayout*>(columns->itemAt(0)->layout()) : nullptr;
  for (int r = 0; column && r < column->count(); ++r) {
    auto* row = qobject_cast<QBoxLayout*>(column->itemAt(r)->layout());
    if (!row || row->indexOf(result) < 0) continue;
    row->addWidget(this, 1);
    auto* toggleRow = new QHBoxLayout;
    toggleRow->addWidget(toggle_);
    toggleRow->addStretch(1);
    // Inserting at index r puts the check box row directly above the row that holds the result
    // box.
    column->insertLayout(r, toggleRow);
    break;
  }
  connect(toggle_, &QCheckBox::toggled, this, [this, result](bool on) {
    result->setVisible(!on);
    setVisible(on);
    // Redraws at once, because changes made while the view was hidden did not start the timer.
    if (on) update();
  });
  connect(result, &QPlainTextEdit::textChanged, this, [this] {
    // start() restarts a running timer, so the redraw comes 200 ms after the latest change.
    if (isVisible()) pending_->start();
  });
  connect(input, &QPlainTextEdit::textChanged, this, [this] {
    if (isVisible()) pending_->start();
  });
}

void RewriteCompareView::update() {
  // The job writes one line per paragraph of the input, in order.
  const std::vector<std::string> originals = splitText(window_.text(ctl::RewriteText), "\r\n");
  const std::vector<std::string> rewrites = splitText(window_.text(ctl::RewriteResult), "\r\n");
  // Cleared on every draw so degrees_ describes only the rows of this table.
  degrees_.clear();
  QString html = QStringLiteral(
      "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"
      "<tr><th width=\"45%\">原文</th><th "
      "width=\"45%\">改写后（新字标红）</th><th>改写度</th></tr>");
  // Rows run to the longer list, and a missing side counts as empty: 3 input lines and 2 result
  // lines give 3 rows, the third with an empty rewrite.
  for (std::size_t i = 0; i < std::max(originals.size(), rewrites.size()); ++i) {
    const std::string original = i < originals.size() ? originals[i] : std::string();
    const std::string rewrite = i < rewrites.size() ? rewrites[i] : std::string();
    QString marked;
    for (const MarkedCharacter& c : markChanges(original, rewrite)) {
      // Each piece is escaped before it is wrapped in a span, so characters such as < in the text
      // cannot form markup.
      const QString text = toQString(c.text).toHtmlEscaped();
      marked +=
          c.changed ? QStringLiteral("<span style=\"color:#c01c28;\">%1</span>").arg(text) : text;
    }
    QString degree = QStringLiteral("—");
    // A degree is recorded only for rows that have a result line and are not both empty. degrees_
    // can therefore be shorter than the row count; the third row of the example above shows a
    // dash.
    if (i < rewrites.size() && !(original.empty() && rewrite.empty())) {
      const int percent = rewriteDegree(original, rewrite);
      degrees_ << percent;
      degree = QStringLiteral("%1%").arg(percent);
    }
    html += QStringLiteral("<tr><td>%1</td><td>%2</td><td align=\"center\">%3</td></tr>")
                .arg(toQString(original).toHtmlEscaped(), marked, degree);
  }
  table_->setHtml(html + QStringLiteral("</table>"));
}

}  // namespace quillary::gui
