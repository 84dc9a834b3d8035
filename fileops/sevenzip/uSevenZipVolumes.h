#pragma once
// Names of the files of a multi-volume set: which file is the first volume of a set, and the
// names of the numbered parts ("x.001", "x.002", ...). Pure text rules (no file access, no
// Windows headers); FindFirstVolume (sevenzip.h) adds the test that the file exists.
#include <string>

// The first-volume candidate for FileName, or empty when its name follows no volume scheme:
// ".zip"/".zNN" -> ".z01", ".rNN" -> ".rar", ".NNN" -> ".001", "name.partN.rar" -> the same
// name with part number 1 written with as many digits (".part03.rar" -> ".part01.rar"); only
// the file name counts, and the part number must end it.
// "x.part1.rar" gives itself; "x.z01", "x.rar" without a part number and "x.001" give none.
std::wstring FirstVolumeCandidate(const std::wstring& FileName);

// Numbered parts: "x.000" and "x.001" start a set whose further parts are "x.002", "x.003", ...;
// numbers from 100 on are written in full ("x.100"), as splitting tools name them.
struct TPartNaming {
  std::wstring Stem;   // the name without its extension's dot
  unsigned First = 0;  // the number of the given part (0 or 1)
};
bool GetPartNaming(const std::wstring& ArcName, TPartNaming& Naming);
std::wstring PartFileName(const TPartNaming& Naming, unsigned Number);

// Position of the extension's dot in a file name (after the last path delimiter), npos if none.
std::size_t ExtensionDot(const std::wstring& FileName);
