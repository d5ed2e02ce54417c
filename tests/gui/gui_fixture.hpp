#pragma once
// The real window for one test: its own home folder (key file, Documents, desktop)
// and run directory, a recording pacer, and helpers that act as a person would:
// find a control by name, bring its tab forward, click it, close message boxes.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "core/pacer.hpp"
#include "gui/app_window.hpp"
#include "gui/qt_text.hpp"

namespace quillary::testing {

// Serves events until pred() holds or the time is up; false on timeout.
inline bool serveUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!pred()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Closes every modal dialog that opens while it lives, the way a test wants: message
// boxes are answered with OK and their texts kept; other dialogs go to `onDialog`.
class ModalCloser {
 public:
  std::function<void(QWidget*)> onDialog = [](QWidget* w) {
    QMetaObject::invokeMethod(w, "reject");
  };
  QMessageBox::StandardButton answer = QMessageBox::Ok;  // the button pressed in message boxes
  bool pressEnter = false;                               // answer with the Enter key instead

  ModalCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == last_) return;
      last_ = modal;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts_.push_back(gui::fromWidgetText(box->text()));
        titles_.push_back(box->windowTitle());
        buttons_.push_back(box->standardButtons());
        icons_.push_back(box->icon());
        if (pressEnter)
          QTest::keyClick(box, Qt::Key_Return);
        else if (QAbstractButton* button = box->button(answer))
          button->click();
        else
          box->reject();
      } else {
        onDialog(modal);
      }
      last_ = nullptr;
    });
    timer_.start();
  }
  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<QString>& titles() const { return titles_; }
  const std::vector<QMessageBox::StandardButtons>& buttons() const { return buttons_; }
  const std::vector<QMessageBox::Icon>& icons() const { return icons_; }

 private:
  QTimer timer_;
  QWidget* last_ = nullptr;
  std::vector<std::string> texts_;
  std::vector<QString> titles_;
  std::vector<QMessageBox::StandardButtons> buttons_;
  std::vector<QMessageBox::Icon> icons_;
};

class GuiTest : public ::testing::Test {
 protected:
  GuiTest() {
    saveEnv("HOME");
    saveEnv("XDG_CONFIG_HOME");
    ::setenv("HOME", (temp_ / "home").c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(temp_ / "home" / "Documents");
  }
  ~GuiTest() override {
    app_.reset();
    for (auto& [name, value] : savedEnv_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  std::filesystem::path runDir() const { return temp_ / "run"; }

  // Makes the window (with the program's jobs and button actions unless others are
  // given), runs its start-up steps and shows it.
  gui::AppWindow& open(std::optional<std::vector<JobSpec>> jobs = std::nullopt,
                       std::optional<std::vector<ButtonActionSpec>> actions = std::nullopt) {
    app_.reset();
    gui::AppWindowOptions options;
    options.runDir = runDir();
    options.jobs = std::move(jobs);
    options.actions = std::move(actions);
    options.pacer = pacer_;
    options.desktopShortcut = false;
    options.openUrl = [this](const std::string& url) {
      // The desktop's browser is asked from the window thread only.
      EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread()) << url;
      openedUrls_.push_back(url);
    };
    app_ = std::make_unique<gui::AppWindow>(std::move(options));
    app_->startUp();
    app_->window().show();
    QApplication::processEvents();
    return *app_;
  }
  gui::MainWindow& window() { return app_->window(); }

  // A control by its name (its page is built on the way, as showing it would), or
  // another widget of the window by its object name.
  template <typename T = QWidget>
  T* find(ControlId name) {
    QWidget* control = window().control(name);
    T* widget = control ? qobject_cast<T*>(control) : window().findChild<T*>(gui::toQString(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Brings the tab pages holding the widget to the front, as a person would.
  void reveal(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
      QWidget* parent = w->parentWidget();
      if (parent && parent->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(parent->parentWidget());
            tabs && tabs->indexOf(w) >= 0) {
          tabs->setCurrentWidget(w);
        }
      }
    }
    QApplication::processEvents();
  }

  void click(ControlId name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr);
    reveal(button);
    QPoint where = button->rect().center();
    if (auto* radio = qobject_cast<QRadioButton*>(button)) {
      // Inside the part of a radio button that takes clicks.
      QStyleOptionButton option;
      option.initFrom(radio);
      option.text = radio->text();
      where =
          radio->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, radio).center();
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
    QApplication::processEvents();
  }

  // A label with a click handler ("标签15", "标签25") is pressed with the left button.
  void pressLabel(ControlId name) {
    QWidget* label = find<QWidget>(name);
    ASSERT_NE(label, nullptr);
    reveal(label);
    QTest::mouseClick(label, Qt::LeftButton);
    QApplication::processEvents();
  }

  TempDir temp_;
  std::shared_ptr<Pacer> pacer_ = std::make_shared<RecordingPacer>();  // a test may put its own
  std::vector<std::string> openedUrls_;
  std::unique_ptr<gui::AppWindow> app_;

 private:
  void saveEnv(const char* name) {
    const char* v = std::getenv(name);
    savedEnv_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

}  // namespace quillary::testing
