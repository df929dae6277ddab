/*
 * The sample plug-in: sets every hook and writes a line for every call it
 * gets to the file KELVSAMPLE_LOG names (nothing when it is unset). Each
 * line starts with the plug-in's file name, so copies of it can share a log.
 *
 * Its answers come from the environment, read in Load:
 *   KELVSAMPLE_HOOKS    the hooks it sets: letters of "mtnc" (message,
 *                       transfer, numeric, command); default all; "keep"
 *                       leaves the hook block as it finds it
 *   KELVSAMPLE_NUMERIC  "372=1,375=2": what the numeric hook answers for a
 *                       numeric (0 for the others)
 *   KELVSAMPLE_COMMAND  "PRIVMSG=1": the same for commands
 *   KELVSAMPLE_EAT_KEY  a virtual-key code whose key-down the message hook
 *                       marks handled
 *   KELVSAMPLE_TEXTS    "long": fills the name buffer to its end with no
 *                       zero; "none": leaves every answer of Load unset
 *   KELVSAMPLE_CALL_OUT "1": Configure runs host function 23 (ExecuteLine)
 *                       with the line "unload" when the table offers it
 * Execute sets the message hook through the block's address kept from Load.
 *
 * Built without Configure (KV_SAMPLE_NO_CONFIGURE) it is a file the client
 * must refuse.
 */
#define _GNU_SOURCE
#define KV_PLUGIN_DECLARE_EXPORTS
#include "kelvplugin.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE* logFile;
static const char anchor = 0; /* an address inside this file */
static char self[256] = "sample";
static int eatKey = -1;
static KvExecuteLine executeLine;
static KvHookBlock* hookBlock;
static int callOut;
static const char* numericAnswers;
static const char* commandAnswers;

static void Log(const char* format, ...)
{
    va_list args;
    if (!logFile)
        return;
    fprintf(logFile, "%s ", self);
    va_start(args, format);
    vfprintf(logFile, format, args);
    va_end(args);
    fputc('\n', logFile);
    fflush(logFile);
}

/* The answer a "key=value,key=value" list gives Key; 0 when none. */
static int AnswerOf(const char* list, const char* key)
{
    size_t length = strlen(key);
    const char* at = list;
    while (at && *at) {
        if (strncmp(at, key, length) == 0 && at[length] == '=')
            return atoi(at + length + 1);
        at = strchr(at, ',');
        if (at)
            ++at;
    }
    return 0;
}

static const char* Text(const char* s) { return s ? s : "(null)"; }

static void MessageHook(KvMessage* msg, int16_t* handled)
{
    Log("Message msg=0x%x wparam=%d lparam=%d window=%d handled=%d", (unsigned)msg->Message, (int)msg->WParam,
        (int)msg->LParam, (int)msg->Window, (int)*handled);
    if (msg->Message == KV_WM_KEYDOWN && msg->WParam == eatKey)
        *handled = 1;
}

static void TransferHook(const char* fileName, const char* peerName, int32_t fileSize, double time)
{
    Log("Transfer file=%s peer=%s size=%d time=%.6f", Text(fileName), Text(peerName), (int)fileSize, time);
}

static uint8_t NumericHook(int32_t server, int32_t numeric, const char* nick, const char* address,
                           const char* params)
{
    char key[16];
    snprintf(key, sizeof key, "%d", (int)numeric);
    Log("Numeric server=%d numeric=%d nick=%s address=%s params=%s", (int)server, (int)numeric, Text(nick),
        Text(address), Text(params));
    return (uint8_t)AnswerOf(numericAnswers, key);
}

static uint8_t CommandHook(int32_t server, const char* command, const char* nick, const char* address,
                           const char* params)
{
    Log("Command server=%d command=%s nick=%s address=%s params=%s", (int)server, Text(command), Text(nick),
        Text(address), Text(params));
    return (uint8_t)AnswerOf(commandAnswers, command ? command : "");
}

static int IsZero(const void* p, size_t n)
{
    const unsigned char* b = (const unsigned char*)p;
    size_t i;
    for (i = 0; i < n; ++i)
        if (b[i])
            return 0;
    return 1;
}

void Load(int32_t HostWindow, KvSendRaw SendRaw, KvSetStatusText SetStatusText, KvGetServerHost GetServerHost,
          KvRegisterCommand RegisterCommand, KvGetMainFontName GetMainFontName,
          KvGetDefaultFontName GetDefaultFontName, KvEchoActive EchoActive, KvShowUsage ShowUsage,
          KvReserved Reserved, KvGetServerState GetServerState, KvGetMainCaption GetMainCaption,
          KvSetMainCaption SetMainCaption, KvAddToolbarButton AddToolbarButton,
          KvUnregisterCommand UnregisterCommand, KvSetButtonHint SetButtonHint, KvGetMainIniFile GetMainIniFile,
          KvRemoveToolbarButton RemoveToolbarButton, KvGetActiveProfileFile GetActiveProfileFile,
          KvGetCurrentProfileFile GetCurrentProfileFile, KvGetActiveWindowName GetActiveWindowName,
          KvSendPrivMsg SendPrivMsg, KvGetActiveServer GetActiveServer, KvGetServerNick GetServerNick,
          KvExecuteLine ExecuteLine, KvGetServerChannels GetServerChannels, KvHookBlock* Hooks, char* Name,
          char* Caption, char* Hint, uint8_t* HasMenuItem, uint8_t* CanConfigure, KvGuid* Guid)
{
    static const KvGuid guid = {0x6b656c76, 0x6172, 0x6e20, {0x73, 0x61, 0x6d, 0x70, 0x6c, 0x65, 0x00, 0x01}};
    const char* hooks = getenv("KELVSAMPLE_HOOKS");
    const char* texts = getenv("KELVSAMPLE_TEXTS");
    const char* logName = getenv("KELVSAMPLE_LOG");
    const char* eat = getenv("KELVSAMPLE_EAT_KEY");
    const char* out = getenv("KELVSAMPLE_CALL_OUT");
    Dl_info info;
    int offered = 0, i;
    int zeroed;

    if (dladdr(&anchor, &info) && info.dli_fname) {
        const char* slash = strrchr(info.dli_fname, '/');
        snprintf(self, sizeof self, "%s", slash ? slash + 1 : info.dli_fname);
    }
    if (logName && *logName && !logFile)
        logFile = fopen(logName, "a");
    numericAnswers = getenv("KELVSAMPLE_NUMERIC");
    commandAnswers = getenv("KELVSAMPLE_COMMAND");
    eatKey = eat ? atoi(eat) : -1;
    callOut = out && strcmp(out, "1") == 0;
    executeLine = ExecuteLine;
    hookBlock = Hooks;

    const int present[KV_HOST_FUNCTION_COUNT] = {
        SendRaw != NULL, SetStatusText != NULL, GetServerHost != NULL, RegisterCommand != NULL,
        GetMainFontName != NULL, GetDefaultFontName != NULL, EchoActive != NULL, ShowUsage != NULL,
        Reserved != NULL, GetServerState != NULL, GetMainCaption != NULL, SetMainCaption != NULL,
        AddToolbarButton != NULL, UnregisterCommand != NULL, SetButtonHint != NULL, GetMainIniFile != NULL,
        RemoveToolbarButton != NULL, GetActiveProfileFile != NULL, GetCurrentProfileFile != NULL,
        GetActiveWindowName != NULL, SendPrivMsg != NULL, GetActiveServer != NULL, GetServerNick != NULL,
        ExecuteLine != NULL, GetServerChannels != NULL};
    for (i = 0; i < KV_HOST_FUNCTION_COUNT; ++i)
        offered += present[i];

    zeroed = IsZero(Hooks, sizeof *Hooks) && IsZero(Name, KV_TEXT_BUFFER_SIZE) &&
             IsZero(Caption, KV_TEXT_BUFFER_SIZE) && IsZero(Hint, KV_TEXT_BUFFER_SIZE) && *HasMenuItem == 0 &&
             *CanConfigure == 0 && IsZero(Guid, sizeof *Guid);
    Log("Load host=%d functions=%d answers=%s", (int)HostWindow, offered, zeroed ? "zeroed" : "dirty");

    if (!hooks || strcmp(hooks, "keep") != 0) {
        if (!hooks)
            hooks = "mtnc";
        Hooks->MessageHook = strchr(hooks, 'm') ? MessageHook : NULL;
        Hooks->TransferHook = strchr(hooks, 't') ? TransferHook : NULL;
        Hooks->NumericHook = strchr(hooks, 'n') ? NumericHook : NULL;
        Hooks->CommandHook = strchr(hooks, 'c') ? CommandHook : NULL;
    }
    if (texts && strcmp(texts, "none") == 0)
        return;
    if (texts && strcmp(texts, "long") == 0)
        memset(Name, 'N', KV_TEXT_BUFFER_SIZE);
    else
        snprintf(Name, KV_TEXT_BUFFER_SIZE, "Kelvarn Sample");
    snprintf(Caption, KV_TEXT_BUFFER_SIZE, "Sample Plugin");
    snprintf(Hint, KV_TEXT_BUFFER_SIZE, "Logs every call it gets");
    *HasMenuItem = 1;
    *CanConfigure = 1;
    *Guid = guid;
}

void Execute(void)
{
    Log("Execute");
    if (hookBlock)
        hookBlock->MessageHook = MessageHook;
}

void ShowAbout(void) { Log("ShowAbout"); }

void Unload(void)
{
    Log("Unload");
    hookBlock = NULL;
    if (logFile)
        fclose(logFile);
    logFile = NULL;
}

#ifndef KV_SAMPLE_NO_CONFIGURE
void Configure(void)
{
    Log("Configure begin");
    if (callOut && executeLine)
        executeLine(0, "unload");
    Log("Configure end");
}
#endif

int32_t Converse(int32_t Code, void** Data)
{
    const void* block = Data ? *Data : NULL;
    switch (Code) {
    case KV_CV_INPUTKEYPRESS: {
        const KvInputKeyPress* k = (const KvInputKeyPress*)block;
        Log("Converse %d char=%d window=%d control=%d shift=%d handled=%d", (int)Code, (int)k->Char,
            (int)k->Window, (int)k->Control, (int)k->Shift, (int)k->Handled);
        break;
    }
    case KV_CV_INPUTKEYDOWN: {
        const KvInputKeyDown* k = (const KvInputKeyDown*)block;
        Log("Converse %d key=%d window=%d control=%d shift=%d handled=%d", (int)Code, (int)k->Key,
            (int)k->Window, (int)k->Control, (int)k->Shift, (int)k->Handled);
        break;
    }
    case KV_CV_DCCSENDDONE: {
        const KvDccSendDone* d = (const KvDccSendDone*)block;
        Log("Converse %d nick=%s path=%s size=%u speed=%u", (int)Code, Text(d->Nick), Text(d->Path),
            (unsigned)d->FileSize, (unsigned)d->Speed);
        break;
    }
    default: Log("Converse %d cell=%s", (int)Code, block ? "set" : "null"); break;
    }
    return 0;
}
