// A file stream that reports its progress: reads and writes are done in
// pieces of at most ProgressPieceSize bytes, with OnProgress after each.
#pragma once

#include <functional>

#include "rtl/Classes.h"

inline constexpr int64_t ProgressPieceSize = 8192;

class ProgressStream : public rtl::TFileStream {
    RTL_CLASS(ProgressStream, rtl::TFileStream)
public:
    using rtl::TFileStream::TFileStream;

    // The sum of the bytes the pieces moved; stops at a short piece.
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;

    std::function<void(ProgressStream& Sender)> OnProgress;

private:
    template <typename Piece>
    int64_t InPieces(int64_t count, Piece piece);
};
