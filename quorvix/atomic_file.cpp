#include "quorvix/atomic_file.h"

#include "quorvix.h"
#include "quorvix/error.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvix {
namespace {

std::string RandomSuffix(std::random_device& random) {
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 10; ++i) {
        suffix += Digits[random() % (sizeof(Digits) - 1)];
    }
    return suffix;
}

void SyncDirectory(const std::filesystem::path& directory) noexcept {
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        (void)::close(fd);
    }
}

} // namespace

TAtomicFile::TAtomicFile(std::filesystem::path finalPath) : FinalPath(std::move(finalPath)) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(1, '.');
        name += FinalPath.filename().string();
        name += '.';
        name += RandomSuffix(random);
        std::filesystem::path candidate = FinalPath.parent_path() / name;
        int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        TempPath = candidate;
        File = ::fdopen(fd, "wb");
        if (File == nullptr) {
            (void)::close(fd);
            Discard();
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        return;
    }
    throw TQuorvixError(QUORVIX_E_WRITE);
}

TAtomicFile::~TAtomicFile() {
    if (!Committed) {
        Discard();
    }
}

void TAtomicFile::Commit() {
    bool ok = std::fflush(File) == 0 && ::fsync(::fileno(File)) == 0;
    ok = (std::fclose(File) == 0) && ok;
    File = nullptr;
    if (!ok || ::rename(TempPath.c_str(), FinalPath.c_str()) != 0) {
        Discard();
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    Committed = true;
    SyncDirectory(FinalPath.parent_path());
}

void TAtomicFile::Discard() noexcept {
    if (File != nullptr) {
        (void)std::fclose(File);
        File = nullptr;
    }
    if (!TempPath.empty()) {
        (void)::unlink(TempPath.c_str());
        TempPath.clear();
    }
}

} // namespace quorvix
