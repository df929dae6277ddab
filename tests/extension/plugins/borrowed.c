/* A plug-in that defines no export itself: all of them come from the
   library it links (borrowedexports.c). The client must not take them. */
extern int BorrowedExportsLinked(void);
int BorrowedPlugin(void) { return BorrowedExportsLinked(); }
