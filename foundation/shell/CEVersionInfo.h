#pragma once
// The version-resource strings of a file.
#include <string>

class TCEVersionInfo {
 public:
  // Reads the version resource at once; the properties stay empty when there is none.
  explicit TCEVersionInfo(const std::wstring& FileName);

  std::wstring CompanyName, FileDescription, FileVersion, Internalname, LegalCopyright, LegalTradeMarks,
      OriginalFilename, ProductName, ProductVersion, Comments, PrivateBuild, SpecialBuild;
  // Parts of FileVersion, split at "." (or at "," when it has no "."); not trimmed.
  std::wstring MajorVersion, MinorVersion, Release, Build;

  // The split of a version text into the four parts above.
  static void SplitVersion(const std::wstring& Version, std::wstring& Major, std::wstring& Minor, std::wstring& Release,
                           std::wstring& Build);
};
