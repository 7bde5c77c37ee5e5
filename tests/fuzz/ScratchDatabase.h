#pragma once
// A small database for the targets' oracles, made once per process in a folder of its own
// under the temporary folder and removed when the process ends.
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qvkm::fuzz {

class ScratchFolder {
public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() / ("qvkm-fuzz-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::shared_ptr<Database> scratchDatabase(const std::string& name)
{
    static ScratchFolder folder;
    const auto file = folder.path() / (name + ".db");
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix, ec);
    return DBEngine::CreateDatabase(file.string());
}

} // namespace qvkm::fuzz
