// Helpers for the exchange and command-line tests: a scratch directory and an in-process run of tally-table.
#pragma once
#include "cli/TallyTableCli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace exchange::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TScratchDir {
  public:
    TScratchDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("exchange-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }

  private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TRunResult {
    int Code;
    std::string Out;
    std::string Err;
};

// Runs the tool in-process with `input` as its standard input; nobody is asked at a terminal.
inline TRunResult RunTool(const std::vector<std::string>& args, const std::string& input = {}) {
    std::ostringstream out, err;
    std::istringstream in(input);
    int code = tallytable::RunTallyTable(args, out, err, in, false);
    return {code, out.str(), err.str()};
}

} // namespace exchange::test
