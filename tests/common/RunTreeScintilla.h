#pragma once
// The Scintilla and Lexilla DLLs of the run tree's resources folder, as the viewer process takes
// them: true when both loaded and are usable.
#include "common/TestPaths.h"
#include "viewer/scintilla/SciLexer.h"

namespace qztest {
inline bool UseRunTreeScintilla() {
  return ReplaceScintillaLibraries(ExeFolder() + L"Resources\\Scintilla\\scintilla.dll",
                                   ExeFolder() + L"Resources\\Scintilla\\Lexilla.dll");
}
}  // namespace qztest
