// The window as the user meets it: defaults, saving, the output-type rule, the
// folder pickers, the link.
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>

#include "app/service_settings_file.hpp"
#include "app/settings_store.hpp"
#include "gui_fixture.hpp"
#include "support/file_util.hpp"
#include "support/profile_file.hpp"
#include "support/text_codec.hpp"

namespace quillary::testing {
namespace {

// With no setsoft.ini present, walks every entry of controlTable() and checks each widget against
// its spec. Edit boxes listed in startupPaths are the exception: their startup text is a folder
// under runDir() rather than the table's default text.
TEST_F(GuiTest, WithoutSettingsFileEveryControlShowsItsDefault) {
  open();
  const std::string gif = pathToUtf8(runDir() / "gif");
  const std::map<std::string_view, std::string> startupPaths = {
      {ctl::LibraryFolder, gif},
      {ctl::ScreenFolder, gif},
      {ctl::JokePictureFolder, pathToUtf8(runDir() / "meinv")},
      {ctl::RewriteFolder, pathToUtf8(runDir() / "伪原创html")},
  };
  // Counts the checked buttons in each radio group. The second loop then requires exactly one per
  // group, so a group with zero or two buttons checked by default fails even when each button
  // alone matches its spec.
  std::map<std::string_view, int> checkedPerGroup;
  for (const ControlSpec& spec : controlTable()) {
    QWidget* widget = find(spec.name);
    ASSERT_NE(widget, nullptr);
    if (spec.kind == ControlKind::EditBox) {
      auto it = startupPaths.find(spec.name);
      EXPECT_EQ(window().text(spec.name),
                it != startupPaths.end() ? it->second : std::string(spec.defaultText))
          << spec.name;
      // Multi-line boxes must be QPlainTextEdit with a permanent vertical scroll bar. Single-line
      // boxes must be QLineEdit, centred only when the spec marks them numeric.
      if (spec.multiLine) {
        auto* edit = qobject_cast<QPlainTextEdit*>(widget);
        ASSERT_NE(edit, nullptr) << spec.name;
        EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << spec.name;
      } else {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        ASSERT_NE(edit, nullptr) << spec.name;
        EXPECT_EQ(edit->alignment() & Qt::AlignHCenter,
                  spec.numeric ? Qt::AlignHCenter : Qt::Alignment{})
            << spec.name;
      }
    } else if (spec.kind == ControlKind::RadioButton || spec.kind == ControlKind::CheckBox) {
      EXPECT_EQ(window().checked(spec.name), spec.defaultChecked) << spec.name;
      if (window().checked(spec.name) && !spec.radioGroup.empty())
        ++checkedPerGroup[spec.radioGroup];
    }
    // Buttons and check boxes must show their caption as their text. Edit boxes and labels are
    // skipped because their text is content, not a caption.
    if (!spec.caption.empty() && spec.kind != ControlKind::EditBox &&
        spec.kind != ControlKind::Label) {
      EXPECT_EQ(window().text(spec.name), spec.caption) << spec.name;
    }
  }
  for (const ControlSpec& spec : controlTable()) {
    if (!spec.radioGroup.empty()) {
      EXPECT_EQ(checkedPerGroup[spec.radioGroup], 1) << spec.radioGroup;
    }
  }
  // The multi-line defaults are lines in the box, not one line with marks in it.
  EXPECT_EQ(find<QPlainTextEdit>(ctl::BlockWords)->document()->blockCount(), 5);

  EXPECT_EQ(window().windowTitle(), QStringLiteral("Quillaryv10.7"));
  // The status bar starts out showing the run directory.
  EXPECT_EQ(window().text(ctl::StatusBar), pathToUtf8(runDir()));
  auto* tabs = find<QTabWidget>(ctl::MainTabs);
  ASSERT_EQ(tabs->count(), 6);  // the five pages of the control table, then the article preview
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("采集数据"));
  EXPECT_EQ(tabs->tabText(2), QStringLiteral("发布"));
  EXPECT_EQ(tabs->tabText(4), QStringLiteral("日志"));
  EXPECT_EQ(find<QTabWidget>(ctl::CollectTabs)->count(), 3);
  EXPECT_EQ(find<QTabWidget>(ctl::GenerateTabs)->count(), 4);
  // The size is checked within 40 pixels either way, so widths from 924 to 1004 and heights from
  // 600 to 680 pass.
  EXPECT_NEAR(window().width(), 964, 40);
  EXPECT_NEAR(window().height(), 640, 40);
}

// Saving must pop one Information box with the confirmation text. ModalCloser records each box's
// text and icon and closes it, and the test waits for that record before reading the file.
TEST_F(GuiTest, SaveWritesAllKeysInGbkAndConfirms) {
  open();
  ModalCloser closer;
  click(ctl::Save);
  ASSERT_TRUE(serveUntil([&] { return !closer.texts().empty(); }));
  EXPECT_EQ(closer.texts(), std::vector<std::string>{"配置保存成功"});
  EXPECT_EQ(closer.icons(), std::vector<QMessageBox::Icon>{QMessageBox::Information});

  const auto file = runDir() / "data" / "setsoft.ini";
  const std::string bytes = readFileBytes(file);
  ASSERT_FALSE(bytes.empty());
  // The source literals are UTF-8. Finding the GBK header with its CRLF, while the UTF-8 bytes of
  // the same name are absent, shows that section names are written in GBK.
  EXPECT_NE(bytes.find(toGbk("[编辑框]\r\n")), std::string::npos);
  EXPECT_EQ(bytes.find("编辑框"), std::string::npos) << "section names must be GBK, not UTF-8";
  EXPECT_EQ(bytes.find("placeholder_key_0000"), std::string::npos)
      << "the key is never stored in the clear";

  const ProfileFile profile = ProfileFile::load(file);
  // The three counts must match the number of edit boxes, radio buttons and check boxes the window
  // stores. Adding a stored control without updating them fails here.
  EXPECT_EQ(profile.keys(kEditSection).size(), 32u);
  EXPECT_EQ(profile.keys(kRadioSection).size(), 19u);
  EXPECT_EQ(profile.keys(kCheckSection).size(), 11u);
  // Boolean states are written as the words 真 and 假, not as 1 and 0.
  EXPECT_EQ(profile.get(kRadioSection, ctl::Gb2312), "真");
  EXPECT_EQ(profile.get(kCheckSection, ctl::ShowLog), "假");
  // A multi-line box is stored on one line, with ><br>< joining its lines. The five BlockWords
  // lines give four joins.
  EXPECT_EQ(profile.get(kEditSection, ctl::BlockWords),
            "微信><br><QQ><br><公众号><br><天天趣图><br><更多精彩");
}

// A save that cannot write the file says so, naming the file and the reason,
// instead of confirming; at closing too, before the window goes.
TEST_F(GuiTest, SaveThatCannotWriteReportsTheFileInsteadOfSuccess) {
  const auto data = runDir() / "data";
  const auto file = data / "setsoft.ini";
  // Each breaker blocks the save in one way: a folder at the file's own path, or a plain file
  // where the data folder belongs. Its reason is the text the failure message must end with.
  struct Breaker {
    std::function<void()> apply;
    std::string reason;
  } breakers[] = {
      {[&] { std::filesystem::create_directories(file); },
       "这是一个文件夹"},  // a folder where the file belongs
      {[&] {               // a file where the data folder belongs
         std::filesystem::remove_all(data);
         ASSERT_TRUE(atomicWrite(data, "not a folder"));
       },
       "路径中有一项不是文件夹"},
  };
  for (const auto& breaker : breakers) {
    // Every breaker is tried twice, once through the Save button and once by closing the window,
    // giving four runs. The message must name the full path and the reason, each after a
    // full-width colon.
    for (bool atClose : {false, true}) {
      open();
      breaker.apply();
      ModalCloser closer;
      if (atClose) {
        window().close();
      } else {
        click(ctl::Save);
      }
      ASSERT_TRUE(serveUntil([&] { return !closer.texts().empty(); }));
      EXPECT_EQ(closer.texts(), std::vector<std::string>{"配置保存失败：" + pathToUtf8(file) +
                                                         "：" + breaker.reason});
      // Clearing the data folder after each run gives the next run a clean tree;
      // create_directories(file) could not succeed while data is still a plain file.
      std::filesystem::remove_all(data);
    }
  }
}

TEST_F(GuiTest, ClosingSavesAndTheNextStartRestoresWhatTheUserSet) {
  open();
  // The text mixes quotes, a CRLF, the ><br>< join sequence and #引号, to see how stored text comes
  // back.
  const std::string text = "第一行 \"引号\"\r\n><br>< 和 #引号\r\n";
  window().setText(ctl::RewriteText, text);
  window().setText(ctl::SecretKey, "my_own_secret_key_42");
  click(ctl::Utf8);
  click(ctl::HideKey);
  EXPECT_EQ(find<QLineEdit>(ctl::SecretKey)->echoMode(), QLineEdit::Password);
  window().close();

  open();
  // The quotes typed in the first line survive. A typed ><br>< comes back as a line break, and a
  // typed #引号 comes back as a double quote, so those two sequences do not round-trip.
  EXPECT_EQ(window().text(ctl::RewriteText), "第一行 \"引号\"\r\n\r\n 和 \"\r\n");
  EXPECT_EQ(window().text(ctl::SecretKey), "my_own_secret_key_42");
  EXPECT_TRUE(window().checked(ctl::Utf8));
  EXPECT_FALSE(window().checked(ctl::Gb2312));
  // HideKey toggles masking. The masked state must therefore be reapplied on load, and one more
  // click must unmask the key.
  EXPECT_EQ(find<QLineEdit>(ctl::SecretKey)->echoMode(), QLineEdit::Password)
      << "masked again after load";
  click(ctl::HideKey);
  EXPECT_EQ(find<QLineEdit>(ctl::SecretKey)->echoMode(), QLineEdit::Normal);
}

// Clicking the txt output moves the link choice from ExternalLinks to LocalPaths. Clicking html
// afterwards leaves LocalPaths as it is.
TEST_F(GuiTest, TextOutputSwitchesToLocalPathsOnlyWhenClicked) {
  open();
  ASSERT_TRUE(window().checked(ctl::ExternalLinks));
  click(ctl::OutputTxt);
  EXPECT_TRUE(window().checked(ctl::OutputTxt));
  EXPECT_TRUE(window().checked(ctl::LocalPaths));
  EXPECT_FALSE(window().checked(ctl::ExternalLinks));
  click(ctl::OutputHtml);
  EXPECT_TRUE(window().checked(ctl::OutputHtml));
  EXPECT_TRUE(window().checked(ctl::LocalPaths)) << "html does not bring back the links";

  // Restoring "生成txt文件" does not run the rule: the saved link choice stands.
  click(ctl::ExternalLinks);
  // The user picks txt and then puts ExternalLinks back. After a restart both choices must stand,
  // so loading saved states must not fire the click rule.
  click(ctl::OutputTxt);
  click(ctl::ExternalLinks);
  ASSERT_TRUE(window().checked(ctl::OutputTxt));
  window().close();
  open();
  EXPECT_TRUE(window().checked(ctl::OutputTxt));
  EXPECT_TRUE(window().checked(ctl::ExternalLinks));
  EXPECT_FALSE(window().checked(ctl::LocalPaths));
}

// Each browse button must open a folder-only QFileDialog, which onDialog inspects and rejects. The
// box is preset to keep me, so a cancel that wrote an empty path would show.
TEST_F(GuiTest, FolderPickersShowTheirTitleAndACancelChangesNothing) {
  open();
  struct Case {
    ControlId button;
    ControlId box;
    QString title;
    QString initial;  // empty: none given
  };
  const QString run = gui::toQString(pathToUtf8(runDir()));
  const Case cases[] = {
      {ctl::BrowseLibraryFolder, ctl::LibraryFolder, "选择素材目录", run},
      {ctl::BrowseJokePictureFolder, ctl::JokePictureFolder, "本地图片配图", run},
      {ctl::BrowseImportFolder, ctl::ImportFolder, "请选择一个文件夹", {}},
      {ctl::BrowseRewriteFolder, ctl::RewriteFolder, "请选择一个文件夹", {}},
  };
  for (const Case& c : cases) {
    window().setText(c.box, "keep me");
    ModalCloser closer;
    // The values are copied out inside onDialog because the dialog is no longer available once
    // click() returns.
    QString seenTitle, seenFolder, seenSelected, seenCancel;
    closer.onDialog = [&](QWidget* dialog) {
      auto* picker = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(picker, nullptr);
      seenTitle = picker->windowTitle();
      seenFolder = picker->directory().absolutePath();
      seenSelected = picker->selectedFiles().value(0);
      // Finding a button whose text is 取消 shows that the dialog's own buttons are translated.
      for (auto* button : picker->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("取消")) seenCancel = button->text();
      }
      EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
      picker->reject();
    };
    click(c.button);
    EXPECT_EQ(seenTitle, c.title) << c.button;
    EXPECT_EQ(seenCancel, QStringLiteral("取消")) << "Qt's dialog speaks Chinese";
    // In the first two cases the dialog opens in the parent of the run directory, with the run
    // directory itself selected. The other two give no start folder, so nothing is checked for
    // them.
    if (!c.initial.isEmpty()) {
      // The initial folder is selected, among its neighbours.
      EXPECT_EQ(seenSelected, c.initial) << c.button;
      EXPECT_EQ(seenFolder, QFileInfo(c.initial).absolutePath()) << c.button;
    }
    EXPECT_EQ(window().text(c.box), "keep me") << c.button;
  }

  // A chosen folder replaces the box's text.
  const auto chosen = temp_ / "素材";
  std::filesystem::create_directories(chosen);
  ModalCloser closer;
  closer.onDialog = [&](QWidget* dialog) {
    auto* picker = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(picker, nullptr);
    picker->selectFile(gui::toQString(pathToUtf8(chosen)));
    // Calling selectFile and then accept through invokeMethod stands for a user picking chosen and
    // confirming.
    QMetaObject::invokeMethod(picker, "accept");
  };
  click(ctl::BrowseLibraryFolder);
  EXPECT_EQ(window().text(ctl::LibraryFolder), pathToUtf8(chosen));
}

// Emitting linkActivated directly imitates a click on the label. openedUrls_ must then hold
// exactly the developerPage of a default ServiceSettings.
TEST_F(GuiTest, TheLinkOpensTheDeveloperPage) {
  open();
  auto* link = find<QLabel>(ctl::DeveloperLink);
  reveal(link);
  emit link->linkActivated(QStringLiteral("open"));
  EXPECT_EQ(openedUrls_, std::vector<std::string>{ServiceSettings{}.developerPage});
}

// The service section's developerPage replaces the URL saved in the edit box. The box keeps its
// 获取地址： prefix but shows the configured address.
TEST_F(GuiTest, TheDeveloperPageBoxShowsThePageTheLinkOpens) {
  std::filesystem::create_directories(runDir() / "data");
  const auto settings = runDir() / "data" / "setsoft.ini";
  EXPECT_TRUE(
      writeProfileString(settings, kServiceSection, "developerPage", "http://127.0.0.1:9/apply"));
  EXPECT_TRUE(writeProfileString(settings, kEditSection, ctl::DeveloperPageText,
                                 "获取地址：https://old.example/"));
  open();
  EXPECT_EQ(window().text(ctl::DeveloperPageText), "获取地址：http://127.0.0.1:9/apply");
}

// Paths show whole in their boxes, and no caption touches its button's edges.
TEST_F(GuiTest, PathBoxesShowTheirFolderAndButtonsPadTheirCaptions) {
  // Edit boxes must leave at least 12 pixels beyond their text and buttons at least 16, measured
  // with each widget's own font once it is shown.
  open();
  const std::string path = "/home/someone/Quillary/meinv";
  for (ControlId box : {ctl::JokePictureFolder, ctl::LibraryFolder, ctl::RewriteFolder}) {
    window().setText(box, path);
    auto* edit = find<QLineEdit>(box);
    reveal(edit);
    // processEvents lets the layout settle, so width() reflects the final geometry.
    QApplication::processEvents();
    EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text()) + 12) << box;
  }
  for (ControlId id : {ctl::ConvertToText, ctl::TestCredentials, ctl::StartGenerate, ctl::Save}) {
    auto* button = find<QPushButton>(id);
    reveal(button);
    QApplication::processEvents();
    EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 16) << id;
  }
}

// A QMessageBox built directly, outside the window, must still label its standard Ok and Cancel
// buttons in Chinese.
TEST_F(GuiTest, QtsOwnButtonsSpeakChinese) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("x"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

}  // namespace
}  // namespace quillary::testing

namespace quillary::testing {
namespace {

// Jobs write whatever they like into their labels; a long text must not push the
// window wider than the screen it was made for.
TEST_F(GuiTest, LongProgressTextsDoNotWidenTheWindow) {
  open();
  // The width before any long text is the bound. Each label then gets 40 copies of a long phrase
  // that contains a path.
  const int width = window().width();
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "正在生成文章/home/user/Quillary/html/一个很长的标题";
  for (ControlId label :
       {ctl::GenerateHint, ctl::CollectHint, ctl::ImportHint, ctl::RewriteProgress}) {
    window().setText(label, longText);
    reveal(find(label));
    QApplication::processEvents();
    EXPECT_LE(window().width(), width) << label;
    // Besides the current width, the minimum size hint must stay at or below 1000 pixels.
    EXPECT_LE(window().minimumSizeHint().width(), 1000) << label;
  }
}

}  // namespace
}  // namespace quillary::testing

#include "gui/disclaimer_dialog.hpp"
#include "platform/disclaimer.hpp"

namespace quillary::testing {
namespace {

// Three passes, each with a fresh ModalCloser. A cancel returns false and leaves no marker. A
// second pass, left to the closer's default answer, agrees and writes the marker. A third pass
// finds the marker and shows nothing.
TEST_F(GuiTest, DisclaimerCancelLeavesNoMarkerAndOkAsksNeverAgain) {
  const auto marker = temp_ / "home" / "Documents" / "mvbq.dll";
  {
    ModalCloser closer;
    closer.answer = QMessageBox::Cancel;
    EXPECT_FALSE(gui::passDisclaimer());
    ASSERT_EQ(closer.texts().size(), 1u);
    EXPECT_EQ(closer.texts()[0], kDisclaimerText);
    EXPECT_EQ(closer.titles()[0], QStringLiteral("免责声明"));
    // The box must be titled 免责声明, carry kDisclaimerText, and offer exactly Ok and Cancel.
    EXPECT_EQ(closer.buttons()[0], QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
  {
    ModalCloser closer;
    EXPECT_TRUE(gui::passDisclaimer());
    EXPECT_EQ(closer.texts().size(), 1u) << "shown again after a cancel";
    EXPECT_TRUE(std::filesystem::exists(marker));
  }
  ModalCloser closer;
  EXPECT_TRUE(gui::passDisclaimer());
  EXPECT_TRUE(closer.texts().empty()) << "never again for this user";
}

// Pressing Enter on the box counts as agreement and writes the same marker as a click.
TEST_F(GuiTest, EnterOnTheDisclaimerAgrees) {
  ModalCloser closer;
  closer.pressEnter = true;
  EXPECT_TRUE(gui::passDisclaimer());
  EXPECT_EQ(closer.texts().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(temp_ / "home" / "Documents" / "mvbq.dll"));
}

}  // namespace
}  // namespace quillary::testing
