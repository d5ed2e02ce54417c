#pragma once
// The main window: built from the control table, every control findable by its name
// (objectName), and the Form that jobs and the settings store work through. Calls
// from other threads run on the window thread as blocking queued calls; the window
// thread itself never waits for another thread.
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/controls.hpp"
#include "core/form.hpp"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QStatusBar;
class QVBoxLayout;
class QHBoxLayout;

namespace quillary::gui {

class MainWindow : public QMainWindow, public Form {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Form: every call is carried to the window thread.
  std::string text(ControlId id) override;
  void setText(ControlId id, std::string_view text) override;
  void appendText(ControlId id, std::string_view text) override;
  bool checked(ControlId id) override;
  void setChecked(ControlId id, bool on) override;
  bool enabled(ControlId id) override;
  void setEnabled(ControlId id, bool on) override;
  // An OK-only box without an icon.
  void showMessage(std::string_view message) override;
  // The same with an icon (the save's confirmation is an information message).
  void showMessage(std::string_view message, QMessageBox::Icon icon);
  void runSerialized(const std::function<void()>& fn) override;
  void setMasked(ControlId id, bool on) override;
  bool masked(ControlId id) override;
  // Emitted on the window thread as progressShown.
  void showProgress(ControlId job, long long done, long long total,
                    std::chrono::milliseconds remaining) override;

  // The widget of a control, or nullptr. Builds the control's page when it has not
  // been built yet.
  QWidget* control(ControlId id);
  // Runs `handler` on the window thread when the user clicks the control (buttons,
  // check boxes, radio buttons: clicked; labels: left button pressed; hyperlink:
  // activated). One handler per control; a later one replaces it.
  void onClick(ControlId id, std::function<void()> handler);
  // Runs before the window closes (close box and anything calling close()).
  void onClosing(std::function<void()> handler) { closing_ = std::move(handler); }

  void setStatusText(int part, const QString& text);
  // Shows the window, restores it when minimised, raises and activates it.
  void bringForward();

  // From now on calls from other threads return at once without touching the
  // window (the window is going away; jobs are being stopped).
  void detachJobs() { detached_.store(true); }

 signals:
  // A job's progress (see Form::showProgress); remainingMs negative when not known.
  void progressShown(const QString& job, qlonglong done, qlonglong total, qlonglong remainingMs);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Container {
    std::string ownerPage;  // the page whose build fills it ("" for the window)
    bool finished = false;  // rows and columns given their stretches
    QWidget* widget = nullptr;
    QVBoxLayout* column = nullptr;   // the current column of rows
    QHBoxLayout* columns = nullptr;  // set when the container has side-by-side columns
    QHBoxLayout* row = nullptr;      // the last row, for controls placed on the same row
    bool expands = false;            // holds something that grows vertically
  };

  // A page's controls are made when the page is first shown or first reached by
  // control(); until then the Form calls keep their state here, so start-up makes
  // only what the first paint shows.
  struct PendingState {
    std::string text;
    bool checked = false;
    bool enabled = true;
    bool masked = false;
  };
  PendingState* pendingFor(ControlId id);
  void setPendingChecked(ControlId id, bool on);
  void build();
  void buildPage(std::string_view page);
  void buildShownPages();
  void applyPending(const ControlSpec& spec, QWidget* widget, const PendingState& state);
  void finishContainers(std::string_view page);
  void finishContainer(Container& container);
  void styleIfClickable(ControlId id, QWidget* widget);
  QWidget* makeControl(const ControlSpec& spec);
  QWidget* makeWidget(const ControlSpec& spec);
  QWidget* makeLabel(const ControlSpec& spec);
  void place(const ControlSpec& spec, QWidget* widget);
  void placeStatusBar(QWidget* widget);
  void addToRow(Container& container, QHBoxLayout* row, const ControlSpec& spec, QWidget* widget);
  void openContainers(const ControlSpec& spec, QWidget* widget);
  Container* containerFor(const ControlSpec& spec);
  QHBoxLayout* rowFor(Container& container, const ControlSpec& spec);
  QButtonGroup* radioGroup(std::string_view name);

  template <typename Fn>
  auto onWindowThread(Fn&& fn) -> decltype(fn());

  std::map<std::string, QWidget*, std::less<>> controls_;
  std::map<std::string, PendingState, std::less<>> pending_;  // controls of pages not built yet
  std::set<std::string, std::less<>> builtPages_;
  std::map<std::string, Container, std::less<>> containers_;  // by page caption or group name
  std::map<std::string, QButtonGroup*, std::less<>> radioGroups_;
  std::map<QObject*, std::function<void()>> pressHandlers_;  // labels
  std::map<std::string, std::function<void()>, std::less<>> clickHandlers_;
  QLabel* statusParts_[2] = {nullptr, nullptr};
  std::function<void()> closing_;
  std::atomic<bool> detached_{false};
};

}  // namespace quillary::gui
