#pragma once
// The player as the viewer frame's display vdkPlayer (TFrmViewer::SetDisplayFactory). The
// visualiser program's path and the job it runs in come from the host.
#include <windows.h>

#include <functional>
#include <string>

#include "viewer/frame/ViewerDisplays.h"

class TfrmMMPlayer;

TViewerDisplayFactory PlayerDisplayFactory(std::function<std::wstring()> BeatDropPath = nullptr,
                                           std::function<HANDLE()> JobHandle = nullptr);
// The player frame behind a display the factory made (null for another display).
TfrmMMPlayer* PlayerOfDisplay(IViewerDisplay* Display);
