#pragma once
// The kernel library's control interface, for the service host.

#ifdef __cplusplus
extern "C" {
#endif

int VeskStart(void);
int VeskStop(void);
int VeskPause(void);
int VeskContinue(void);
int VeskShutDown(void);
int VeskExtFunction(int code);
int VeskComFunction(int code, char* a1, char* a2, char* a3, char* a4, char* a5);

// VeskComFunction for a caller that can wait: `done` gets the result on the loop thread,
// at once for most codes, later for those that wait for another machine (the web fetch,
// 163), which VeskComFunction answers with the empty text. The argument words and the
// output buffer must stay valid until `done` has run.
typedef void (*VeskComDone)(void* context, int result);
void VeskComFunctionThen(int code, char* a1, char* a2, char* a3, char* a4, char* a5, VeskComDone done,
                         void* context);

// The server's figures in the Prometheus text format, written into `out` (at most
// `size` bytes, NUL included). Returns the length of the whole text.
int VeskMetrics(char* out, int size);

// 1 while every listener the settings ask for is open; 0 after a start that could not
// open one, or when none is asked for (the reason is logged).
int VeskListening(void);

// Where the folder configuration comes from, for the next start: the `vesk.Ini` to
// read instead of the one beside the library, and a base folder that overrides the
// one it names. Null or empty leaves the default.
int VeskSetFolders(const char* iniFile, const char* baseFolder);

#ifdef __cplusplus
}
#endif
