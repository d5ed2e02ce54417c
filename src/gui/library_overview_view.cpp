/*
 * Fills the "素材库概况" box: a summary of the material library, a line counting what the current
 * collect or import run stored, and the newest items with thumbnails. startListing reads the
 * settings it needs from the main window on the window thread, then overviewLibrary and thumbnail
 * decoding run off it, and present writes the result to the widgets. A ThrottledRefresh gathers
 * the refresh requests and watches the library folder and the run directory's "data" folder. The
 * shared stop source lets the destructor cut the off-thread work short.
 */
#include "gui/library_overview_view.hpp"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QUrl>
#include <QVBoxLayout>
#include <charconv>

#include "gui/main_window.hpp"
#include "gui/picture_decoding.hpp"
#include "gui/qt_text.hpp"
#include "gui/throttled_refresh.hpp"
#include "support/file_util.hpp"

namespace quillary::gui {

namespace {

// Skips leading spaces only, not tabs. from_chars leaves n alone on failure or overflow, so the
// fallback comes back: "  12abc" gives 12, "" and "+3" give the fallback, "-3" gives -3.
long long numberIn(const std::string& text, long long fallback) {
  long long n = fallback;
  const char* first = text.data();
  while (first != text.data() + text.size() && *first == ' ') ++first;
  std::from_chars(first, text.data() + text.size(), n);
  return n;
}

QString sizeText(std::uintmax_t bytes) {
  if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
  return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

}  // namespace

// The window is held by reference and read at each listing and presentation, so it must outlive
// the view.
LibraryOverviewView::LibraryOverviewView(MainWindow& window, std::filesystem::path runDir,
                                         std::function<void(const std::string&)> openUrl)
    : QGroupBox(QStringLiteral("素材库概况")),
      window_(window),
      runDir_(std::move(runDir)),
      openUrl_(std::move(openUrl)),
      stop_(std::make_shared<std::stop_source>()) {
  setObjectName(QStringLiteral("素材库概况"));
  auto* layout = new QVBoxLayout(this);
  summary_ = new QLabel(QStringLiteral("正在统计素材库……"));
  summary_->setObjectName(QStringLiteral("素材库统计"));
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  runLine_ = new QLabel;
  runLine_->setObjectName(QStringLiteral("本次存入"));
  // Hidden until the first progress report of a collect or import run.
  runLine_->hide();
  recent_ = new QListWidget;
  recent_->setObjectName(QStringLiteral("最新素材"));
  recent_->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  recent_->setToolTip(QStringLiteral("双击打开素材"));
  layout->addWidget(summary_);
  layout->addWidget(runLine_);
  layout->addWidget(new QLabel(QStringLiteral("最新素材（双击打开）：")));
  layout->addWidget(recent_, 1);

  // present stores each item's path under UserRole; an item without one is not opened.
  connect(recent_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const QString path = item->data(Qt::UserRole).toString();
    if (!path.isEmpty() && openUrl_) openUrl_(toStdString(QUrl::fromLocalFile(path).toString()));
  });
  refresh_ = new ThrottledRefresh([this] { startListing(); }, this);
  refresh_->request();
}

LibraryOverviewView::~LibraryOverviewView() { stop_->request_stop(); }

void LibraryOverviewView::refresh() { refresh_->request(); }

// Other jobs return before runLine_ changes. A zero count means nothing new was stored, so nothing
// is listed again.
void LibraryOverviewView::onProgress(const QString& job, qlonglong done) {
  QString what;
  if (job == toQString(ctl::StartCollect))
    what = QStringLiteral("本次采集已存入 %1 条");
  else if (job == toQString(ctl::StartImport))
    what = QStringLiteral("本次导入已存入 %1 张");
  else
    return;
  runLine_->setText(what.arg(done));
  runLine_->show();
  if (done > 0) refresh();
}

void LibraryOverviewView::startListing() {
  // The settings are read here, on the window thread; the listing runs off it.
  OverviewRequest request;
  request.folder = pathFromUtf8(window_.text(ctl::LibraryFolder));
  request.runDir = runDir_;
  // The defaults 10 and 5 apply when a box does not start with a number.
  request.maxUses = numberIn(window_.text(ctl::MaxUses), 10);
  request.jokesPerArticle = numberIn(window_.text(ctl::JokeCount), 5);
  request.captionsFromFileNames = window_.checked(ctl::MaterialOwn);
  request.filterRules = window_.text(ctl::GenerateFilter);
  QStringList watched;
  // Only the folders that exist now are watched.
  for (const auto& folder : {request.folder, runDir_ / "data"}) {
    const QString path = toQString(pathToUtf8(folder));
    if (QFileInfo(path).isDir()) watched << path;
  }
  refresh_->watch(watched);

  runOffWindowThread<Listing>(
      this,
      [request, stop = stop_->get_token()] {
        Listing listing;
        listing.overview = overviewLibrary(request, stop);
        for (const ItemSummary& item : listing.overview.recent) {
          // A stop leaves fewer thumbnails than recent items; present checks the index for that.
          if (stop.stop_requested()) break;
          listing.thumbnails.push_back(
              item.picture ? decodePictureFile(toQString(pathToUtf8(item.path)),
                                               QSize(kThumbnailSide, kThumbnailSide))
                                 .image
                           : QImage());
        }
        return listing;
      },
      [this](Listing listing) { present(std::move(listing)); });
}

void LibraryOverviewView::present(Listing listing) {
  overview_ = std::move(listing.overview);
  const LibraryOverview& o = overview_;
  if (!o.folderFound) {
    // The folder named is the box's current text, read when the result arrives.
    summary_->setText(
        QStringLiteral("素材目录不存在：%1").arg(window_.text(ctl::LibraryFolder).c_str()));
  } else {
    summary_->setText(QStringLiteral("段子 %1 条　图片 %2 张（动图 %3，静图 %4）　占用 %5\n"
                                     "再用一次即删除 %6 个　已用满删除 %7 个")
                          .arg(o.jokes)
                          .arg(o.animatedPictures + o.stillPictures)
                          .arg(o.animatedPictures)
                          .arg(o.stillPictures)
                          .arg(sizeText(o.bytes))
                          .arg(o.nearRetirement)
                          .arg(o.retired));
  }
  recent_->clear();
  for (std::size_t i = 0; i < o.recent.size(); ++i) {
    const ItemSummary& item = o.recent[i];
    QString text = toQString(item.text);
    // An item with empty text shows "（空）".
    if (text.isEmpty()) text = QStringLiteral("（空）");
    auto* row =
        new QListWidgetItem(QStringLiteral("%1　[%2，已用 %3 次]")
                                .arg(text, item.picture ? (item.animated ? QStringLiteral("动图")
                                                                         : QStringLiteral("静图"))
                                                        : QStringLiteral("段子"))
                                .arg(item.uses));
    row->setData(Qt::UserRole, toQString(pathToUtf8(item.path)));
    // An item gets an icon only when a non-null thumbnail exists at its index.
    if (i < listing.thumbnails.size() && !listing.thumbnails[i].isNull()) {
      row->setIcon(QIcon(QPixmap::fromImage(listing.thumbnails[i])));
    }
    recent_->addItem(row);
  }
  // Counts completed presentations before telling the throttle and the listeners.
  ++refreshes_;
  refresh_->finished();
  emit refreshed();
}

}  // namespace quillary::gui
