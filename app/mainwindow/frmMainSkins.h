#pragma once
// Skin files chosen by the user ("Load from disk" of the Themes menu): read, registered with the
// skin manager, made current and kept in the user's "Skins" folder for the next runs. The
// questions go through the callbacks, so that the rules run without a window.
#include <functional>
#include <string>

struct TSkinImportAnswers {
  // A skin of the file's name is already registered: true replaces it (the user said Yes).
  std::function<bool(const std::wstring& SkinName)> ReplaceExisting;
  // The file is no skin (no [Skin] "Name", or the skin manager cannot read it).
  std::function<void(const std::wstring& FileName)> NotASkin;
};

struct TSkinImportResult {
  std::wstring SkinName;  // the skin made current; empty when none changed
  bool Copied = false;    // the file was copied into SkinsFolder
};

// Imports FileName: a name the manager holds already is replaced only when the user says so (else
// that skin is made current and nothing is added); a file the manager reads becomes the current
// skin and is copied into SkinsFolder (made when missing) under its own name, never over a file
// already there.
TSkinImportResult ImportSkinFile(const std::wstring& FileName, const std::wstring& SkinsFolder,
                                 const TSkinImportAnswers& Answers);
