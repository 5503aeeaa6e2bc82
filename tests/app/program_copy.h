// One of the program's binaries under a file name of a test's own, for tests that start real
// copies of the program. The second-copy check counts the current user's processes that carry
// the program's own executable name, so copies started under a name of their own count one
// another and nothing else: not a copy of the program the user has open, nor another test's.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace program_copy {

// A name for the copies one test process starts: `stem` and the test process's id, which no
// other process has while the test runs.
inline std::string Unique_Name(const std::string& stem) { return stem + "_" + std::to_string(getpid()); }

// <build>/bin/`binary` ("Zanth_ALDL_Monitor", "driven_program") as `folder`/`name`: a hard link
// (a copy where no link can be made), beside what the program finds beside itself (its
// resources and ECM modules). Returns the copy's path.
inline std::string Make(const std::string& binary, const std::filesystem::path& folder, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(ZAM_BINARY_DIR) / "bin";
    fs::create_directories(folder);
    const fs::path program = folder / name;
    if (!fs::exists(program)) {
        std::error_code error;
        fs::create_hard_link(bin / binary, program, error);
        if (error) fs::copy_file(bin / binary, program);
    }
    if (!fs::exists(folder / "resources")) fs::create_directory_symlink(bin / "resources", folder / "resources");
    for (const auto& entry : fs::directory_iterator(bin)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("ECM_", 0) == 0 && entry.path().extension() == ".so" && !fs::exists(folder / file))
            fs::create_symlink(entry.path(), folder / file);
    }
    return program.string();
}

} // namespace program_copy
