#include "ui/LogFilePool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Few enough to leave the descriptors to sockets and the toolkit, enough
// for the windows that are busy at one time.
constexpr size_t SharedCapacity = 16;

bool WriteAll(int handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(handle, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace

TLogFilePool::~TLogFilePool() { CloseAll(); }

TLogFilePool& TLogFilePool::Shared()
{
    static TLogFilePool pool(SharedCapacity);
    return pool;
}

int TLogFilePool::Acquire(const std::string& Path)
{
    if (auto it = open_.find(Path); it != open_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->Handle;
    }
    while (open_.size() >= capacity_)
        CloseLeastRecent();
    // Every write goes to the end: other writers of the file append too.
    int handle = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (handle < 0 && (errno == EMFILE || errno == ENFILE)) {
        // The process is short of descriptors: ours go first.
        CloseAll();
        handle = ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (handle < 0)
        return -1;
    lru_.push_front({Path, handle});
    open_.emplace(Path, lru_.begin());
    return handle;
}

bool TLogFilePool::Append(const std::string& Path, std::string_view Bytes, std::string* Error)
{
    const int handle = Acquire(Path);
    if (handle < 0 || !WriteAll(handle, Bytes)) {
        if (Error)
            *Error = std::strerror(errno);
        return false;
    }
    return true;
}

void TLogFilePool::Close(const std::string& Path)
{
    auto it = open_.find(Path);
    if (it == open_.end())
        return;
    ::close(it->second->Handle);
    lru_.erase(it->second);
    open_.erase(it);
}

void TLogFilePool::CloseLeastRecent()
{
    if (lru_.empty())
        return;
    ::close(lru_.back().Handle);
    open_.erase(lru_.back().Path);
    lru_.pop_back();
}

void TLogFilePool::CloseAll()
{
    while (!lru_.empty())
        CloseLeastRecent();
}
