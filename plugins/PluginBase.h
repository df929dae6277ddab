/*
 * PluginBase.h - what the plug-ins shipped with Kelvarn share: the Load
 * export written once, and filling its answer buffers.
 *
 * A plug-in defines
 *
 *   static void Start(int32_t HostWindow, const KvHostTable* Host,
 *                     KvHookBlock* Hooks, KvLoadAnswers* Answers);
 *
 * and then writes KV_DEFINE_LOAD(Start) once; Load hands the 25 host
 * functions over as one table.
 */
#ifndef KV_PLUGIN_BASE_H
#define KV_PLUGIN_BASE_H

#define KV_PLUGIN_DECLARE_EXPORTS
#include "kelvplugin.h"

#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The answer buffers of Load. */
typedef struct KvLoadAnswers {
    /* Name, Caption and Hint are the caller's memory, passed through from Load. Each must have
       room for KV_TEXT_BUFFER_SIZE bytes, because KvSetText cuts to that constant and cannot see
       the real size. */
    char* Name;
    char* Caption;
    char* Hint;
    /* Both flags are single bytes that KvAnswer sets to exactly 0 or 1. It compares with 0 before
       narrowing, since a plain cast would turn 256 into 0. */
    uint8_t* HasMenuItem;
    uint8_t* CanConfigure;
    KvGuid* Guid;
} KvLoadAnswers;

/* Copies Text into one of Load's text buffers, cut to fit. */
static inline void KvSetText(char* buffer, const char* text)
{
    /* A null text counts as empty, so the buffer still ends up holding a valid string. */
    size_t n = text ? strlen(text) : 0;
    /* Keeps the last byte for the terminator: a text of exactly KV_TEXT_BUFFER_SIZE characters
       loses its final one. */
    if (n > KV_TEXT_BUFFER_SIZE - 1)
        n = KV_TEXT_BUFFER_SIZE - 1;
    /* With a null text n is 0, and memcpy must not be given a null pointer even for zero bytes. */
    if (n)
        memcpy(buffer, text, n);
    /* Written even when nothing was copied. The index is at most KV_TEXT_BUFFER_SIZE - 1, so it
       stays inside the buffer. */
    buffer[n] = 0;
}

/* Fills every answer of Load. */
static inline void KvAnswer(KvLoadAnswers* answers, const char* name, const char* caption, const char* hint,
                            int hasMenuItem, int canConfigure, KvGuid guid)
{
    /* None of the pointers in answers is checked for null, here or below, so the caller of Load
       has to supply all six. */
    KvSetText(answers->Name, name);
    KvSetText(answers->Caption, caption);
    KvSetText(answers->Hint, hint);
    *answers->HasMenuItem = (uint8_t)(hasMenuItem != 0);
    *answers->CanConfigure = (uint8_t)(canConfigure != 0);
    *answers->Guid = guid;
}

/* Defines the exported Load, which packs its parameters into two structs and calls start. The host
   table is filled by position, so the order of the initializers must match the fields of
   KvHostTable; swapping two entries of the same type would compile and call the wrong function.
   Its last two entries are NULL, as Load has no parameters for them. Both structs live on Load's
   stack: start must copy the table to use it later, as the plug-ins do with host = *table, and
   must fill the answers before it returns. Hooks is passed on untouched. */
#define KV_DEFINE_LOAD(start)                                                                                     \
    void Load(int32_t HostWindow, KvSendRaw SendRaw, KvSetStatusText SetStatusText, KvGetServerHost GetServerHost, \
              KvRegisterCommand RegisterCommand, KvGetMainFontName GetMainFontName,                                \
              KvGetDefaultFontName GetDefaultFontName, KvEchoActive EchoActive, KvShowUsage ShowUsage,             \
              KvReserved Reserved, KvGetServerState GetServerState, KvGetMainCaption GetMainCaption,               \
              KvSetMainCaption SetMainCaption, KvAddToolbarButton AddToolbarButton,                                \
              KvUnregisterCommand UnregisterCommand, KvSetButtonHint SetButtonHint,                                \
              KvGetMainIniFile GetMainIniFile, KvRemoveToolbarButton RemoveToolbarButton,                          \
              KvGetActiveProfileFile GetActiveProfileFile, KvGetCurrentProfileFile GetCurrentProfileFile,          \
              KvGetActiveWindowName GetActiveWindowName, KvSendPrivMsg SendPrivMsg,                                \
              KvGetActiveServer GetActiveServer, KvGetServerNick GetServerNick, KvExecuteLine ExecuteLine,         \
              KvGetServerChannels GetServerChannels, KvHookBlock* Hooks, char* Name, char* Caption, char* Hint,    \
              uint8_t* HasMenuItem, uint8_t* CanConfigure, KvGuid* Guid)                                           \
    {                                                                                                              \
        KvHostTable host = {SendRaw,          SetStatusText,        GetServerHost,         RegisterCommand,        \
                            GetMainFontName,  GetDefaultFontName,   EchoActive,            ShowUsage,              \
                            Reserved,         GetServerState,       GetMainCaption,        SetMainCaption,         \
                            AddToolbarButton, UnregisterCommand,    SetButtonHint,         GetMainIniFile,         \
                            RemoveToolbarButton, GetActiveProfileFile, GetCurrentProfileFile,                      \
                            GetActiveWindowName, SendPrivMsg,       GetActiveServer,       GetServerNick,          \
                            ExecuteLine,      GetServerChannels,    NULL,                  NULL};                  \
        KvLoadAnswers answers = {Name, Caption, Hint, HasMenuItem, CanConfigure, Guid};                            \
        start(HostWindow, &host, Hooks, &answers);                                                                 \
    }

#ifdef __cplusplus
}
#endif

#endif /* KV_PLUGIN_BASE_H */
