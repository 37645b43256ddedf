#include <windows.h>

#include "automation/ModuleState.h"

// Keeps the module handle, which registration and the type library need; nothing else runs
// at load or unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) brisel3::com::SetModuleHandle(instance);
    return TRUE;
}
