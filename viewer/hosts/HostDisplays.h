#pragma once
// The hosts as displays of the viewer frame (TFrmViewer::SetDisplayFactory): vdkPreviewHost and
// vdkSumatraHost. The PDF host is given where the program lies and the job to start it into.
#include <windows.h>

#include <functional>
#include <string>

#include "viewer/frame/ViewerDisplays.h"

TViewerDisplayFactory PreviewHostDisplayFactory();
TViewerDisplayFactory SumatraHostDisplayFactory(std::function<std::wstring()> ProgramPath,
                                                std::function<HANDLE()> JobHandle);

// How long the PDF host waits for the program's window when a file is opened.
extern DWORD SumatraWindowWaitMs;
