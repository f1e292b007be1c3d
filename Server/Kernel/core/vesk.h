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
