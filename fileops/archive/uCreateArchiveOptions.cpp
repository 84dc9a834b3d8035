/*
 * Models the archive-creation dialog without a window: the ArchiveFormats table decides which
 * levels, methods and options each format offers, and the Set... members fill the TOptionList
 * drop-downs from it. The lists form a chain: the format gives the levels, the level and the SFX
 * box give the methods, and the method gives the dictionary and word sizes. The solid-block and
 * thread lists come after those. CurrentLevel and CurrentMethod are read back from the shown text,
 * so a list must be filled before anything that reads it. Confirm then checks the choices in a
 * fixed order and fills one TCompressionInfo.
 */
#include "fileops/archive/uCreateArchiveOptions.h"

#include <algorithm>
#include <cwctype>

#include "fileops/nonwinfs/uNonWinFS.h"
#include "fileops/sevenzip/sevenzip.h"
#include "foundation/lang/DKLang.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Bit of a method id in a 32-bit mask. MethodIDs and SFXMethods are tested with 1u << id, and ids
// up to kPosix fit.
constexpr std::uint32_t M(NCompressMethodID Id) { return 1u << Id; }
constexpr std::uint64_t KB = 1024, MB = 1024 * 1024;
// Methods a self-extracting archive may use. SetMethods hides the others while SFX is on, and
// UpdateSFXControl disables SFX when one of them is chosen.
constexpr std::uint32_t SFXMethods = M(kLZMA) | M(kLZMA2) | M(kPPMd);

// Indexed by level number. A null slot is never offered even when a format's LevelsMask sets that
// bit, so 7zip's 0x3FF still lists only levels 0, 1, 3, 5, 7 and 9.
const wchar_t* const LevelConstants[10] = {L"QZArcCompLvlStore",
                                           L"QZArcCompLvlFastest",
                                           nullptr,
                                           L"QZArcCompLvlFast",
                                           nullptr,
                                           L"QZArcCompLvlNormal",
                                           nullptr,
                                           L"QZArcCompLvlMaximum",
                                           nullptr,
                                           L"QZArcCompLvlUltra"};

// Picks the largest unit that divides the size exactly: 1536 KB (1572864 bytes) is not a whole
// number of MB and shows as "1536 KB"; 0 falls through to the byte unit.
std::wstring SizeText(std::uint64_t Size) {
  if (Size != 0 && Size % MB == 0) return std::to_wstring(Size / MB) + L" " + GetLangConstant(L"QZUnitMB");
  if (Size != 0 && Size % KB == 0) return std::to_wstring(Size / KB) + L" " + GetLangConstant(L"QZUnitKB");
  return std::to_wstring(Size) + L" " + GetLangConstant(L"QZUnitByte");
}

// The last entry whose value is not above Limit, else the first.
int LastNotAbove(const TOptionList& L, std::uint64_t Limit) {
  // -1 only for an empty list. Entries are scanned in list order, so with values 1..8 and Limit 4
  // the result is index 3; if every value is above Limit it stays 0.
  int R = L.Count() ? 0 : -1;
  for (int i = 0; i < L.Count(); ++i)
    if (L.Values[static_cast<std::size_t>(i)] <= Limit) R = i;
  return R;
}

}  // namespace

// Fields in TFormatInfo order, the booleans being Filter, Solid, MultiThread, SFX, Encrypt,
// EncryptFileNames, MonoFile. 0x2AB sets bits 0, 1, 3, 5, 7 and 9, and 0x2A2 drops Store and Fast.
// Wim offers no method, so its method list stays empty and CurrentMethod gives -1.
const TFormatInfo ArchiveFormats[ArchiveFormatCount] = {
    {L"7zip", 0x3FF, at7z, M(kCopy) | M(kLZMA) | M(kLZMA2) | M(kPPMd) | M(kBZip2) | M(kDeflate) | M(kDeflate64), 7,
     kLZMA2, L".7z", L".7z", true, true, true, true, true, true, false},
    {L"Zip", 0x2AB, atZip, M(kLZMA) | M(kBZip2) | M(kDeflate) | M(kDeflate64) | M(kPPMdZip), 5, kDeflate, L".zip",
     L".zip", false, false, true, false, true, false, false},
    {L"GZip", 0x2A2, atGz, M(kDeflate), 1, kDeflate, L".gz", L".tgz", false, false, false, false, false, false, true},
    {L"BZip2", 0x2AA, atBz2, M(kBZip2), 1, kBZip2, L".*.bz2", L".tbz2", false, false, true, false, false, false, true},
    {L"Xz", 0x2AA, atXz, M(kLZMA2), 1, kLZMA2, L".*.xz", L".txz", false, false, true, false, false, false, true},
    {L"Tar", 0x1, atTar, M(kGnu) | M(kPosix), 2, kGnu, L".tar", L".tar", false, false, false, false, false, false,
     false},
    {L"Wim", 0x1, atWim, 0, 0, kCopy, L".wim", L".wim", false, false, false, false, false, false, false},
};

// MethodNames is indexed by NCompressMethodID, which this check keeps in step with MethodCount.
static_assert(MethodCount == kPosix + 1);
const wchar_t* const MethodNames[MethodCount] = {L"Copy",    L"LZMA",      L"LZMA2", L"PPMd",   L"BZip2",
                                                 L"Deflate", L"Deflate64", L"PPMd",  L"SHA256", L"SHA1",
                                                 L"CRC32",   L"CRC64",     L"GNU",   L"POSIX"};

// Tokens are split on single spaces, so a doubled, leading or trailing space gives an empty token
// and a refusal. A "-" token ends the text with success, and a zero size or a token not starting
// with a digit refuses. Example "10M 650M": "10" is pushed, "M" is split off as the next token and
// shifts it to 10485760, then 650 MiB follows.
bool ParseVolumeSizes(const std::wstring& Text, TVolumesArray& Sizes) {
  Sizes.clear();
  std::vector<std::wstring> T;
  for (std::size_t K = 0;;) {
    const std::size_t E = Text.find(L' ', K);
    T.push_back(Text.substr(K, E == std::wstring::npos ? std::wstring::npos : E - K));
    if (E == std::wstring::npos) break;
    K = E + 1;
  }
  bool AfterNumber = false;
  for (std::size_t i = 0; i < T.size(); ++i) {
    const std::wstring Tok = UpperCase(T[i]);
    if (Tok.empty()) return false;
    if (Tok == L"-") return true;
    // A unit counts only right after a number, so "10 M" works like "10M". A unit of its own, or a
    // second one, is not a digit and refuses.
    if (AfterNumber && Tok.size() == 1 && std::wstring(L"BKMG").find(Tok[0]) != std::wstring::npos) {
      const int Shift = Tok[0] == L'B' ? 0 : Tok[0] == L'K' ? 10 : Tok[0] == L'M' ? 20 : 30;
      Sizes.back() <<= Shift;  // 64-bit: volumes of 4 GiB and more keep their size
      AfterNumber = false;
      continue;
    }
    if (!std::iswdigit(Tok[0])) return false;
    std::size_t D = 0;
    std::uint64_t Size = 0;
    while (D < Tok.size() && std::iswdigit(Tok[D])) {
      if (Size > (UINT64_MAX >> 34)) return false;  // beyond any volume even before a unit
      Size = Size * 10 + static_cast<std::uint64_t>(Tok[D++] - L'0');
    }
    if (Size == 0) return false;
    Sizes.push_back(Size);
    AfterNumber = true;
    // The rest of a token after its digits becomes the next token: "10M5" leaves "M5", which is
    // neither a unit nor a number and refuses.
    if (D < Tok.size()) T.insert(T.begin() + static_cast<std::ptrdiff_t>(i) + 1, Tok.substr(D));
  }
  return true;
}

std::uint64_t GetMemoryUsage(const TFormatInfo& Format, int Method, std::uint64_t Dictionary, int Level, int Threads) {
  const std::uint64_t d = Dictionary;
  const std::uint64_t t = static_cast<std::uint64_t>(std::max(Threads, 1));
  // Filter formats at level 9 and above add 29 MB. Zip adds 32 MB per worker once more than one
  // runs, counting two threads as one worker for LZMA at level 5 and above.
  std::uint64_t T = Format.Filter && Level >= 9 ? 29 * MB : 0;
  if (std::wstring(Format.Name) == L"Zip") {
    const std::uint64_t s = Method == kLZMA && t > 1 && Level >= 5 ? 2 : 1;
    if (t / s > 1) T += (t / s) * 32 * MB;
  }
  switch (Method) {
    case kLZMA:
    case kLZMA2: {
      // Hash size: d-1 is rounded up to all ones below its top bit, then halved with at least
      // 0xFFFF kept, halved again above 16 MB, plus one. For d = 16 MB: 0xFFFFFF, then 0x7FFFFF,
      // then h = 8 MB. Then s1 = 32 + 64 MB, plus 64 MB at level 5 or more, plus 2 MB, plus 24 MB
      // for one block: 186 MB.
      std::uint64_t h = d - 1;
      h |= h >> 1;
      h |= h >> 2;
      h |= h >> 4;
      h |= h >> 8;
      h = (h >> 1) | 0xFFFF;
      if (h > 16 * MB) h >>= 1;
      h += 1;
      std::uint64_t s1 = 4 * h + 4 * d;
      if (Level >= 5) s1 += 4 * d;
      s1 += 2 * MB;
      std::uint64_t k = 1;
      if (t > 1 && Level >= 5) {
        k = 2;
        s1 += 6 * MB;
      }
      // b is the number of blocks coded at once. LZMA2 with several blocks reserves per block
      // twice the larger of d and 4d clamped to 1–256 MB, instead of 1.5 d.
      const std::uint64_t b = t / k;
      if (Method == kLZMA || b == 1)
        s1 += 3 * d / 2;
      else
        s1 += 2 * std::max(d, std::min(std::max(4 * d, MB), 256 * MB));
      return T + s1 * std::max<std::uint64_t>(b, 1);
    }
    case kPPMd:
    case kPPMdZip: return T + d + 2 * MB;
    case kDeflate:
    case kDeflate64: return T + 3 * MB + (Level >= 7 ? MB : 0);
    case kBZip2: return T + 10 * MB * t;
    default: return T;
  }
}

// A mask of "*.*" has its ".*" extension dropped, so "*.*" with ".*.bz2" gives "*.bz2", while with
// ".7z" the extension is simply replaced.
std::wstring ArchiveNameWithExtension(const std::wstring& Mask, const std::wstring& Ext) {
  std::wstring Old = ExtractFileExt(Mask);
  if (Old == L".*") Old.clear();
  std::wstring E = Ext;
  if (E.find(L".*") != std::wstring::npos) E = Old + E.substr(2);
  return ChangeFileExt(Mask, E);
}

TCreateArchiveOptions::TCreateArchiveOptions() {
  // Each entry's value is its index in ArchiveFormats.
  for (int i = 0; i < ArchiveFormatCount; ++i) Format.Add(ArchiveFormats[i].Name, static_cast<std::uint64_t>(i));
  Format.Index = 0;
}

const TFormatInfo& TCreateArchiveOptions::CurrentFormat() const {
  // An index outside the table reads as the first format, so CurrentFormat stays valid while
  // Format.Index is -1.
  return ArchiveFormats[Format.Index >= 0 && Format.Index < ArchiveFormatCount ? Format.Index : 0];
}

// Compares with the translated level names, so a name only matches in the language it was made in.
int TCreateArchiveOptions::LevelFromName(const std::wstring& Name) const {
  for (int n : {0, 1, 3, 5, 7, 9})
    if (Name == GetLangConstant(LevelConstants[n])) return n;
  return -1;
}

int TCreateArchiveOptions::MethodFromName(const std::wstring& Name) const {
  for (int i = 0; i <= kPosix; ++i)
    if (Name == MethodNames[i]) return i;
  return -1;
}

void TCreateArchiveOptions::SetDstFilenameMask(const std::wstring& Value) {
  FDstFilenameMask = Value;
  ArchiveName = BuildArchiveName();
}

std::wstring TCreateArchiveOptions::BuildArchiveName() const {
  const TFormatInfo& F = CurrentFormat();
  // SFX takes precedence over TarFirst. Both use On(), so a checked but disabled box does not
  // change the extension.
  const std::wstring E = SFX.On() ? L".exe" : TarFirst.On() ? F.ExtensionTar : F.Extension;
  return ArchiveNameWithExtension(FDstFilenameMask, E);
}

void TCreateArchiveOptions::Rebuild() {
  // A remembered format outside the table falls back to the first. SetLevels also fills the
  // methods, dictionary and word sizes; the solid block and threads come next because they read
  // those lists.
  Format.Index = LastArcFormatUsed >= 0 && LastArcFormatUsed < ArchiveFormatCount ? LastArcFormatUsed : 0;
  SetLevels();
  SetSolidBlockSize();
  SetNumThreads();
  UpdateFormatControls();
  SetEncryptionModes();
  OneArcByItem.Enabled = EnabledCreateOneArcPerItem;
  // The one-archive-per-item box starts unchecked on every rebuild.
  OneArcByItem.Checked = false;
  ArchiveName = BuildArchiveName();
}

void TCreateArchiveOptions::FormatChanged(int Index) {
  Format.Index = Index;
  SetLevels();
  SetSolidBlockSize();
  SetNumThreads();
  UpdateFormatControls();
  ArchiveName = BuildArchiveName();
  SetEncryptionModes();
}

void TCreateArchiveOptions::LevelChanged(int Index) {
  Level.Index = Index;
  // The method list is refilled, so the method returns to the format's default.
  SetMethods();
  SetSolidBlockSize();
  SetNumThreads();
  UpdateSFXControl();
  ArchiveName = BuildArchiveName();
}

void TCreateArchiveOptions::MethodChanged(int Index) {
  Method.Index = Index;
  SetDictionary();
  SetOrder();
  SetSolidBlockSize();
  SetNumThreads();
  UpdateSFXControl();
  ArchiveName = BuildArchiveName();
}

void TCreateArchiveOptions::DictionaryChanged(int Index) {
  Dictionary.Index = Index;
  // Only the solid-block default depends on the dictionary.
  SetSolidBlockSize();
}

void TCreateArchiveOptions::TarFirstClicked(bool Checked) {
  TarFirst.Checked = Checked;
  ArchiveName = BuildArchiveName();
}

void TCreateArchiveOptions::OneArcByItemClicked(bool Checked) {
  OneArcByItem.Checked = Checked;
  // Per item the mask is "*.*"; otherwise GroupedNameBody with ".*" gets the format's extension,
  // e.g. "Photos.*" in 7zip gives "Photos.7z".
  SetDstFilenameMask(Checked ? L"*.*" : GroupedNameBody + L".*");
}

void TCreateArchiveOptions::SFXClicked(bool Checked) {
  SFX.Checked = Checked;
  // Turning SFX on for 7zip drops BZip2, Deflate, Deflate64 and Copy and sets LZMA2 again.
  SetMethods();
  ArchiveName = BuildArchiveName();
}

void TCreateArchiveOptions::SetLevels() {
  Level.Clear();
  const TFormatInfo& F = CurrentFormat();
  for (int n = 0; n <= 9; ++n)
    if ((F.LevelsMask & (1u << n)) && LevelConstants[n])
      Level.Add(GetLangConstant(LevelConstants[n]), static_cast<std::uint64_t>(n));
  // Store (0) and any value other than 1, 3, 5, 7 or 9 are not kept and become Normal.
  if (LastLevelUsed != 1 && LastLevelUsed != 3 && LastLevelUsed != 5 && LastLevelUsed != 7 && LastLevelUsed != 9)
    LastLevelUsed = 5;
  for (int i = 0; i < Level.Count(); ++i)
    if (Level.Values[static_cast<std::size_t>(i)] == static_cast<std::uint64_t>(LastLevelUsed)) Level.Index = i;
  // A remembered level the format lacks selects the first entry: GZip with level 3 shows Fastest,
  // and Tar shows Store.
  if (Level.Index < 0 && Level.Count()) Level.Index = 0;
  SetMethods();
}

void TCreateArchiveOptions::SetMethods() {
  Method.Clear();
  const TFormatInfo& F = CurrentFormat();
  for (int id = 0; id <= kPosix; ++id) {
    if (!(F.MethodIDs & (1u << id))) continue;
    if (SFX.On() && !(SFXMethods & (1u << id))) continue;
    Method.Add(MethodNames[id], static_cast<std::uint64_t>(id));
    // The default method is selected only if the SFX filter kept it; otherwise the index stays -1
    // from Clear.
    if (id == F.DefaultMethod) Method.Index = Method.Count() - 1;
  }
  SetDictionary();
  SetOrder();
}

void TCreateArchiveOptions::SetDictionary() {
  Dictionary.Clear();
  const int m = CurrentMethod(), L = CurrentLevel();
  if (m < 0) return;
  // Thread count from the thread list's index, 1 when none is chosen.
  const int T = Threads.Index >= 0 ? Threads.Index + 1 : 1;
  auto Fits = [&](std::uint64_t Size) {
    // TotalMemory 0 accepts every size.
    return TotalMemory == 0 || GetMemoryUsage(CurrentFormat(), m, Size, L, T) <= TotalMemory;
  };
  auto Ladder = [&](std::uint64_t Max, std::uint64_t D) {
    for (int i = 20; i <= 30; ++i)
      for (int j = 0; j <= 1; ++j) {
        if (i == 20 && j == 1) continue;
        // Sizes 1, 2, 3, 4, 6, 8, 12 MB and so on (2^i and 1.5 × 2^i, 1.5 MB skipped) up to Max.
        // The index ends on the largest one not above the default that fits memory.
        const std::uint64_t Size = (1ull << i) + static_cast<std::uint64_t>(j) * (1ull << (i - 1));
        if (Size > Max) continue;
        Dictionary.Add(SizeText(Size), Size);
        if (Size <= D && Fits(Size)) Dictionary.Index = Dictionary.Count() - 1;
      }
  };
  switch (m) {
    case kLZMA:
    case kLZMA2: {
      // A level of -1 (no level list) gets the smallest default. At level 1 no ladder size is at
      // most 64 KB, so the first entry, 64 KB, stays chosen; it also stays when nothing larger
      // fits memory.
      const std::uint64_t D = L >= 9 ? 64 * MB : L >= 7 ? 32 * MB : L >= 5 ? 16 * MB : L >= 3 ? MB : 64 * KB;
      Dictionary.Add(SizeText(64 * KB), 64 * KB);
      Dictionary.Index = 0;
      Ladder(64 * MB, D);
      break;
    }
    case kPPMd: {
      const std::uint64_t D = L >= 9 ? 192 * MB : L >= 7 ? 64 * MB : L >= 5 ? 16 * MB : 4 * MB;
      Ladder(512 * MB, D);
      // PPMd has no small first entry, so when no size fits, the first entry is taken.
      if (Dictionary.Index < 0 && Dictionary.Count()) Dictionary.Index = 0;
      break;
    }
    case kBZip2: {
      const std::uint64_t D = L >= 5 ? 900 * KB : L >= 3 ? 500 * KB : 100 * KB;
      for (int i = 1; i <= 9; ++i) {
        const std::uint64_t Size = static_cast<std::uint64_t>(i) * 100 * KB;
        Dictionary.Add(SizeText(Size), Size);
        if (Size <= D) Dictionary.Index = Dictionary.Count() - 1;
      }
      break;
    }
    case kDeflate:
      // A single entry: Chosen reports CompressionNotSet for it, as for every list of fewer than
      // two entries.
      Dictionary.Add(SizeText(32 * KB), 32 * KB);
      Dictionary.Index = 0;
      break;
    case kDeflate64:
      Dictionary.Add(SizeText(64 * KB), 64 * KB);
      Dictionary.Index = 0;
      break;
    default: break;
  }
}

void TCreateArchiveOptions::SetOrder() {
  Order.Clear();
  const int m = CurrentMethod(), L = CurrentLevel();
  std::uint64_t D = 0;
  auto Ladder = [&](std::uint64_t Last) {
    for (int i = 3; i <= 8; ++i)
      for (int j = 0; j <= 1; ++j) {
        const std::uint64_t V = (1ull << i) + static_cast<std::uint64_t>(j) * (1ull << (i - 1));
        // Gives 8, 12, 16, 24 … 192, 256 (384 cut off), then the method's maximum word size.
        if (V <= 256) Order.Add(std::to_wstring(V), V);
      }
    Order.Add(std::to_wstring(Last), Last);
  };
  switch (m) {
    case kLZMA:
    case kLZMA2:
      D = L >= 7 ? 64 : 32;
      Ladder(273);
      break;
    case kPPMd:
      D = L >= 9 ? 32 : L >= 7 ? 16 : L >= 5 ? 6 : 4;
      Order.Add(L"2", 2);
      Order.Add(L"3", 3);
      // After 2 and 3 this adds 4–7, 8–14 in steps of 2 and 16–28 in steps of 4; 32 and above are
      // cut and one 32 closes the list.
      for (int i = 2; i <= 7; ++i)
        for (int j = 0; j <= 3; ++j) {
          const std::uint64_t V = (1ull << i) + static_cast<std::uint64_t>(j) * (1ull << (i - 2));
          if (V < 32) Order.Add(std::to_wstring(V), V);
        }
      Order.Add(L"32", 32);
      break;
    case kDeflate:
    case kDeflate64:
      D = L >= 9 ? 128 : L >= 7 ? 64 : 32;
      Ladder(m == kDeflate ? 258 : 257);
      break;
    // Other methods keep an empty list with index -1.
    default: return;
  }
  Order.Index = LastNotAbove(Order, D);
}

void TCreateArchiveOptions::SetSolidBlockSize() {
  SolidBlock.Clear();
  if (!CurrentFormat().Solid || CurrentLevel() == 0) return;
  // A dictionary list with a single entry gives d = 1, so no size qualifies and the default
  // becomes Solid.
  const std::uint64_t d = Dictionary.Count() > 1 ? Dictionary.Chosen(1) : 1;
  SolidBlock.Add(L"Non solid", 0);
  SolidBlock.Index = 0;
  std::uint64_t B = 0;
  for (int i = 20; i <= 36; ++i) {
    // Values are exponents: 20 is 1 MB, 36 is 64 GB. The default is the largest block of at most
    // 128 × d, capped at 4 GB (32); d = 16 MB gives 31, i.e. 2 GB.
    if (d >= (1ull << (i - 7)) && i <= 32) B = static_cast<std::uint64_t>(i);
    SolidBlock.Add(std::to_wstring(1u << (i % 10)) + L" " + GetLangConstant(i < 30 ? L"QZUnitMB" : L"QZUnitGB"),
                   static_cast<std::uint64_t>(i));
  }
  // Value 64 stands for fully solid; Confirm turns it into SolidBlockDefault and other values into
  // 1 << value bytes.
  SolidBlock.Add(L"Solid", 64);
  if (B == 0) B = 64;
  SolidBlock.Index = LastNotAbove(SolidBlock, B);
}

void TCreateArchiveOptions::SetNumThreads() {
  Threads.Clear();
  const TFormatInfo& F = CurrentFormat();
  if (!F.MultiThread) return;
  const int N = std::max(Processors, 1);
  const int m = CurrentMethod();
  // The cap per method, overridden to 128 for Zip. With 4 processors and LZMA2 the list is 1..8
  // and 4 is chosen.
  int Limit = m == kLZMA ? 2 : (m == kLZMA2 || m == kBZip2) ? 32 : 1;
  if (std::wstring(F.Name) == L"Zip") Limit = 128;
  for (int i = 1; i <= std::min(2 * N, Limit); ++i) Threads.Add(std::to_wstring(i), static_cast<std::uint64_t>(i));
  Threads.Index = LastNotAbove(Threads, static_cast<std::uint64_t>(N));
}

void TCreateArchiveOptions::UpdateFormatControls() {
  const TFormatInfo& F = CurrentFormat();
  auto Enable = [](TOptionList& L, bool On) {
    L.Enabled = On;
    // Disabled lists lose their choice, so Chosen gives the caller's NotSet.
    if (!On) L.Index = -1;
  };
  Enable(SolidBlock, F.Solid);
  Enable(Threads, F.MultiThread);
  UpdateSFXControl();
  TarFirst.Enabled = std::wstring(F.Name) != L"Tar";
  PasswordEnabled = F.Encrypt;
  Enable(EncryptionMode, F.Encrypt);
  EncryptNames.Enabled = F.EncryptFileNames;
}

void TCreateArchiveOptions::UpdateSFXControl() {
  const int m = CurrentMethod();
  if (CurrentFormat().SFX) {
    // With no method chosen, SFX stays available.
    SFX.Enabled = m < 0 || (SFXMethods & (1u << m));
  } else {
    SFX.Checked = false;
    SFX.Enabled = false;
  }
}

void TCreateArchiveOptions::SetEncryptionModes() {
  EncryptionMode.Clear();
  const std::wstring Name = CurrentFormat().Name;
  if (Name == L"7zip") EncryptionMode.Add(L"AES-256", 0);
  if (Name == L"Zip") {
    EncryptionMode.Add(L"ZipCrypto", 0);
    EncryptionMode.Add(L"AES-256", 1);
  }
  // Confirm passes a mode only for an index above 0, so AES-256 in 7zip and ZipCrypto in Zip leave
  // secEncryptMode empty.
  if (EncryptionMode.Count()) EncryptionMode.Index = 0;
}

bool TCreateArchiveOptions::Confirm(const TConfirm& In, const std::function<bool(const std::wstring&)>& AskTar,
                                    const std::function<bool(const std::wstring&)>& CreateFolder,
                                    TCompressionInfo& Info, std::wstring& Error, std::wstring& Field) {
  Error.clear();
  Field.clear();
  const TFormatInfo& F = CurrentFormat();
  // 1. Several items or a folder into a one-file format: a TAR first?
  if (TarFirst.Enabled && !TarFirst.Checked && F.MonoFile &&
      ((ForMultipleItems && !OneArcByItem.On()) || ForAtLeastOneFolder)) {
    // Without AskTar or on No it returns false with Error and Field both empty. Yes switches the
    // name to the TAR extension, e.g. ".tgz".
    if (!AskTar || !AskTar(GetLangConstantFmt(L"QZArcConfirmTARBeforeCompress", {std::wstring(F.Name)}))) return false;
    TarFirstClicked(true);
  }
  // 2. Remembered for the next time.
  LastArcFormatUsed = Format.Index;
  // Stored before the checks below, so a failing OK still remembers the format and level.
  LastLevelUsed = CurrentLevel();
  // 3. The password.
  if (PasswordEnabled && !In.Password.empty()) {
    // The confirmation is compared only while the password is hidden.
    if (!In.ShowPassword && In.Password != In.Confirmation) {
      Error = GetLangConstant(L"QZArcPasswordsDoNotMatch");
      Field = L"ConfirmPwd";
      return false;
    }
    if (UpperCase(F.Name) == L"ZIP") {
      // Zip passwords must be characters 32 to 127.
      for (wchar_t C : In.Password)
        if (C < 32 || C > 127) {
          Error = GetLangConstant(L"QZArcErrPWCharSetZip");
          Field = L"Password";
          return false;
        }
      if (UpperCase(EncryptionMode.Shown()).find(L"AES") == std::wstring::npos && In.Password.size() > 99) {
        Error = GetLangConstant(L"QZArcErrPWTooLong");
        Field = L"Password";
        return false;
      }
    }
  }
  // 4. The record.
  Info = TCompressionInfo();
  const std::wstring Folder = Trim(In.Destination), Name = Trim(ArchiveName);
  Info.DestMask = Folder.empty() ? Name : IncludeTrailingPathDelimiter(Folder) + Name;
  Info.Filter = In.Filter;
  Info.OneArcByItem = OneArcByItem.On();
  Info.ArcFormat = static_cast<std::uint8_t>(F.ArcType);
  Info.ArcType = nwtARCQZX;
  Info.ArcPrecedeByTar = TarFirst.On();
  Info.CreateSFX = SFX.On();
  Info.secEncrypt = PasswordEnabled && !In.Password.empty();
  Info.secPassWord = PasswordEnabled ? In.Password : std::wstring();
  if (EncryptionMode.Count() > 1 && EncryptionMode.Index > 0) {
    Info.secEncryptMode = EncryptionMode.Shown();
    // "AES-256" is passed as "AES256".
    Info.secEncryptMode.erase(std::remove(Info.secEncryptMode.begin(), Info.secEncryptMode.end(), L'-'),
                              Info.secEncryptMode.end());
  }
  Info.secEncryptHeaderNames = EncryptNames.On();
  Info.secEncryptHeaderAllowed = EncryptNames.Enabled;
  Info.optComprLvl =
      Level.Count() >= 2 && Level.Index >= 0 ? static_cast<std::uint32_t>(CurrentLevel()) : CompressionNotSet;
  Info.optComprMthd = Method.Count() >= 2 && Method.Index >= 0 && CurrentMethod() >= 0
                          ? static_cast<std::uint32_t>(CurrentMethod())
                          : CompressionNotSet;
  Info.optDictSize = static_cast<std::uint32_t>(Dictionary.Chosen(CompressionNotSet));
  Info.optOrder = static_cast<std::uint32_t>(Order.Chosen(CompressionNotSet));
  if (!SolidBlock.Enabled) {
    Info.optSolidBlockSize = SolidBlockDefault;
  } else {
    const std::uint64_t V = SolidBlock.Chosen(0);
    Info.optSolidBlockSize = V == 0 ? 0 : V == 64 ? SolidBlockDefault : (1ull << V);
  }
  Info.optNbrThread = static_cast<std::uint32_t>(Threads.Chosen(CompressionNotSet));
  Info.optSplitVolumes = In.SplitIndex != 0;
  // 5. Typed volume sizes.
  if (In.SplitIndex < 0 && !In.SplitText.empty() && !SameText(In.SplitText, In.SplitFirstEntry) &&
      !ParseVolumeSizes(Trim(In.SplitText), Info.optVolumesSizes)) {
    Error = GetLangConstant(L"QZArcErrVolume");
    Field = L"Split";
    return false;
  }
  // 6. The destination folder must exist or be made.
  std::wstring P = In.Destination;
  // No drive letter and no leading "\\" means relative to In.CurrentDirectory.
  if ((P.size() < 2 || P[1] != L':') && P.rfind(L"\\\\", 0) != 0)
    P = IncludeTrailingPathDelimiter(In.CurrentDirectory) + P;
  // A blank destination, or a null CreateFolder, skips the folder check.
  if (!Trim(P).empty() && CreateFolder && !CreateFolder(P)) {
    Error = GetLangConstant(L"QZErrDestPathCannotCreate");
    Field = L"Destination";
    return false;
  }
  return true;
}
