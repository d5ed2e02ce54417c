/*
 * Builds the main window from the control table and serves the Form interface that jobs and the
 * settings store use. build() makes only the controls that belong to no page and records default
 * state in pending_ for the others. buildPage() makes a page's controls when its tab is first
 * shown or when control() first reaches one of them, then moves that pending state into the new
 * widgets. Each control goes through makeControl, place (rowFor, addToRow, openContainers), and
 * finishContainers gives a container its stretches once its page is filled. Every Form call passes
 * through onWindowThread and consults pending_ first, so callers see the same state whether or not
 * the page exists yet.
 */
#include "gui/main_window.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <set>
#include <type_traits>

#include "core/job_context.hpp"
#include "gui/qt_text.hpp"

namespace quillary::gui {

namespace {

// Where a child starts a second column in its container, so that the long article
// page fits the window without scrolling.
const std::set<std::string_view> kColumnStarts = {ctl::ContentGroup};

// Serves both as the fixed width of numeric edit boxes and, in growsHorizontally, as the test that
// tells them apart: a numeric box's maximum width equals this, any other line edit's is larger.
constexpr int kNumericWidth = 56;
// Room left and right of a button's caption; some styles leave long captions none.
constexpr int kButtonSidePadding = 10;
// Only the starting size; the layouts' minimum sizes can still enlarge it.
constexpr int kWindowWidth = 964;
constexpr int kWindowHeight = 640;

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  build();
  resize(kWindowWidth, kWindowHeight);
}

// From here a job thread calling a Form method throws JobStopped in onWindowThread instead of
// queuing a call to a window being destroyed.
MainWindow::~MainWindow() { detached_.store(true); }

// ---- building ------------------------------------------------------------------

QButtonGroup* MainWindow::radioGroup(std::string_view name) {
  // One exclusive QButtonGroup per group name, made on first use with the window as parent, so
  // radio buttons of the same name on different pages share one group.
  auto it = radioGroups_.find(name);
  if (it != radioGroups_.end()) return it->second;
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  radioGroups_.emplace(std::string(name), group);
  return group;
}

namespace {

// Builds a multi-line text area or a single-line edit; numeric edits stay narrow and centred,
// other line edits get at least 100 pixels.
QWidget* makeEditBox(const ControlSpec& spec) {
  if (spec.multiLine) {
    auto* edit = new QPlainTextEdit;
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setPlainText(toWidgetText(spec.defaultText));
    return edit;
  }
  auto* edit = new QLineEdit;
  edit->setText(toWidgetText(spec.defaultText));
  if (spec.password) edit->setEchoMode(QLineEdit::Password);
  if (spec.numeric) {
    edit->setAlignment(Qt::AlignCenter);
    // A fixed width also sets the maximum width to 56, which growsHorizontally reads.
    edit->setFixedWidth(kNumericWidth);
  } else {
    edit->setMinimumWidth(100);
  }
  return edit;
}

QWidget* makeButton(const QString& caption) {
  auto* button = new QPushButton(caption);
  // Keeps the button from becoming the default button that Enter presses while focus is in it.
  button->setAutoDefault(false);
  // Caption width plus padding on both sides: a caption 80 pixels wide gives a minimum of 100.
  button->setMinimumWidth(button->fontMetrics().horizontalAdvance(caption) +
                          2 * kButtonSidePadding);
  return button;
}

QWidget* makeHyperlink(const QString& caption) {
  // The caption is escaped so markup characters show as text; the link target is fixed because the
  // dispatcher ignores it.
  auto* link = new QLabel(QStringLiteral("<a href=\"open\">%1</a>").arg(caption.toHtmlEscaped()));
  link->setTextFormat(Qt::RichText);
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The plain caption is kept apart because the label's own text holds the markup; text() returns
  // this property.
  link->setProperty("caption", caption);
  return link;
}

}  // namespace

// Plain-text format keeps whatever a job writes from being read as markup; the event filter lets a
// left press reach the label's dispatcher through eventFilter.
QWidget* MainWindow::makeLabel(const ControlSpec& spec) {
  auto* label = new QLabel(toWidgetText(spec.caption));
  label->setTextFormat(Qt::PlainText);
  if (!spec.sameRow) {
    // A label on a row of its own (notes, job progress) wraps within the width
    // it is given: whatever a job writes into it never widens the window.
    label->setWordWrap(true);
    // Lets the layout shrink the label below the width of its text, so a long line wraps instead.
    label->setMinimumWidth(1);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->installEventFilter(this);
  return label;
}

QWidget* MainWindow::makeWidget(const ControlSpec& spec) {
  const QString caption = toWidgetText(spec.caption);
  switch (spec.kind) {
    case ControlKind::EditBox:
      return makeEditBox(spec);
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(caption);
      // Exclusivity comes from the QButtonGroup instead, which setChecked and applyPending can
      // switch off for a moment to uncheck a member.
      radio->setAutoExclusive(false);
      radioGroup(spec.radioGroup)->addButton(radio);
      radio->setChecked(spec.defaultChecked);
      return radio;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(caption);
      box->setChecked(spec.defaultChecked);
      return box;
    }
    case ControlKind::Button:
      return makeButton(caption);
    case ControlKind::Label:
      return makeLabel(spec);
    case ControlKind::Hyperlink:
      return makeHyperlink(caption);
    case ControlKind::GroupBox:
      return new QGroupBox(caption);
    case ControlKind::TabSet:
      return new QTabWidget;
    case ControlKind::StatusBar:
      return new QStatusBar;
  }
  // Reached only by a kind value outside the enumeration.
  return new QWidget;
}

QWidget* MainWindow::makeControl(const ControlSpec& spec) {
  QWidget* widget = makeWidget(spec);
  widget->setObjectName(toQString(spec.name));

  // One dispatcher per control; handlers are bound later by name.
  const std::string name(spec.name);
  // The handler is looked up by name at click time, so onClick may bind or replace it before or
  // after the widget exists; no handler, or an empty one, does nothing.
  auto dispatch = [this, name] {
    auto it = clickHandlers_.find(name);
    if (it != clickHandlers_.end() && it->second) it->second();
  };
  // Covers push buttons, check boxes and radio buttons alike, all through clicked.
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    connect(button, &QAbstractButton::clicked, this, dispatch);
  } else if (spec.kind == ControlKind::Hyperlink) {
    connect(static_cast<QLabel*>(widget), &QLabel::linkActivated, this, dispatch);
  } else if (spec.kind == ControlKind::Label) {
    // Plain labels have no click signal; eventFilter calls this dispatcher on a left press.
    pressHandlers_[widget] = dispatch;
  }
  return widget;
}

MainWindow::Container* MainWindow::containerFor(const ControlSpec& spec) {
  // A group name wins over the page; nullptr when that group box or tab page has not been opened
  // as a container yet.
  std::string_view key = !spec.group.empty() ? spec.group : spec.page;
  auto it = containers_.find(key);
  return it == containers_.end() ? nullptr : &it->second;
}

QHBoxLayout* MainWindow::rowFor(Container& container, const ControlSpec& spec) {
  // A sameRow control joins the last row; otherwise a new row starts, in a new column first when
  // the control's name is in kColumnStarts.
  if (spec.sameRow && container.row) return container.row;
  if (kColumnStarts.count(spec.name) && container.columns) {
    container.column = new QVBoxLayout;
    container.columns->addLayout(container.column, 1);
  }
  container.row = new QHBoxLayout;
  container.column->addLayout(container.row);
  return container.row;
}

namespace {

// A container: a widget whose layout is a row of columns, each a stack of rows.
void initContainer(QWidget* widget, QHBoxLayout*& columns, QVBoxLayout*& column) {
  // The columns layout belongs to the widget; the first column takes all spare width until another
  // column is added with the same stretch.
  columns = new QHBoxLayout(widget);
  column = new QVBoxLayout;
  columns->addLayout(column, 1);
}

bool growsVertically(QWidget* widget) {
  return qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTabWidget*>(widget);
}

bool growsHorizontally(QWidget* widget) {
  // A numeric edit's maximum equals kNumericWidth, so it stays fixed; wrapping labels take spare
  // width, fixed-row labels do not.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->maximumWidth() > kNumericWidth;
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->wordWrap();
  return qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTabWidget*>(widget) ||
         qobject_cast<QGroupBox*>(widget);
}

}  // namespace

void MainWindow::placeStatusBar(QWidget* widget) {
  auto* bar = static_cast<QStatusBar*>(widget);
  // Part 1 is what text() and setText() read and write for the status bar control; setStatusText
  // can set either part.
  statusParts_[0] = new QLabel;
  statusParts_[1] = new QLabel;
  statusParts_[1]->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Stretch 1 against 3: the first part takes a quarter of the spare width, the second three
  // quarters.
  bar->addWidget(statusParts_[0], 1);
  bar->addWidget(statusParts_[1], 3);
  setStatusBar(bar);
}

// Adds the control to its row: by itself, framed, or with its caption before and
// after it; a hint goes on a row of its own below.
void MainWindow::addToRow(Container& container, QHBoxLayout* row, const ControlSpec& spec,
                          QWidget* widget) {
  QWidget* item = widget;
  // Judged on the inner widget, before a frame may wrap it.
  const bool grows = growsHorizontally(widget);
  if (spec.kind == ControlKind::EditBox && spec.framed) {
    // A framed edit box shows its caption as the frame's title instead of a label beside it.
    auto* frame = new QGroupBox(toWidgetText(spec.caption));
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(widget);
    item = frame;
  } else if (spec.kind == ControlKind::EditBox && !spec.caption.empty()) {
    auto* label = new QLabel(toWidgetText(spec.caption));
    // The buddy lets a mnemonic in the caption move focus to the edit.
    label->setBuddy(widget);
    row->addWidget(label);
  }
  if (growsVertically(widget)) {
    row->addWidget(item, 1);
    container.expands = true;
  } else {
    row->addWidget(item, grows ? 1 : 0);
  }
  if (spec.kind == ControlKind::EditBox && !spec.captionAfter.empty()) {
    row->addWidget(new QLabel(toWidgetText(spec.captionAfter)));
  }
  // Accumulated over everything on the row; finishContainer adds a trailing stretch only to rows
  // where it stayed false.
  row->setProperty("grows", row->property("grows").toBool() || grows);
  if (!spec.hint.empty()) {
    auto* hint = new QLabel(toWidgetText(spec.hint));
    hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The hint's row becomes the container's last row, so a following sameRow control lands beside
    // the hint, not beside the edit.
    container.row = new QHBoxLayout;
    container.row->addWidget(hint);
    container.column->addLayout(container.row);
  }
}

// A group box is a container for the controls of its group; a tab set makes one
// page container per tab.
void MainWindow::openContainers(const ControlSpec& spec, QWidget* widget) {
  if (spec.kind == ControlKind::GroupBox) {
    // Keyed by the group box's name, which containerFor finds through ControlSpec::group; owned by
    // the box's page so it is finished with that page.
    Container& inner = containers_[std::string(spec.name)];
    inner.ownerPage = std::string(spec.page);
    inner.widget = widget;
    initContainer(widget, inner.columns, inner.column);
  } else if (spec.kind == ControlKind::TabSet) {
    auto* tabs = static_cast<QTabWidget*>(widget);
    for (const TabPageSpec& page : tabPages()) {
      if (page.tabSet != spec.name) continue;
      auto* pageWidget = new QWidget;
      // The page caption becomes the object name, which buildShownPages compares with the tab
      // set's current widget.
      pageWidget->setObjectName(toQString(page.page));
      tabs->addTab(pageWidget, toQString(page.page));
      Container& inner = containers_[std::string(page.page)];
      inner.ownerPage = std::string(page.page);
      inner.widget = pageWidget;
      initContainer(pageWidget, inner.columns, inner.column);
    }
    // Showing another tab builds its page on first show.
    connect(tabs, &QTabWidget::currentChanged, this, [this] { buildShownPages(); });
  }
}

void MainWindow::place(const ControlSpec& spec, QWidget* widget) {
  if (spec.kind == ControlKind::StatusBar) {
    placeStatusBar(widget);
    return;
  }
  Container* container =
      spec.page.empty() && spec.group.empty() ? &containers_[""] : containerFor(spec);
  if (!container) {
    qWarning("control %s has no place on the window", qPrintable(widget->objectName()));
    // Falls back to the window container so the widget is still laid out somewhere.
    container = &containers_[""];
  }
  QHBoxLayout* row = rowFor(*container, spec);
  if (spec.name == ctl::Save) {
    // The window's own buttons sit at the right, under the tabs.
    row->addStretch(1);
    // The stretch before Save pushes it right; marking the row as growing keeps finishContainer
    // from adding a second stretch after it.
    row->setProperty("grows", true);
  }
  addToRow(*container, row, spec, widget);
  openContainers(spec, widget);
}

void MainWindow::build() {
  auto* central = new QWidget;
  central->setObjectName(QStringLiteral("centralWidget"));
  setCentralWidget(central);
  Container& window = containers_[""];
  window.widget = central;
  initContainer(central, window.columns, window.column);

  // Only page-less controls are made now; a paged control gets a pending entry with its table
  // defaults.
  for (const ControlSpec& spec : controlTable()) {
    if (spec.page.empty()) {
      QWidget* widget = makeControl(spec);
      controls_.emplace(std::string(spec.name), widget);
      place(spec, widget);
    } else {
      PendingState& state = pending_[std::string(spec.name)];
      // Edit boxes start from their default text and other controls from their caption, the same
      // value applyPending compares against.
      state.text = std::string(spec.kind == ControlKind::EditBox ? spec.defaultText : spec.caption);
      state.checked = spec.defaultChecked;
      state.masked = spec.password;
    }
  }
  // Finishes only containers owned by no page; page containers are finished when their page is
  // built.
  finishContainers("");
  buildShownPages();
}

void MainWindow::buildShownPages() {
  // A page built here may hold a tab set of its own: go on until every shown page is.
  for (bool more = true; more;) {
    // Example: building shown page A makes a tab set T on it; T's current page B is found only on
    // the next pass, which the flag forces.
    more = false;
    for (const TabPageSpec& page : tabPages()) {
      auto it = controls_.find(page.tabSet);
      auto* tabs = it == controls_.end() ? nullptr : qobject_cast<QTabWidget*>(it->second);
      QWidget* shown = tabs ? tabs->currentWidget() : nullptr;
      if (shown && shown->objectName() == toQString(page.page) && !builtPages_.count(page.page)) {
        buildPage(page.page);
        more = true;
      }
    }
  }
}

void MainWindow::buildPage(std::string_view page) {
  // A page-less control has an empty page, so control() reaches here and returns at once for it.
  if (page.empty() || builtPages_.count(page)) return;
  // The page's tab set sits on its parent page.
  for (const TabPageSpec& tabPage : tabPages()) {
    if (tabPage.page != page) continue;
    // Builds the parent page first so the tab set, and with it this page's container, exists
    // before the controls are placed.
    if (const ControlSpec* tabSet = findControl(tabPage.tabSet)) buildPage(tabSet->page);
  }
  // Marked before the controls are made: applyPending's setText goes through control(), which
  // comes back here and must return at once.
  builtPages_.emplace(page);

  std::vector<std::pair<const ControlSpec*, QWidget*>> made;
  for (const ControlSpec& spec : controlTable()) {
    if (spec.page != page) continue;
    QWidget* widget = makeControl(spec);
    controls_.emplace(std::string(spec.name), widget);
    place(spec, widget);
    styleIfClickable(spec.name, widget);
    made.emplace_back(&spec, widget);
  }
  // Finishes this page's tab page container and any group boxes placed on it.
  finishContainers(page);
  // Checked radio buttons first: a later unchecked member must not undo them.
  std::stable_partition(made.begin(), made.end(), [&](const auto& m) {
    auto it = pending_.find(m.first->name);
    return it != pending_.end() && it->second.checked;
  });
  for (const auto& [spec, widget] : made) {
    auto it = pending_.find(spec->name);
    if (it == pending_.end()) continue;
    // Out of the pending store first: from now on the widget holds the state.
    const PendingState state = std::move(it->second);
    pending_.erase(it);
    applyPending(*spec, widget, state);
  }
}

void MainWindow::applyPending(const ControlSpec& spec, QWidget* widget, const PendingState& state) {
  const std::string_view initial =
      spec.kind == ControlKind::EditBox ? spec.defaultText : spec.caption;
  // Only changed text is written, through the same setText the Form uses; the pending entry is
  // gone, so it reaches the widget.
  if (state.text != initial) setText(spec.name, state.text);
  if (auto* button = qobject_cast<QAbstractButton*>(widget);
      button && button->isCheckable() && button->isChecked() != state.checked) {
    QButtonGroup* group = button->group();
    // An exclusive group refuses to uncheck its checked member, so exclusivity is lifted around
    // the change.
    if (!state.checked && group) group->setExclusive(false);
    button->setChecked(state.checked);
    if (!state.checked && group) group->setExclusive(true);
  }
  // Enabled state has no table default here, so it is applied every time.
  widget->setEnabled(state.enabled);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setEchoMode(state.masked ? QLineEdit::Password : QLineEdit::Normal);
  }
}

MainWindow::PendingState* MainWindow::pendingFor(ControlId id) {
  auto it = pending_.find(id);
  return it == pending_.end() ? nullptr : &it->second;
}

void MainWindow::setPendingChecked(ControlId id, bool on) {
  const ControlSpec* spec = findControl(id);
  if (!spec || (spec->kind != ControlKind::RadioButton && spec->kind != ControlKind::CheckBox))
    return;
  // Reached only from setChecked after pendingFor(id) found an entry, so the pointer is not null.
  PendingState& state = *pendingFor(id);
  if (spec->radioGroup.empty()) {
    state.checked = on;
    return;
  }
  // The same rules as the window's radio groups (see setChecked).
  std::vector<PendingState*> others;
  for (const ControlSpec& other : controlTable()) {
    if (other.radioGroup != spec->radioGroup || other.name == id) continue;
    if (PendingState* p = pendingFor(other.name)) others.push_back(p);
  }
  if (on) {
    for (PendingState* other : others) other->checked = false;
  } else if (state.checked && others.size() == 1) {
    others.front()->checked = true;
  }
  state.checked = on;
}

void MainWindow::finishContainers(std::string_view page) {
  for (auto& [key, container] : containers_) {
    // Each container is finished once, with the page that owns it.
    if (container.finished || container.ownerPage != page) continue;
    finishContainer(container);
    container.finished = true;
  }
}

void MainWindow::finishContainer(Container& container) {
  // Rows with nothing that grows keep their controls to the left; columns with
  // nothing that grows keep their rows at the top.
  if (!container.columns) return;
  for (int c = 0; c < container.columns->count(); ++c) {
    auto* column = qobject_cast<QVBoxLayout*>(container.columns->itemAt(c)->layout());
    if (!column) continue;
    bool columnGrows = false;
    for (int r = 0; r < column->count(); ++r) {
      auto* row = qobject_cast<QHBoxLayout*>(column->itemAt(r)->layout());
      if (!row) continue;
      // A trailing stretch keeps a row's controls at the left.
      if (!row->property("grows").toBool()) row->addStretch(1);
      bool rowGrows = false;
      for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        // A widget counts as tall when it is, or contains, a text area or tab set; a framed edit
        // box counts through its child.
        if (w && (growsVertically(w) || w->findChild<QPlainTextEdit*>() ||
                  w->findChild<QTabWidget*>())) {
          rowGrows = true;
        }
      }
      if (rowGrows) {
        columnGrows = true;
        // The tall row takes the column's spare height.
        column->setStretch(r, 1);
        // Whatever stands beside a tall box starts at its top.
        for (int i = 0; i < row->count(); ++i) {
          QWidget* w = row->itemAt(i)->widget();
          if (w && !growsVertically(w) && !w->findChild<QPlainTextEdit*>())
            row->setAlignment(w, Qt::AlignTop);
        }
      }
    }
    // A bottom stretch keeps the column's rows at the top.
    if (!columnGrows) column->addStretch(1);
  }
  // A group with nothing tall inside takes only the height it needs.
  if (auto* group = qobject_cast<QGroupBox*>(container.widget);
      group && !group->findChild<QPlainTextEdit*>()) {
    // Maximum lets the group shrink to its size hint but not grow past it.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  }
}

// ---- Form ------------------------------------------------------------------------

template <typename Fn>
auto MainWindow::onWindowThread(Fn&& fn) -> decltype(fn()) {
  using Result = decltype(fn());
  // Called on the window thread itself it runs directly: a blocking queued call to its own thread
  // would deadlock.
  if (QThread::currentThread() == thread()) return fn();
  // The window is going away: a job still calling in must unwind, not wait.
  if (detached_.load()) throw JobStopped{};
  // An exception thrown in fn on the window thread is caught there and rethrown in the calling
  // thread, so a job sees it as if fn had run locally.
  std::exception_ptr error;
  if constexpr (std::is_void_v<Result>) {
    // Capturing by reference holds because the call blocks until the lambda has run on the window
    // thread.
    QMetaObject::invokeMethod(
        this,
        [&] {
          try {
            fn();
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
  } else {
    // Result must be default-constructible; the value is overwritten when fn returns.
    Result result{};
    QMetaObject::invokeMethod(
        this,
        [&] {
          try {
            result = fn();
          } catch (...) {
            error = std::current_exception();
          }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
    return result;
  }
}

QWidget* MainWindow::control(ControlId id) {
  // Builds the control's page on first reach, applying its pending state; an unknown id gives
  // nullptr.
  if (const ControlSpec* spec = findControl(id)) buildPage(spec->page);
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

std::string MainWindow::text(ControlId id) {
  return onWindowThread([&]() -> std::string {
    // Pending state answers until the page is built.
    if (PendingState* pending = pendingFor(id)) return pending->text;
    QWidget* w = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return toStdString(edit->text());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return fromWidgetText(edit->toPlainText());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return toStdString(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w)) return toStdString(group->title());
    // The status bar control reads its second part.
    if (qobject_cast<QStatusBar*>(w)) return toStdString(statusParts_[1]->text());
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->textFormat() == Qt::RichText)
        return toStdString(label->property("caption").toString());
      return fromWidgetText(label->text());
    }
    return {};
  });
}

void MainWindow::setText(ControlId id, std::string_view value) {
  onWindowThread([&] {
    if (PendingState* pending = pendingFor(id)) {
      pending->text = std::string(value);
      return;
    }
    QWidget* w = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      edit->setText(toQString(value));
      // Shows the start of a long value rather than its end.
      edit->setCursorPosition(0);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
      edit->setPlainText(toWidgetText(value));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      button->setText(toWidgetText(value));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      group->setTitle(toWidgetText(value));
    } else if (qobject_cast<QStatusBar*>(w)) {
      statusParts_[1]->setText(toQString(value));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      // Hyperlinks rebuild the same markup makeHyperlink made and keep the caption property in
      // step.
      if (label->textFormat() == Qt::RichText) {
        label->setProperty("caption", toQString(value));
        label->setText(
            QStringLiteral("<a href=\"open\">%1</a>").arg(toQString(value).toHtmlEscaped()));
      } else {
        label->setText(toWidgetText(value));
      }
    }
  });
}

void MainWindow::appendText(ControlId id, std::string_view value) {
  onWindowThread([&] {
    if (PendingState* pending = pendingFor(id)) {
      pending->text += value;
      return;
    }
    QWidget* w = control(id);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
      QTextCursor cursor(edit->document());
      cursor.movePosition(QTextCursor::End);
      cursor.insertText(toWidgetText(value));
      // Scrolls to the end so the newest text stays in view.
      edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      edit->setText(edit->text() + toQString(value));
    } else if (auto* label = qobject_cast<QLabel*>(w);
               label && label->textFormat() != Qt::RichText) {
      // Rich-text labels, buttons and group boxes are left unchanged by an append.
      label->setText(label->text() + toWidgetText(value));
    }
  });
}

bool MainWindow::checked(ControlId id) {
  return onWindowThread([&] {
    if (PendingState* pending = pendingFor(id)) return pending->checked;
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    // A control that is not a button reads as unchecked.
    return button && button->isChecked();
  });
}

void MainWindow::setChecked(ControlId id, bool on) {
  onWindowThread([&] {
    if (pendingFor(id)) {
      setPendingChecked(id, on);
      return;
    }
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    if (!button || !button->isCheckable()) return;
    QButtonGroup* group = button->group();
    // Checking, a button outside a group, or one already unchecked needs nothing special: checking
    // a group member unchecks the others.
    if (on || !group || !button->isChecked()) {
      button->setChecked(on);
      return;
    }
    // Unchecking the checked member of a radio group: in a pair the other member
    // takes over; in a larger group none is checked until another one is.
    const QList<QAbstractButton*> members = group->buttons();
    if (members.size() == 2) {
      // The other of the two members is checked, which unchecks this one through the group.
      members[members[0] == button ? 1 : 0]->setChecked(true);
    } else {
      group->setExclusive(false);
      button->setChecked(false);
      group->setExclusive(true);
    }
  });
}

bool MainWindow::enabled(ControlId id) {
  return onWindowThread([&] {
    if (PendingState* pending = pendingFor(id)) return pending->enabled;
    QWidget* w = control(id);
    // An unknown id reads as disabled.
    return w && w->isEnabled();
  });
}

void MainWindow::setEnabled(ControlId id, bool on) {
  onWindowThread([&] {
    if (PendingState* pending = pendingFor(id))
      pending->enabled = on;
    else if (QWidget* w = control(id))
      w->setEnabled(on);
  });
}

void MainWindow::showMessage(std::string_view message) {
  showMessage(message, QMessageBox::NoIcon);
}

void MainWindow::showMessage(std::string_view message, QMessageBox::Icon icon) {
  // exec() is modal, so a job calling this waits until the user closes the box.
  onWindowThread([&] {
    QMessageBox box(icon, windowTitle(), toWidgetText(message), QMessageBox::Ok, this);
    box.exec();
  });
}

void MainWindow::setMasked(ControlId id, bool on) {
  onWindowThread([&] {
    if (PendingState* pending = pendingFor(id)) {
      pending->masked = on;
      return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control(id))) {
      edit->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    }
  });
}

bool MainWindow::masked(ControlId id) {
  return onWindowThread([&] {
    if (PendingState* pending = pendingFor(id)) return pending->masked;
    auto* edit = qobject_cast<QLineEdit*>(control(id));
    return edit && edit->echoMode() != QLineEdit::Normal;
  });
}

void MainWindow::showProgress(ControlId job, long long done, long long total,
                              std::chrono::milliseconds remaining) {
  // The signal is emitted on the window thread; remaining is passed on as milliseconds.
  onWindowThread([&] { emit progressShown(toQString(job), done, total, remaining.count()); });
}

void MainWindow::runSerialized(const std::function<void()>& fn) {
  // Runs fn on the window thread, so a job's steps inside it do not interleave with the window's
  // own work.
  onWindowThread([&] { fn(); });
}

// ---- events ----------------------------------------------------------------------

void MainWindow::onClick(ControlId id, std::function<void()> handler) {
  // Replaces any handler bound before; the dispatcher made in makeControl finds the new one by
  // name.
  clickHandlers_[std::string(id)] = std::move(handler);
  // A page not built yet styles the label when it is made.
  if (auto it = controls_.find(id); it != controls_.end()) styleIfClickable(id, it->second);
}

void MainWindow::styleIfClickable(ControlId id, QWidget* widget) {
  // Only controls with a handler are styled; hyperlinks already look like links, and buttons are
  // left as they are.
  if (!clickHandlers_.count(id)) return;
  if (auto* label = qobject_cast<QLabel*>(widget); label && label->textFormat() != Qt::RichText) {
    // A label with a handler reads as a link.
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet(QStringLiteral("color: #1a5fb4; text-decoration: underline;"));
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only a left-button press on a label registered by makeControl runs a handler; the event goes
  // on to the base class either way.
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    auto it = pressHandlers_.find(watched);
    if (it != pressHandlers_.end()) it->second();
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The closing handler runs before the close is accepted; the close itself is never refused here.
  if (closing_) closing_();
  event->accept();
}

void MainWindow::setStatusText(int part, const QString& text) {
  // Part 0 or 1 only; other parts, or a call before the status bar is placed, change nothing.
  if (part >= 0 && part < 2 && statusParts_[part]) statusParts_[part]->setText(text);
}

void MainWindow::bringForward() {
  if (isHidden()) show();
  // Clears only the minimised bit, so a maximised window comes back maximised.
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  raise();
  activateWindow();
}

}  // namespace quillary::gui
