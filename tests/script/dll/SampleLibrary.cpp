// A shared object for the library-call tests: plain C exports of every
// argument and result width the scripts declare.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

extern "C" {

int32_t AddInts(int32_t a, int32_t b) { return a + b; }
// The order of the arguments shows.
int32_t Subtract(int32_t a, int32_t b) { return a - b; }
int32_t Triple16(int16_t v) { return v * 3; }
uint16_t Negate16(int16_t v) { return static_cast<uint16_t>(-v); }
int32_t Echo(int32_t v) { return v; }
uint8_t IsPositive(int32_t v) { return v > 0; }
int32_t Sum8(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h)
{
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g + 10000000 * h;
}

// 10 * A + B for two one-digit texts, else -1.
int32_t Digits(const char* a, const char* b)
{
    if (std::strlen(a) != 1 || std::strlen(b) != 1)
        return -1;
    return 10 * (a[0] - '0') + (b[0] - '0');
}

// Writes over the text it was given and gives its length.
int32_t Scribble(char* text)
{
    const size_t n = std::strlen(text);
    std::memset(text, 'X', n);
    return static_cast<int32_t>(n);
}

void StoreInt(int32_t* out, int32_t v) { *out = v; }
void StoreSmall(int16_t* out, int16_t v) { *out = v; }
void Toggle(int32_t* flag) { *flag = !*flag; }
// Adds V to *Total and gives the old total.
int32_t Accumulate(int32_t* total, const char* text, int16_t v)
{
    const int32_t old = *total;
    *total += v + static_cast<int32_t>(std::strlen(text));
    return old;
}

// Counts its calls: the count goes on only while the library stays loaded.
int32_t Calls()
{
    static int32_t count = 0;
    return ++count;
}

int32_t FailWith(int32_t code)
{
    errno = code;
    return -1;
}

// The dll command's call: what it was handed, as KvLastCommand tells.
static std::string g_lastCommand;
void KvCommand(intptr_t mainWindow, intptr_t chatWindow, char* data, char* parms, bool show, bool noPause)
{
    g_lastCommand = std::to_string(mainWindow) + " " + std::to_string(chatWindow) + " [" + data + "] [" +
                    parms + "] " + std::to_string(std::strlen(data)) + " " + (show ? "1" : "0") +
                    (noPause ? "1" : "0");
    std::memset(parms, 'P', 900); // the buffer holds 901 bytes
}
const char* KvLastCommand() { return g_lastCommand.c_str(); }
void KvThrows(intptr_t, intptr_t, char*, char*, bool, bool) { throw std::runtime_error("inside"); }

} // extern "C"
