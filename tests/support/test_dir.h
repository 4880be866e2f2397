#pragma once
// Folders of the running test's own, under the run's temporary folder (ctest
// runs tests in parallel processes, and each run's folder goes when it ends).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace test_dir {

/// `prefix-Suite.Test` under the run's temporary folder (a parameter's "/" made "_"); not made.
inline std::filesystem::path ForThisTest(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "-" + info->test_suite_name() + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::path(::testing::TempDir()) / name;
}

/// The test's own folder, emptied of an earlier run's files and made.
inline std::filesystem::path Fresh(const std::string& prefix) {
    const std::filesystem::path dir = ForThisTest(prefix);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace test_dir
