/*
 * Builds the article preview tab: a list of the articles in the run directory's "html" folder
 * beside a browser pane that shows the chosen one. Both the listing and the rendering run off the
 * window thread through runOffWindowThread, and their results come back to presentList and to
 * select's callback, which are the only places that touch the widgets. A ThrottledRefresh gathers
 * the requests from the constructor, refresh() and generation progress into startListing, which
 * also points the folder watch at the folder again. Rendering decodes local pictures into a map
 * keyed by the address as written in the page, and PreviewBrowser answers image requests from that
 * map only. A selection counter drops renderings that arrive after another row was chosen.
 */
#include "gui/article_preview_view.hpp"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <map>

#include "core/controls.hpp"
#include "gui/picture_decoding.hpp"
#include "gui/qt_text.hpp"
#include "gui/throttled_refresh.hpp"
#include "support/file_util.hpp"

namespace quillary::gui {

namespace {

// Shows only what was decoded beforehand: nothing is loaded on the window thread,
// nothing from the network.
class PreviewBrowser : public QTextBrowser {
 public:
  // Replaced as a whole by select's callback for each article shown, so a page never sees the
  // pictures of the one before.
  std::map<QString, QImage> pictures;  // by the address written in the page

  // Non-image resources such as style sheets get an empty variant. An image missing from the map
  // (a remote address, or a file that was never decoded) gets a 96x72 placeholder instead of a
  // load attempt.
  QVariant loadResource(int type, const QUrl& url) override {
    if (type != QTextDocument::ImageResource) return {};
    auto it = pictures.find(url.toString());
    return it != pictures.end() ? it->second : placeholderPicture(QSize(96, 72));
  }
};

// One rendering, built off the window thread and moved back to it; when readable is false only the
// encoding means anything and html stays empty.
struct Rendering {
  QString html;
  QString encoding;
  std::map<QString, QImage> pictures;  // by the address written in the page
  // A failed local file counts once for each distinct address, while a non-local address counts at
  // each occurrence in the page.
  int placeholders = 0;
  bool readable = false;
};

// Converts the file clock to the system clock and then to milliseconds, so Qt can show the time in
// local time.
QString timeText(std::filesystem::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  const qint64 ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString sizeText(std::uintmax_t bytes) {
  // Rounds up to whole KB: 1 byte and 1024 bytes both show "1 KB", 1025 shows "2 KB", and 0 shows
  // "0 KB".
  return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

// The first occurrence of an address decides: later duplicates neither decode again nor add to the
// placeholder count. The decoder's image is stored even when ok is false.
void decodeInto(Rendering& r, const QString& address, const QString& file) {
  if (r.pictures.count(address)) return;
  DecodedPicture picture = decodePictureFile(
      file, QSize(ArticlePreviewView::kPictureWidth, ArticlePreviewView::kPictureHeight));
  if (!picture.ok) ++r.placeholders;
  r.pictures.emplace(address, std::move(picture.image));
}

// Runs off the window thread; readArticle tells whether the file could be read and which encoding
// it found.
Rendering renderArticle(const ArticleEntry& article, const std::filesystem::path& htmlFolder) {
  Rendering r;
  const ArticleText text = readArticle(article);
  r.readable = text.readable;
  r.encoding = toQString(text.encoding);
  if (!text.readable) return r;
  const QString body = toQString(text.utf8);
  if (article.form == ArticleForm::Html) {
    r.html = body;
    // Local pictures are decoded here; anything else shows the placeholder.
    static const QRegularExpression source(QStringLiteral("<img[^>]*?\\ssrc\\s*=\\s*\"([^\"]*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    // A relative src resolves against the html folder: "img/a.jpg" becomes "<html
    // folder>/img/a.jpg". The map key stays the captured address.
    const QString base = toQString(pathToUtf8(htmlFolder)) + QLatin1Char('/');
    for (auto it = source.globalMatch(body); it.hasNext();) {
      const QString address = it.next().captured(1);
      const QUrl url(address);
      // A rooted "/x.png" is not taken as relative here and is not a local-file URL either, so
      // like http addresses it only adds a placeholder. file: URLs decode from their local path.
      if (url.isRelative() && !address.startsWith(QLatin1Char('/')))
        decodeInto(r, address, base + address);
      else if (url.isLocalFile())
        decodeInto(r, address, url.toLocalFile());
      else
        ++r.placeholders;
    }
    return r;
  }
  // A text article: its lines, with every line that names a picture file shown as it.
  QString html = QStringLiteral("<div style=\"white-space: pre-wrap;\">");
  // The alternation tries "\r\n" first, so "a\r\nb" splits into two lines, not three; lone CR and
  // LF ends also split.
  const QStringList lines = body.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    // A line counts as a picture only when the whole trimmed line is an absolute path to an
    // existing file; relative names stay text.
    const QFileInfo info(trimmed);
    if (!trimmed.isEmpty() && info.isAbsolute() && info.isFile()) {
      // The same file: URL is the map key and the img src, so loadResource finds what was decoded
      // here.
      const QString address = QUrl::fromLocalFile(trimmed).toString();
      decodeInto(r, address, trimmed);
      // The line is kept, escaped, above its picture.
      html += QStringLiteral("%1<br><img src=\"%2\"><br>")
                  .arg(line.toHtmlEscaped(), address.toHtmlEscaped());
    } else {
      html += line.toHtmlEscaped() + QStringLiteral("<br>");
    }
  }
  r.html = html + QStringLiteral("</div>");
  return r;
}

}  // namespace

// The html folder is fixed at runDir/"html" for the view's lifetime. The first listing is
// requested only after all widgets exist.
ArticlePreviewView::ArticlePreviewView(const std::filesystem::path& runDir,
                                       std::function<void(const std::string&)> openUrl)
    : htmlFolder_(runDir / "html"),
      openUrl_(std::move(openUrl)),
      stop_(std::make_shared<std::stop_source>()) {
  setObjectName(QStringLiteral("文章预览视图"));
  list_ = new QTreeWidget;
  list_->setObjectName(QStringLiteral("文章列表"));
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QStringLiteral("标题"), QStringLiteral("时间"), QStringLiteral("形式"),
                          QStringLiteral("大小")});
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int c = 1; c < 4; ++c)
    list_->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

  browser_ = new PreviewBrowser;
  browser_->setObjectName(QStringLiteral("文章内容"));
  // A click on a link inside an article does not navigate the pane away from it.
  browser_->setOpenLinks(false);
  encoding_ = new QLabel;
  encoding_->setObjectName(QStringLiteral("文章编码"));
  openButton_ = new QPushButton(QStringLiteral("在浏览器中打开"));
  openButton_->setObjectName(QStringLiteral("在浏览器中打开"));
  folderButton_ = new QPushButton(QStringLiteral("打开所在文件夹"));
  folderButton_->setObjectName(QStringLiteral("打开所在文件夹"));
  // Both buttons stay disabled until select finds a valid row.
  openButton_->setEnabled(false);
  folderButton_->setEnabled(false);

  auto* right = new QWidget;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(encoding_, 1);
  buttons->addWidget(openButton_);
  buttons->addWidget(folderButton_);
  rightLayout->addLayout(buttons);
  rightLayout->addWidget(browser_, 1);

  auto* splitter = new QSplitter;
  splitter->addWidget(list_);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);

  // A cleared current item maps to row -1, which empties the pane.
  connect(list_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { select(item ? list_->indexOfTopLevelItem(item) : -1); });
  connect(openButton_, &QPushButton::clicked, this, &ArticlePreviewView::openArticle);
  connect(folderButton_, &QPushButton::clicked, this, &ArticlePreviewView::openFolder);
  refresh_ = new ThrottledRefresh([this] { startListing(); }, this);
  refresh_->request();
}

// Signals the shared stop source when the view goes.
ArticlePreviewView::~ArticlePreviewView() { stop_->request_stop(); }

void ArticlePreviewView::refresh() { refresh_->request(); }

// Progress from any other job is ignored.
void ArticlePreviewView::onProgress(const QString& job) {
  // Generation reports after each article is written.
  if (job == toQString(ctl::StartGenerate)) refresh();
}

// The watch list is emptied while the folder is missing. The worker captures only a copy of the
// path, not the view.
void ArticlePreviewView::startListing() {
  const QString folder = toQString(pathToUtf8(htmlFolder_));
  refresh_->watch(QFileInfo(folder).isDir() ? QStringList{folder} : QStringList{});
  runOffWindowThread<std::vector<ArticleEntry>>(
      this, [folder = htmlFolder_] { return listArticles(folder); },
      [this](std::vector<ArticleEntry> articles) { presentList(std::move(articles)); });
}

void ArticlePreviewView::presentList(std::vector<ArticleEntry> articles) {
  // Keep the chosen article chosen; follow the newest when the newest was shown.
  const std::filesystem::path chosen = shownRow_ >= 0 && shownRow_ < int(articles_.size())
                                           ? articles_[shownRow_].file
                                           : std::filesystem::path();
  // Row 0 or no row counts as following the newest. If the user was on row 3 ("b.html") and a new
  // article arrives, b.html is chosen again at row 4; if they were on row 0, the new row 0 is
  // shown.
  const bool followNewest = shownRow_ <= 0;
  articles_ = std::move(articles);
  // With signals blocked, clear() and setCurrentItem do not each call select; select runs once,
  // below.
  list_->blockSignals(true);
  list_->clear();
  int row = -1;
  for (int i = 0; i < int(articles_.size()); ++i) {
    const ArticleEntry& a = articles_[i];
    auto* item = new QTreeWidgetItem(
        {toQString(a.title), timeText(a.modified),
         a.form == ArticleForm::Html ? QStringLiteral("HTML") : QStringLiteral("文本"),
         sizeText(a.bytes)});
    list_->addTopLevelItem(item);
    if (!followNewest && a.file == chosen) row = i;
  }
  // Falls back to the top row when the chosen file is gone or the newest is followed.
  if (row < 0 && !articles_.empty()) row = 0;
  if (row >= 0) list_->setCurrentItem(list_->topLevelItem(row));
  list_->blockSignals(false);
  refresh_->finished();
  shownRow_ = -1;
  // Renders again even when the same article stays chosen, so changed contents show.
  select(row);
  emit listed();
}

// Each call takes a new ticket, and the callback applies only the latest. Rows chosen quickly as
// tickets 5 and 6: the rendering for 5 returns after selection_ is 6 and is dropped.
void ArticlePreviewView::select(int row) {
  shownRow_ = row;
  const bool any = row >= 0 && row < int(articles_.size());
  openButton_->setEnabled(any);
  folderButton_->setEnabled(any);
  const unsigned ticket = ++selection_;
  // With no row, the pane clears at once, and shown is still emitted so anything waiting on it
  // goes on.
  if (!any) {
    browser_->clear();
    encoding_->clear();
    placeholders_ = 0;
    emit shown();
    return;
  }
  runOffWindowThread<Rendering>(
      this,
      [article = articles_[row], folder = htmlFolder_] { return renderArticle(article, folder); },
      [this, ticket](Rendering r) {
        if (ticket != selection_) return;  // another article was chosen meanwhile
        // The cast holds because browser_ is always made as a PreviewBrowser. The pictures are set
        // before the new page, so its image lookups find its own pictures.
        static_cast<PreviewBrowser*>(browser_)->pictures = std::move(r.pictures);
        browser_->document()->clear();
        if (!r.readable) {
          browser_->setPlainText(QStringLiteral("无法读取这篇文章"));
        } else {
          browser_->setHtml(r.html);
        }
        encoding_->setText(r.readable ? QStringLiteral("编码：%1").arg(r.encoding) : QString());
        // The property is set even for an unreadable article, so shownEncoding reports what
        // readArticle found while the label stays blank.
        encoding_->setProperty("encoding", r.encoding);
        placeholders_ = r.placeholders;
        emit shown();
      });
}

QString ArticlePreviewView::shownText() const { return browser_->toPlainText(); }
QString ArticlePreviewView::shownEncoding() const {
  return encoding_->property("encoding").toString();
}

void ArticlePreviewView::openArticle() {
  // Checks the row again, since the list may have changed; the file: URL goes to the openUrl given
  // by the owner.
  if (shownRow_ < 0 || shownRow_ >= int(articles_.size()) || !openUrl_) return;
  openUrl_(toStdString(
      QUrl::fromLocalFile(toQString(pathToUtf8(articles_[shownRow_].file))).toString()));
}

void ArticlePreviewView::openFolder() {
  // Opens the article's parent folder as a file: URL, with the same checks.
  if (shownRow_ < 0 || shownRow_ >= int(articles_.size()) || !openUrl_) return;
  openUrl_(toStdString(
      QUrl::fromLocalFile(toQString(pathToUtf8(articles_[shownRow_].file.parent_path())))
          .toString()));
}

}  // namespace quillary::gui
