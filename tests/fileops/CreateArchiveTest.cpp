// The options of "Archive creation" as a model without the window: the format table, the level,
// method, dictionary, word and solid-block ladders, the archive name and the checks of OK.
#include <windows.h>

#include <gtest/gtest.h>

#include "fileops/archive/uCreateArchiveOptions.h"
#include "fileops/nonwinfs/uNonWinFS.h"
#include "fileops/sevenzip/sevenzip.h"
#include "foundation/lang/DKLang.h"

namespace {

constexpr std::uint64_t MB = 1024 * 1024;

// The model as the dialog shows it for Format with the remembered Level.
TCreateArchiveOptions Shown(int Format, int Level = 5, const std::wstring& Mask = L"report.txt") {
  TCreateArchiveOptions O;
  O.Processors = 4;
  O.TotalMemory = 8192 * MB;
  O.LastArcFormatUsed = Format;
  O.LastLevelUsed = Level;
  O.GroupedNameBody = L"docs";
  O.SetDstFilenameMask(Mask);
  O.Rebuild();
  return O;
}

bool Confirm(TCreateArchiveOptions& O, TCompressionInfo& Info, std::wstring& Error, const std::wstring& Password = {},
             bool TarAnswer = true, int* Asked = nullptr, const std::wstring& Destination = L"C:\\out",
             std::wstring* Created = nullptr) {
  TCreateArchiveOptions::TConfirm In;
  In.Destination = Destination;
  In.Password = In.Confirmation = Password;
  In.CurrentDirectory = L"C:\\cwd";
  std::wstring Field;
  return O.Confirm(
      In,
      [&](const std::wstring&) {
        if (Asked) ++*Asked;
        return TarAnswer;
      },
      [&](const std::wstring& F) {
        if (Created) *Created = F;
        return true;
      },
      Info, Error, Field);
}

int FormatIndex(const wchar_t* Name) {
  for (int i = 0; i < ArchiveFormatCount; ++i)
    if (std::wstring(ArchiveFormats[i].Name) == Name) return i;
  return -1;
}

}  // namespace

TEST(CreateArchiveOptions, EachFormatsListsAndWhatOKHandsOn) {
  struct TRow {
    const wchar_t* Format;
    int Levels, Methods;
    std::uint32_t Level, Method, Dict, Order;
    std::uint64_t Solid;
    bool TarBox;
  };
  const std::uint32_t N = CompressionNotSet;
  const TRow rows[] = {
      // 7zip, LZMA2 at Normal: 16 MB dictionary, word size 32, solid blocks of 2 GB.
      {L"7zip", 6, 7, 5, kLZMA2, 16 * MB, 32, 1ull << 31, true},
      // Zip with Deflate: one dictionary entry, so none is set.
      {L"Zip", 6, 5, 5, kDeflate, N, 32, SolidBlockDefault, true},
      {L"GZip", 4, 1, 5, N, N, 32, SolidBlockDefault, true},
      {L"BZip2", 5, 1, 5, N, 900 * 1024, N, SolidBlockDefault, true},
      // Tar and Wim offer only Store; Tar cannot take a TAR first; Wim has no method.
      {L"Tar", 1, 2, N, kGnu, N, N, SolidBlockDefault, false},
      {L"Wim", 1, 0, N, N, N, N, SolidBlockDefault, true},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.Format)));
    TCreateArchiveOptions O = Shown(FormatIndex(r.Format));
    EXPECT_EQ(O.Level.Count(), r.Levels);
    EXPECT_EQ(O.Method.Count(), r.Methods);
    EXPECT_EQ(O.TarFirst.Enabled, r.TarBox);
    O.TarFirst.Checked = true;  // left ticked: counts only where the box is enabled
    TCompressionInfo I;
    std::wstring Error;
    ASSERT_TRUE(Confirm(O, I, Error)) << testing::PrintToString(Error);
    EXPECT_EQ(I.optComprLvl, r.Level);
    EXPECT_EQ(I.optComprMthd, r.Method);
    EXPECT_EQ(I.optDictSize, r.Dict);
    EXPECT_EQ(I.optOrder, r.Order);
    EXPECT_EQ(I.optSolidBlockSize, r.Solid);
    EXPECT_EQ(I.ArcPrecedeByTar, r.TarBox);
    EXPECT_EQ(I.ArcType, nwtARCQZX);
    EXPECT_EQ(I.ArcFormat, ArchiveFormats[FormatIndex(r.Format)].ArcType);
  }
  {  // 7zip at Normal lists 64 KB to 64 MB; Ultra's 64 MB dictionary takes solid blocks of 4 GB,
     // which a 32-bit field could not carry.
    TCreateArchiveOptions O = Shown(0, 9);
    EXPECT_EQ(O.Dictionary.Count(), 13);
    EXPECT_EQ(O.Dictionary.Texts.front(), L"64 " + GetLangConstant(L"QZUnitKB"));
    EXPECT_EQ(O.Dictionary.Shown(), L"64 " + GetLangConstant(L"QZUnitMB"));
    TCompressionInfo I;
    std::wstring E;
    ASSERT_TRUE(Confirm(O, I, E));
    EXPECT_EQ(I.optSolidBlockSize, 1ull << 32);
  }
  {  // Zip's "PPMd" is the PPMd method, with its own dictionary and word-size ladders.
    TCreateArchiveOptions O = Shown(FormatIndex(L"Zip"));
    int Ppmd = -1;
    for (int i = 0; i < O.Method.Count(); ++i)
      if (O.Method.Texts[static_cast<std::size_t>(i)] == L"PPMd") Ppmd = i;
    ASSERT_GE(Ppmd, 0);
    O.MethodChanged(Ppmd);
    EXPECT_EQ(O.Dictionary.Count(), 18);
    EXPECT_EQ(O.Dictionary.Shown(), L"16 " + GetLangConstant(L"QZUnitMB"));
    EXPECT_EQ(O.Order.Shown(), L"6");
    TCompressionInfo I;
    std::wstring E;
    ASSERT_TRUE(Confirm(O, I, E));
    EXPECT_EQ(I.optComprMthd, static_cast<std::uint32_t>(kPPMd));
    EXPECT_EQ(I.optDictSize, 16 * MB);
  }
  // A remembered Store comes back as Normal.
  EXPECT_EQ(Shown(0, 0).Level.Shown(), GetLangConstant(L"QZArcCompLvlNormal"));
}

TEST(CreateArchiveOptions, NamesTarQuestionPasswordsAndDestination) {
  // The extension rule of the name.
  EXPECT_EQ(ArchiveNameWithExtension(L"report.txt", L".*.bz2"), L"report.txt.bz2");
  EXPECT_EQ(ArchiveNameWithExtension(L"*.*", L".*.bz2"), L"*.bz2");
  EXPECT_EQ(ArchiveNameWithExtension(L"docs.*", L".7z"), L"docs.7z");
  {  // One archive per item turns the name into *.7z; unticking returns to the stem.
    TCreateArchiveOptions O = Shown(0, 5, L"docs.*");
    O.EnabledCreateOneArcPerItem = true;
    O.Rebuild();
    O.OneArcByItemClicked(true);
    EXPECT_EQ(O.ArchiveName, L"*.7z");
    O.OneArcByItemClicked(false);
    EXPECT_EQ(O.ArchiveName, L"docs.7z");
  }
  {  // Several files to GZip: the TAR question; Yes makes it a .tgz of a TAR.
    TCreateArchiveOptions O = Shown(FormatIndex(L"GZip"), 5, L"docs.*");
    O.ForMultipleItems = true;
    int Asked = 0;
    TCompressionInfo I;
    std::wstring E;
    EXPECT_FALSE(Confirm(O, I, E, {}, false, &Asked));
    EXPECT_TRUE(E.empty());  // No: the dialog stays, nothing said
    EXPECT_TRUE(Confirm(O, I, E, {}, true, &Asked));
    EXPECT_EQ(Asked, 2);
    EXPECT_TRUE(I.ArcPrecedeByTar);
    EXPECT_EQ(I.DestMask, L"C:\\out\\docs.tgz");
    // A single file is not asked about.
    TCreateArchiveOptions One = Shown(FormatIndex(L"GZip"));
    Asked = 0;
    EXPECT_TRUE(Confirm(One, I, E, {}, true, &Asked));
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(I.DestMask, L"C:\\out\\report.gz");
  }
  struct TPwd {
    int Format;
    int Mode;  // encryption-mode entry
    std::wstring Password;
    const wchar_t* Error;  // nullptr: accepted
  };
  const TPwd pwds[] = {
      {FormatIndex(L"Zip"), 0, L"caf\u00e9", L"QZArcErrPWCharSetZip"},
      {FormatIndex(L"Zip"), 0, std::wstring(100, L'p'), L"QZArcErrPWTooLong"},
      {FormatIndex(L"Zip"), 1, std::wstring(100, L'p'), nullptr},
      {0, 0, L"caf\u00e9 and more", nullptr},
  };
  for (const TPwd& p : pwds) {
    SCOPED_TRACE(testing::PrintToString(p.Password.substr(0, 8)));
    TCreateArchiveOptions O = Shown(p.Format);
    O.EncryptionMode.Index = p.Mode;
    TCompressionInfo I;
    std::wstring E;
    EXPECT_EQ(Confirm(O, I, E, p.Password), p.Error == nullptr);
    EXPECT_EQ(E, p.Error ? GetLangConstant(p.Error) : std::wstring());
    if (!p.Error) {
      EXPECT_TRUE(I.secEncrypt);
      EXPECT_EQ(I.secEncryptMode, p.Mode ? L"AES256" : L"");
    }
  }
  {  // Passwords that differ are refused.
    TCreateArchiveOptions O = Shown(0);
    TCreateArchiveOptions::TConfirm In;
    In.Password = L"a";
    In.Confirmation = L"b";
    TCompressionInfo I;
    std::wstring E, F;
    EXPECT_FALSE(O.Confirm(In, nullptr, nullptr, I, E, F));
    EXPECT_EQ(F, L"ConfirmPwd");
  }
  // A share is taken as it is; a folder without a drive is made under the current one; a blank
  // folder leaves the name alone (the caller puts the panel's folder in front).
  for (const auto& [Typed, Made, Mask] : std::vector<std::tuple<std::wstring, std::wstring, std::wstring>>{
           {L"\\\\srv\\share", L"\\\\srv\\share", L"\\\\srv\\share\\report.7z"},
           {L"sub", L"C:\\cwd\\sub", L"sub\\report.7z"},
           {L"", L"C:\\cwd\\", L"report.7z"}}) {
    TCreateArchiveOptions O = Shown(0);
    TCompressionInfo I;
    std::wstring E, Created;
    EXPECT_TRUE(Confirm(O, I, E, {}, true, nullptr, Typed, &Created));
    EXPECT_EQ(Created, Made);
    EXPECT_EQ(I.DestMask, Mask);
  }
}

TEST(CreateArchiveOptions, VolumeSizes) {
  struct TCase {
    const wchar_t* Text;
    bool Ok;
    TVolumesArray Sizes;
  };
  const TCase cases[] = {
      {L"10M 650M", true, {10485760, 681574400}},
      {L"5 - 7", true, {5}},
      {L"4G", true, {4ull << 30}},  // 64-bit: 4 GiB stays 4 GiB
      {L"M10", false, {}},
      {L"0", false, {}},
      {L"10  20", false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.Text)));
    TVolumesArray S;
    EXPECT_EQ(ParseVolumeSizes(c.Text, S), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(S, c.Sizes);
    }
  }
}
