// Runs trackshot as a user does, in a folder of its own per test.
#ifndef TESTS_SHOT_RUN_H
#define TESTS_SHOT_RUN_H

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace shottest {

namespace fs = std::filesystem;

struct Result {
    int status; // the exit status, -1 when it did not exit
    std::string err, out;
};

class Trackshot : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("trackshot-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs trackshot with args (and shell redirections of its own, if any);
    // prefix goes before the command (a ulimit, say).
    Result Run(const std::string& args, const std::string& prefix = "") {
        std::string cmd = prefix + " " + std::string(TRACKSHOT) + " " + args + " >" +
                          (dir_ / "stdout").string() + " 2>" + (dir_ / "stderr").string();
        int raw = std::system(cmd.c_str());
        int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        Result r{status, Slurp(dir_ / "stderr"), Slurp(dir_ / "stdout")};
        fs::remove(dir_ / "stdout");
        fs::remove(dir_ / "stderr");
        return r;
    }
    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Every name in the test's folder, hidden ones included.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            names.push_back(e.path().lexically_relative(dir_).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Out(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// Up to n of the processors this process may run on, as a list for taskset.
inline std::string Processors(int n) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return list;
    }
    for (int c = 0; c < CPU_SETSIZE && n > 0; c++) {
        if (CPU_ISSET(c, &set)) {
            list += (list.empty() ? "" : ",") + std::to_string(c);
            n--;
        }
    }
    return list;
}

// The canvas words of a .raw file.
inline std::vector<uint32_t> RawWords(const std::string& bytes) {
    std::vector<uint32_t> w(bytes.size() / 4);
    for (size_t i = 0; i < w.size(); i++) {
        for (int b = 0; b < 4; b++) {
            w[i] |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 * i + b])) << (8 * b);
        }
    }
    return w;
}

} // namespace shottest

#endif
