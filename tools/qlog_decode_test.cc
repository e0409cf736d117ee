// Runs the decoder program on files written by the log buffer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/comm/strutil.h"
#include "core/log/log_buffer.h"
#include "core/log/log_test_keys.h"

namespace {

// Each test works in a temporary directory of its own: WriteLog puts a log file there, Run starts
// the decoder on it through the shell, and Err returns what that run wrote to standard error.
class QlogDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qlog_decode_testXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
  }
  void TearDown() override { system(("rm -rf " + dir_).c_str()); }

  // Returns the path of the new file. The bytes of |tail_garbage| follow the last flushed block,
  // so they belong to none.
  std::string WriteLog(const std::vector<std::string>& lines, const std::string& public_hex,
                       const std::string& tail_garbage = "") {
    std::vector<unsigned char> memory(153600, 0);
    LogBuffer buffer(memory.data(), memory.size(), true, public_hex.c_str());
    AutoBuffer out;
    buffer.Write("tip\n", 4, out);
    for (const std::string& l : lines) buffer.Write(l.data(), l.size());
    buffer.Flush(out);
    std::string path = dir_ + "/test_20240101.qlog";
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char*>(out.Ptr()), static_cast<std::streamsize>(out.Length()));
    f << tail_garbage;
    return path;
  }

  // Runs the program with |args| (and |input| on standard input).
  int Run(const std::string& args, std::string* out, const std::string& input = "") {
    // popen captures standard output only, so errors go to a file that each run overwrites; call
    // Err before the next Run. The shell splits |args| at spaces.
    std::string cmd = std::string(QLOG_DECODE_PATH) + " " + args + " 2>" + dir_ + "/err";
    // A pipeline exits with the status of its last command, so pclose still reports the decoder's
    // status and not that of echo.
    if (!input.empty()) cmd = "echo " + input + " | " + cmd;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Err() {
    std::ifstream f(dir_ + "/err");
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  std::string dir_;
};

TEST_F(QlogDecodeTest, PrintsTheLinesWithTheKey) {
  TestLogKeys keys;
  std::string path = WriteLog({"[I][first]\n", "[W][second]\n"}, keys.public_hex);
  std::string key = strutil::HexText(keys.private_key, 32);
  std::string out;
  EXPECT_EQ(0, Run(key + " " + path, &out));
  EXPECT_EQ("tip\n[I][first]\n[W][second]\n", out);
  // echo ends the key with a newline; the decoder reads one line and trims trailing whitespace
  // before parsing it.
  EXPECT_EQ(0, Run("- " + path, &out, key));
  EXPECT_EQ("tip\n[I][first]\n[W][second]\n", out);
}

TEST_F(QlogDecodeTest, ReportsWhatItCannotRead) {
  TestLogKeys keys;
  std::string path = WriteLog({"hidden\n"}, keys.public_hex, "junk");
  std::string out;
  // "tip" prints even without a key, while the block holding "hidden" fails, which makes the
  // status 1.
  EXPECT_EQ(1, Run("none " + path, &out));
  EXPECT_EQ("tip\n", out);
  EXPECT_NE(std::string::npos, Err().find("no private key given"));
  EXPECT_NE(std::string::npos, Err().find("4 bytes belong to no block"));
  // Three characters are no valid key, so the program exits before opening the file.
  EXPECT_EQ(2, Run("abc " + path, &out));
  EXPECT_EQ(2, Run(strutil::HexText(keys.private_key, 32) + " " + dir_ + "/missing", &out));
  EXPECT_EQ(2, Run(strutil::HexText(keys.private_key, 32) + " " + dir_, &out));  // a folder
  EXPECT_EQ(2, Run("", &out));
}

}  // namespace
