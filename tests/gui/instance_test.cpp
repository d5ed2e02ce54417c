// Two real processes: this test process holds the window as the running copy, the
// built program is started as a second copy.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <cstring>
#include <fstream>

#include "gui/single_instance.hpp"
#include "gui_fixture.hpp"
#include "platform/single_instance.hpp"

namespace quillary::testing {
namespace {

class InstanceTest : public GuiTest {
 protected:
  InstanceTest() {
    std::filesystem::create_directories(temp_ / "tmp");
    std::filesystem::create_directories(temp_ / "runtime");
    std::filesystem::permissions(temp_ / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // Agreed before: the disclaimer does not stand in the way.
    std::ofstream(temp_ / "home" / "Documents" / "mvbq.dll") << "agreed\n";
  }
  // The name the program derives, in this test's private runtime folder.
  QString socketPath() const {
    return QDir(gui::toQString((temp_ / "runtime").string()))
        .filePath(QString::fromStdString(singleInstanceName()));
  }
  // Runs the program to its end with this test's home, run directory and temporary folder.
  int runProgram(const std::filesystem::path& programRunDir, const QStringList& extra = {}) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", gui::toQString((temp_ / "home").string()));
    env.insert("TMPDIR", gui::toQString((temp_ / "tmp").string()));
    env.insert("XDG_RUNTIME_DIR", gui::toQString((temp_ / "runtime").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("XDG_CONFIG_HOME");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLARY_EXE),
                  QStringList{"--run-dir", gui::toQString(programRunDir.string())} + extra);
    EXPECT_TRUE(program.waitForStarted(10000));
    const bool ended = serveUntil([&] { return program.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
      program.kill();
      program.waitForFinished();
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit)
        << program.readAllStandardError().toStdString();
    return program.exitCode();
  }
};

TEST_F(InstanceTest, SecondCopyBringsTheFirstForwardAndEnds) {
  gui::SingleInstance first(socketPath());
  ASSERT_TRUE(first.claim());
  open();
  QObject::connect(&first, &gui::SingleInstance::activationRequested, &window(),
                   &gui::MainWindow::bringForward);
  window().showMinimized();
  ASSERT_TRUE(serveUntil([&] { return window().isMinimized(); }));

  const auto secondRunDir = temp_ / "second";
  EXPECT_EQ(runProgram(secondRunDir), 0);
  ASSERT_TRUE(serveUntil([&] { return !window().isMinimized() && window().isActiveWindow(); }));
  EXPECT_TRUE(window().isVisible());
  // The second copy never reached its window: it made none of the working folders.
  EXPECT_FALSE(std::filesystem::exists(secondRunDir / "gif"));
  EXPECT_FALSE(std::filesystem::exists(secondRunDir / "data"));
}

TEST_F(InstanceTest, ANameLeftByACrashedCopyDoesNotBlockTheNextStart) {
  // A socket file nobody listens on, as a killed copy leaves it.
  const QByteArray path = socketPath().toUtf8();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(socketPath()));

  EXPECT_EQ(runProgram(runDir(), {"--quit-after-ready"}), 0);
  // It ran as the first copy: its start-up made the working folders.
  EXPECT_TRUE(std::filesystem::exists(runDir() / "gif"));
  EXPECT_TRUE(std::filesystem::exists(runDir() / "data"));
}

}  // namespace
}  // namespace quillary::testing
