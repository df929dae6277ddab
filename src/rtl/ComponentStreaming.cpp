// The stream functions over the component writer and reader, and the
// resource header.
#include "rtl/ComponentStreaming.h"

#include "rtl/ComponentStreamingDetail.h"

namespace rtl {

namespace {

// Writes and reads components through TWriter and TReader, either bare or behind a resource
// header. The header's size field comes before data of unknown length, so it is first written as
// zero and patched once the body is done, which needs a stream that can be repositioned. Reading
// checks the header first and leaves the stream at the component data.
constexpr uint16_t RT_RCDATA = 10;
constexpr uint16_t ResourceFlags = 0x1030;

// Writes the bytes of the value as they lie in memory, so the byte order is the host's; Take
// mirrors this.
template <class T>
void Put(TStream& s, T v)
{
    s.WriteBuffer(&v, sizeof v);
}
template <class T>
T Take(TStream& s)
{
    T v;
    s.ReadBuffer(&v, sizeof v);
    return v;
}

// Runs Body between a resource header and its patched size.
template <class Body>
void WithResourceHeader(TStream& s, const std::string& resName, Body body)
{
    Put(s, uint8_t(0xFF));
    Put(s, RT_RCDATA);
    // A zero byte ends the name for the reader, so none may be written inside it.
    for (char c : UpperCase(resName))
        if (c != '\0')
            Put(s, uint8_t(c));
    Put(s, uint8_t(0));
    Put(s, ResourceFlags);
    // For the name Form1 the size field lies 1 + 2 + 5 + 1 + 2 = 11 bytes after the header's
    // start, and the body begins at 15.
    const int64_t sizeAt = s.Position();
    Put(s, int32_t(0));
    const int64_t start = s.Position();
    body();
    const int64_t end = s.Position();
    if (end - start > INT32_MAX)
        throw EWriteError("Stream write error");
    s.SetPosition(sizeAt);
    Put(s, int32_t(end - start));
    // Back to the end, so that whatever is written next follows the body.
    s.SetPosition(end);
}

} // namespace

void WriteComponent(TStream& Stream, TComponent& Instance) { WriteDescendent(Stream, Instance, nullptr); }

void WriteDescendent(TStream& Stream, TComponent& Instance, TComponent* Ancestor)
{
    TWriter(Stream).WriteDescendent(Instance, Ancestor);
}

void WriteComponentRes(TStream& Stream, const std::string& ResName, TComponent& Instance)
{
    WriteDescendentRes(Stream, ResName, Instance, nullptr);
}

void WriteDescendentRes(TStream& Stream, const std::string& ResName, TComponent& Instance, TComponent* Ancestor)
{
    WithResourceHeader(Stream, ResName, [&] { WriteDescendent(Stream, Instance, Ancestor); });
}

TComponent* ReadComponent(TStream& Stream, TComponent* Instance)
{
    TReader reader(Stream);
    return reader.ReadRootComponent(Instance);
}

void ReadResHeader(TStream& Stream)
{
    try {
        if (Take<uint8_t>(Stream) != 0xFF || Take<uint16_t>(Stream) != RT_RCDATA)
            throw EInvalidImage("Invalid stream format");
        // The count is tested after a nonzero byte is read: 256 name bytes pass and the 257th
        // raises.
        for (int n = 0; Take<uint8_t>(Stream) != 0; ++n)
            if (n > 255)
                throw EInvalidImage("Invalid stream format");
        Take<uint16_t>(Stream);
        const int32_t size = Take<int32_t>(Stream);
        // The size is only checked against what is left in the stream; it does not limit the
        // component read that follows.
        if (size < 0 || size > Stream.Size() - Stream.Position())
            throw EInvalidImage("Invalid stream format");
    } catch (const EReadError&) {
        throw EInvalidImage("Invalid stream format");
    }
}

TComponent* ReadComponentRes(TStream& Stream, TComponent* Instance)
{
    ReadResHeader(Stream);
    return ReadComponent(Stream, Instance);
}

} // namespace rtl
