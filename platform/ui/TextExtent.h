#pragma once
#include <windows.h>

#include <string>

#include "platform/ui/Graphics.h"

// The extent of Text in Font on the screen: for sizing rows and controls before anything is drawn.
SIZE ScreenTextExtent(TFont& Font, const std::wstring& Text);
