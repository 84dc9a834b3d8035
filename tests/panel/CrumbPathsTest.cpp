// The text side of the breadcrumb bar: which texts are FTP addresses, the crumbs of an FTP
// address and of a path inside a container file, the walk that finds the container, captions,
// the scroll position of a crumb strip that does not fit and the normalising of typed paths.
#include <gtest/gtest.h>

#include <map>

#include "panel/navigation/QZCrumbPaths.h"

using namespace qzcrumb;

namespace {

TEST(CrumbPaths, FTPUrlsAreRecognisedByFTPAtTheFirstOrSecondCharacter) {
  struct Case {
    const wchar_t* Text;
    bool FTP;
  } Cases[] = {
      {L"ftp://host/dir", true}, {L"FTPS://host", true},   {L"sftp://host/x", true}, {L"xFtp", true},
      {L"myftp\\dir", false},    {L"C:\\ftp\\dir", false}, {L"ft", false},           {L"", false},
      {L"dir\\ftp", false},
  };
  for (const auto& C : Cases) {
    // The narrowing copies one code unit per char, which is enough because every case text is
    // ASCII.
    SCOPED_TRACE(testing::Message() << "'" << std::string(C.Text, C.Text + wcslen(C.Text)) << "'");
    EXPECT_EQ(IsFTPUrl(C.Text), C.FTP);
  }
}

TEST(CrumbPaths, AnFTPAddressGivesTheSiteAndOneCrumbPerFolder) {
  // Both spellings, with and without the trailing slash, give the same crumbs and a bar path
  // without that slash.
  for (const wchar_t* Url : {L"ftp://host.example:21/dir/sub/", L"ftp://host.example:21/dir/sub"}) {
    SCOPED_TRACE(testing::Message() << (wcslen(Url)));
    std::wstring BarPath;
    auto Crumbs = FTPCrumbs(Url, BarPath);
    EXPECT_EQ(BarPath, L"ftp://host.example:21/dir/sub");
    ASSERT_EQ(Crumbs.size(), 3u);
    // The site crumb points at "/"; folder crumb paths accumulate and end with a slash, so "sub"
    // maps to "/dir/sub/".
    EXPECT_EQ(Crumbs[0].DisplayText, L"ftp://host.example:21");
    EXPECT_EQ(Crumbs[0].Path, L"/");
    EXPECT_EQ(Crumbs[1].DisplayText, L"dir");
    EXPECT_EQ(Crumbs[1].Path, L"/dir/");
    EXPECT_EQ(Crumbs[2].DisplayText, L"sub");
    EXPECT_EQ(Crumbs[2].Path, L"/dir/sub/");
  }
  std::wstring BarPath;
  auto Site = FTPCrumbs(L"sftp://host/", BarPath);
  ASSERT_EQ(Site.size(), 1u);
  EXPECT_EQ(Site[0].DisplayText, L"sftp://host");
  EXPECT_EQ(BarPath, L"sftp://host");
}

TEST(CrumbPaths, TheContainerWalkStopsAtTheFirstExistingItem) {
  std::map<std::wstring, TPathKind> Disk = {
      {L"C:\\", TPathKind::Folder}, {L"C:\\data", TPathKind::Folder}, {L"C:\\data\\a.zip", TPathKind::File}};
  // Paths missing from the map are None, so only "C:\", "C:\data" and the zip file exist.
  auto Kind = [&](const std::wstring& P) {
    auto It = Disk.find(P);
    return It == Disk.end() ? TPathKind::None : It->second;
  };
  struct Case {
    const wchar_t* Value;
    bool Found;
    const wchar_t* Base;
    const wchar_t* Rest;
  } Cases[] = {
      {L"C:\\data\\a.zip\\d1\\d2", true, L"C:\\data\\a.zip", L"d1\\d2"},
      {L"C:\\data\\a.zip\\d1\\d2\\", true, L"C:\\data\\a.zip", L"d1\\d2\\"},
      {L"C:\\data\\a.zip\\d1", true, L"C:\\data\\a.zip", L"d1"},
      // No file on the way: the crumbs run through the existing folder.
      {L"C:\\data\\gone\\x", true, L"C:\\data", L"gone\\x"},
      // Nothing exists up to the root: the bar keeps its crumbs.
      {L"Q:\\nowhere\\x", false, L"", L""},
      {L"relative\\x", false, L"", L""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::string(C.Value, C.Value + wcslen(C.Value)).c_str());
    TContainerSplit S;
    // In every case Base is the longest prefix that exists and Rest is what follows, with the
    // trailing backslash kept. For "C:\data\gone\x" only "C:\data" exists, so Rest is "gone\x"; a
    // relative or unknown-drive path meets no entry and yields false.
    ASSERT_EQ(SplitContainerPath(C.Value, Kind, S), C.Found);
    if (!C.Found) continue;
    EXPECT_EQ(S.Base, C.Base);
    EXPECT_EQ(S.Rest, C.Rest);
  }
}

TEST(CrumbPaths, ContainerCrumbsCarryTheirInContainerPaths) {
  // Crumb paths accumulate between backslashes: "d1\d2\" gives "\d1\" and then "\d1\d2\".
  auto Crumbs = ContainerCrumbs(L"d1\\d2\\");
  ASSERT_EQ(Crumbs.size(), 2u);
  EXPECT_EQ(Crumbs[0].Path, L"\\d1\\");
  EXPECT_EQ(Crumbs[0].DisplayText, L"d1");
  EXPECT_EQ(Crumbs[1].Path, L"\\d1\\d2\\");
  EXPECT_EQ(Crumbs[1].DisplayText, L"d2");
  EXPECT_TRUE(ContainerCrumbs(L"").empty());
  // Only 260 characters of the inner path are taken.
  std::wstring Long(300, L'x');
  auto Cut = ContainerCrumbs(Long);
  ASSERT_EQ(Cut.size(), 1u);
  EXPECT_EQ(Cut[0].DisplayText.size(), 260u);
}

// "&&" becomes "&&&&", one doubling per ampersand. An empty or blank display yields the path's
// last component under either separator, ignoring a trailing one, while a bare "/" stays as it is
// and a non-blank display wins over an empty path.
TEST(CrumbPaths, CaptionsDoubleAmpersandsAndFallBackToTheLastComponent) {
  struct Case {
    const wchar_t* Display;
    const wchar_t* Path;
    const wchar_t* Caption;
  } Cases[] = {
      {L"Tom & Jerry", L"C:\\x", L"Tom && Jerry"},
      {L"&&", L"C:\\x", L"&&&&"},
      {L"", L"C:\\data\\folder", L"folder"},
      {L"  ", L"C:\\data\\folder\\", L"folder"},
      {L"", L"/dir/sub/", L"sub"},
      {L"", L"/", L"/"},
      {L"Docs", L"", L"Docs"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::string(C.Path, C.Path + wcslen(C.Path)).c_str());
    EXPECT_EQ(CrumbCaption(C.Display, C.Path), C.Caption);
  }
}

TEST(CrumbPaths, AStripWiderThanItsViewScrollsToItsRightEnd) {
  // The position is zero while the strip fits, equal widths included, and otherwise the excess: a
  // 450 strip in a 300 view scrolls to 150.
  EXPECT_EQ(CrumbScrollPosition(100, 300), 0);
  EXPECT_EQ(CrumbScrollPosition(300, 300), 0);
  EXPECT_EQ(CrumbScrollPosition(450, 300), 150);
}

TEST(CrumbPaths, TypedPathsLoseBlanksAndSurroundingQuotes) {
  struct Case {
    const wchar_t* Typed;
    const wchar_t* Result;
  } Cases[] = {
      {L"  C:\\x  ", L"C:\\x"}, {L"\"C:\\a b\"", L"C:\\a b"}, {L" \"%TEMP%\" ", L"%TEMP%"}, {L"\"", L"\""}, {L"", L""},
      {L"a\"b\"", L"a\"b\""},
  };
  // Blanks go first, then one quote pair only when the text starts and ends with a quote. So "
  // \"%TEMP%\" " gives "%TEMP%", a lone quote stays, and "a\"b\"" keeps its quotes.
  for (const auto& C : Cases) EXPECT_EQ(NormaliseTypedPath(C.Typed), C.Result);
}

}  // namespace
