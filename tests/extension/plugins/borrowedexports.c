/* The exports the borrowing plug-in would take from a library it links. */
#define KV_PLUGIN_DECLARE_EXPORTS
#include "kelvplugin.h"

/* BorrowedPlugin in borrowed.c calls this, which gives the plug-in a real reference to this
   library; a linker told to drop unneeded libraries still keeps it. */
int BorrowedExportsLinked(void) { return 1; }

void Load(int32_t HostWindow, KvSendRaw a1, KvSetStatusText a2, KvGetServerHost a3, KvRegisterCommand a4,
          KvGetMainFontName a5, KvGetDefaultFontName a6, KvEchoActive a7, KvShowUsage a8, KvReserved a9,
          KvGetServerState a10, KvGetMainCaption a11, KvSetMainCaption a12, KvAddToolbarButton a13,
          KvUnregisterCommand a14, KvSetButtonHint a15, KvGetMainIniFile a16, KvRemoveToolbarButton a17,
          KvGetActiveProfileFile a18, KvGetCurrentProfileFile a19, KvGetActiveWindowName a20, KvSendPrivMsg a21,
          KvGetActiveServer a22, KvGetServerNick a23, KvExecuteLine a24, KvGetServerChannels a25,
          KvHookBlock* Hooks, char* Name, char* Caption, char* Hint, uint8_t* HasMenuItem, uint8_t* CanConfigure,
          KvGuid* Guid)
{
    /* Writes one byte and no terminator, so the name reads "B" only if the buffer arrives zeroed.
       The hooks and the other answers stay as the caller set them. */
    Name[0] = 'B';
}
void Execute(void) {}
void ShowAbout(void) {}
void Unload(void) {}
void Configure(void) {}
/* Answers 0 for every code and never reads Data, so a null one does no harm here. */
int32_t Converse(int32_t Code, void** Data) { return 0; }
