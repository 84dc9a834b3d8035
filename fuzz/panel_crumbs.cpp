// The breadcrumb bar's text side: for any text, the FTP crumbs' paths nest ("/", then each one
// the one before plus a folder and "/"), the container walk ends and splits the text into a base
// that the walk met and the rest, the container crumbs nest the same way with "\", and every
// caption doubles its "&" (so a menu-style caption shows each one as typed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "panel/navigation/QZCrumbPaths.h"

using namespace qzcrumb;

namespace {

void Check(bool Ok) {
  if (!Ok) std::abort();
}

bool StartsWith(const std::wstring& S, const std::wstring& P) { return S.compare(0, P.size(), P) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  // First byte: which shortened paths "exist" (bit i: the path after i shortenings).
  const uint8_t Exists = Data[0];
  std::wstring Text;
  for (size_t i = 1; i + 1 < Size; i += 2) Text += static_cast<wchar_t>(Data[i] | (Data[i + 1] << 8));

  std::wstring BarPath;
  auto Ftp = FTPCrumbs(Text, BarPath);
  Check(!Ftp.empty());
  Check(Ftp[0].Path == L"/");
  for (size_t k = 1; k < Ftp.size(); ++k) Check(Ftp[k].Path == Ftp[k - 1].Path + Ftp[k].DisplayText + L"/");
  Check(BarPath.size() + 1 >= Text.size());

  int Calls = 0;
  TContainerSplit Split;
  auto Kind = [&](const std::wstring&) {
    const int Bit = Calls++;
    Check(Calls < 100000);  // the walk must end
    if (Bit < 8 && (Exists >> Bit) & 1) return (Exists & 0x80) ? TPathKind::File : TPathKind::Folder;
    return TPathKind::None;
  };
  if (SplitContainerPath(Text, Kind, Split)) Check(StartsWith(Text, Split.Base) || Split.Base.empty());

  auto Inner = ContainerCrumbs(Text);
  for (size_t k = 0; k < Inner.size(); ++k)
    Check(Inner[k].Path == (k ? Inner[k - 1].Path : std::wstring(L"\\")) + Inner[k].DisplayText + L"\\");

  const std::wstring Caption = CrumbCaption(Text, Text);
  size_t Amps = 0;
  for (wchar_t C : Caption) Amps += C == L'&';
  Check(Amps % 2 == 0);
  (void)CrumbScrollPosition(static_cast<int>(Size), static_cast<int>(Exists));
  (void)NormaliseTypedPath(Text);
  return 0;
}
