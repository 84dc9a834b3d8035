// libFuzzer harness: the checksum-file reader takes any bytes in both forms without a memory
// error, every entry it returns has an upper-case hexadecimal digest and a line number in range,
// and an entry whose name can stand in a checksum file comes back unchanged from the file we
// write for it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hashing/digests/uHashFiles.h"

namespace {

bool Writable(const std::wstring& Name) {
  if (Name.empty() || Name.find_first_of(L"\r\n\\:/") != std::wstring::npos) return false;
  return Name.find(L'\0') == std::wstring::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  int Lines = 1;
  for (char C : Bytes) Lines += C == '\n';
  for (bool SFV : {false, true}) {
    TChecksumFile F = ParseChecksumFile(Bytes, SFV);
    for (const TChecksumEntry& E : F.Entries) {
      if (E.Line < 1 || E.Line > Lines || E.Digest.empty()) std::abort();
      for (wchar_t C : E.Digest)
        if (!((C >= L'0' && C <= L'9') || (C >= L'A' && C <= L'F'))) std::abort();
      if (SFV || !Writable(E.FileName)) continue;
      THashList List;
      List.push_back(std::make_unique<THashInput>());
      List[0]->FileToHash = E.FileName;
      List[0]->Hashes.push_back({L"MD5 (128)", E.Digest});
      TChecksumFile Again = ParseChecksumFile(BuildChecksumFile(List, L"MD5 (128)"), false);
      if (Again.Entries.size() != 1 || Again.Entries[0].FileName != E.FileName || Again.Entries[0].Digest != E.Digest)
        std::abort();
    }
  }
  return 0;
}
