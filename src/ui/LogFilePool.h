// The open files of the consoles' logs. A console names its log by path
// and writes each line through the pool, which keeps at most Capacity files
// open: the one written least recently is closed when another is needed,
// and opened again (at its end) at its next line. However many windows
// log, the logs hold a bounded number of descriptors.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

class TLogFilePool {
public:
    explicit TLogFilePool(size_t Capacity) : capacity_(Capacity < 1 ? 1 : Capacity) {}
    ~TLogFilePool();
    TLogFilePool(const TLogFilePool&) = delete;
    TLogFilePool& operator=(const TLogFilePool&) = delete;

    // The consoles' pool.
    static TLogFilePool& Shared();

    // Appends Bytes to the file at Path (which must exist); false when it
    // cannot be opened or written, with the reason in Error.
    bool Append(const std::string& Path, std::string_view Bytes, std::string* Error = nullptr);
    // Closes Path when it is open.
    void Close(const std::string& Path);
    void CloseAll();

    size_t OpenCount() const { return open_.size(); }
    size_t Capacity() const { return capacity_; }

private:
    struct TOpenFile {
        std::string Path;
        int Handle;
    };
    // The descriptor of Path, opened when needed; -1 with errno set.
    int Acquire(const std::string& Path);
    void CloseLeastRecent();

    size_t capacity_;
    // Most recently written first.
    std::list<TOpenFile> lru_;
    std::unordered_map<std::string, std::list<TOpenFile>::iterator> open_;
};
