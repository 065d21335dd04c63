// The fixture of the real-window tests: the real program started on the private X server that the
// Xvfb fixture runs, with its own runtime and settings folders and a log the test reads, and real
// mouse clicks through xdotool.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The strip's buttons lie at fixed places from its left: Stop (button 1) at x 41-72 and Play File
// (button 4) at x 140-171, both y 5-41.
constexpr int kStopX = 56, kPlayFileX = 155, kButtonY = 23;

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* displayFile = std::getenv("SONAVERDE_TEST_DISPLAY_FILE");
    if (!displayFile) GTEST_SKIP() << "no X server fixture (run through ctest)";
    std::string number = ReadFile(displayFile);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    ASSERT_FALSE(number.empty()) << "the Xvfb fixture wrote no display number";
    display = ":" + number;
    char folderTemplate[] = "/tmp/sonaverde-window-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    folder = folderTemplate;
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGTERM);
      for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  }

  void startProgram(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
          entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("SONAVERDE_CONFIG_DIR=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_RUNTIME_DIR=" + folder);
    env.push_back("SONAVERDE_CONFIG_DIR=" + folder + "/config");
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {SONAVERDE_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  }
  // Waits for a log line that starts with `prefix`; returns it.
  std::string waitForLog(const std::string& prefix, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
      std::istringstream lines(ReadFile(folder + "/program.log"));
      std::string line;
      while (std::getline(lines, line))
        if (line.find(prefix) != std::string::npos) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  void click(int x, int y) {
    const std::string command = "DISPLAY=" + display + " xdotool mousemove " + std::to_string(x) + " " +
                                std::to_string(y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::string display, folder;
  pid_t pid = -1;
};
