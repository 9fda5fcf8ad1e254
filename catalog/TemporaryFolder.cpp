/*
 * Gives its owner a folder whose flock doubles as a sign of life. The constructor sweeps the root,
 * then creates, opens and locks a UUID-named folder; the destructor removes the folder and then
 * drops the lock. The system releases a flock when its process ends, so a sweep that obtains the
 * lock knows that no owner is left.
 */
#include "catalog/TemporaryFolder.h"

#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>

#include "catalog/CatalogError.h"

namespace snoozle {

std::string TemporaryFolder::newName() {
    // Upper case matters: isName refuses a to f, so sweep would pass over a lower-case folder.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

bool TemporaryFolder::isName(const std::string& name) {
    if (name.size() != 36) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

void TemporaryFolder::sweep(const std::filesystem::path& root, bool always) {
    static std::mutex mutex;
    static std::set<std::filesystem::path> swept;
    {
        std::lock_guard guard(mutex);
        // The insert runs before `always` is looked at, so a forced sweep also marks the root as
        // done. Normalizing makes a/./b and a/b one root.
        if (!swept.insert(root.lexically_normal()).second && !always) return;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isName(name)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Not a folder we could lock (a file, or a link): nothing holds it.
            std::error_code ignored;
            // Deletes a link itself, not its target; a folder that isn't empty stays.
            std::filesystem::remove(it->path(), ignored);
            continue;
        }
        // Doesn't wait: a refused lock means a live owner, even one in this process, because each
        // open has its own flock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(it->path(), ignored);
        }
        ::close(fd);
    }
}

TemporaryFolder::TemporaryFolder(const std::filesystem::path& root) {
    sweep(root);
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) throw CatalogError::fileSystem("cannot create " + root.string() + ": " + ec.message());
    for (int attempt = 0; attempt < 8; ++attempt) {
        path_ = root / newName();
        if (::mkdir(path_.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            throw CatalogError::fileSystem("cannot create " + path_.string() + ": " + std::strerror(errno));
        }
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat status {};
        // A sweep can take the lock between mkdir and this line. The blocking flock waits for it,
        // and a link count of 0 then shows that the folder is gone.
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &status) == 0 && status.st_nlink > 0) return;
        // Another process's sweep removed it before it was locked: take a new name.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    throw CatalogError::fileSystem("cannot create a temporary folder in " + root.string());
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Removing before closing keeps the folder locked until it is gone.
    std::filesystem::remove_all(path_, ignored);
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace snoozle
