#pragma once
// The entry points of the monitoring library, as the monitor host binds them by name.

#ifdef __cplusplus
extern "C" {
#endif

// The work space's folders (each ending in '/'), before NaloMonitorStart. Optional for a
// monitoring library; the host calls it when the library has it.
void NaloMonitorSetFolders(const char* baseFolder, const char* profileFolder, const char* logFolder);

// Called once the service runs, before the message loop.
int NaloMonitorStart(void);
// Called once the message loop has ended.
int NaloMonitorStop(void);
// Control code 128: a check at once.
int NaloMonitorControl128(void);
// Control code 129: a full status report.
int NaloMonitorControl129(void);

#ifdef __cplusplus
}
#endif
