/*
 * Splits one long read or write into pieces so that a caller can show progress; both directions
 * share InPieces and differ only in the piece they pass.
 */
#include "setup/fileload.h"

#include <algorithm>

template <typename Piece>
int64_t ProgressStream::InPieces(int64_t count, Piece piece)
{
    int64_t done = 0;
    while (done < count) {
        const int64_t want = std::min(ProgressPieceSize, count - done);
        const int64_t moved = piece(done, want);
        if (moved > 0)
            done += moved;
        if (OnProgress)
            OnProgress(*this);
        // 20000 bytes go as 8192, 8192 and 3616. A short or failed piece ends the loop, after its
        // own OnProgress call.
        if (moved < want)
            break;
    }
    return done;
}

int64_t ProgressStream::Read(void* Buffer, int64_t Count)
{
    auto* bytes = static_cast<char*>(Buffer);
    return InPieces(Count, [&](int64_t at, int64_t n) { return rtl::TFileStream::Read(bytes + at, n); });
}

int64_t ProgressStream::Write(const void* Buffer, int64_t Count)
{
    const auto* bytes = static_cast<const char*>(Buffer);
    return InPieces(Count, [&](int64_t at, int64_t n) { return rtl::TFileStream::Write(bytes + at, n); });
}
