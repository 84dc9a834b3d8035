// A packer plug-in for the tests, with the ANSI packer exports, over a tiny format of its own:
// "QZPK\n", then per entry a line "name<TAB>size<TAB>dos-time<TAB>attributes\n" and size bytes.
// A line "!CORRUPT" makes ReadHeader fail with 12 (bad data); an entry named "fails.bin" fails
// to extract with 12 after writing part of its data. Built a second time without
// "GetPackerCaps" (QZ_NO_CAPS) for the incomplete plug-in.
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct THeader {
  char ArcName[260];
  char FileName[260];
  int Flags, PackSize, UnpSize, HostOS, FileCRC, FileTime, UnpVer, Method, FileAttr;
  char* CmtBuf;
  int CmtBufSize, CmtSize, CmtState;
};
struct TOpen {
  char* ArcName;
  int OpenMode, OpenResult;
  char* CmtBuf;
  int CmtBufSize, CmtSize, CmtState;
};
using TProcessDataProc = int(__stdcall*)(char*, int);

struct TArc {
  FILE* F = nullptr;
  long DataAt = 0;  // the current entry's data
  int Size = 0;
  std::string Name;
  TProcessDataProc Progress = nullptr;
};

bool ReadLine(FILE* F, std::string& L) {
  L.clear();
  int C;
  while ((C = fgetc(F)) != EOF && C != '\n') L += static_cast<char>(C);
  return C != EOF || !L.empty();
}

}  // namespace

extern "C" {

__declspec(dllexport) HANDLE __stdcall OpenArchive(TOpen* D) {
  FILE* F = fopen(D->ArcName, "rb");
  std::string L;
  if (!F || !ReadLine(F, L) || L != "QZPK") {
    if (F) fclose(F);
    D->OpenResult = F ? 13 : 15;
    return nullptr;
  }
  auto* A = new TArc;
  A->F = F;
  return A;
}

__declspec(dllexport) int __stdcall ReadHeader(HANDLE H, THeader* Hd) {
  auto* A = static_cast<TArc*>(H);
  std::string L;
  if (!ReadLine(A->F, L)) return 10;
  if (L == "!CORRUPT") return 12;
  char Name[260] = {};
  int Size = 0, Time = 0, Attr = 0;
  const size_t T1 = L.find('\t');
  if (T1 == std::string::npos || T1 >= sizeof(Name) ||
      sscanf(L.c_str() + T1 + 1, "%d\t%d\t%d", &Size, &Time, &Attr) != 3)
    return 13;
  memcpy(Name, L.data(), T1);
  memset(Hd, 0, sizeof(*Hd));
  strcpy(Hd->FileName, Name);
  Hd->PackSize = Hd->UnpSize = Size;
  Hd->FileTime = Time;
  Hd->FileAttr = Attr;
  Hd->HostOS = 3;
  Hd->Method = 48;
  A->DataAt = ftell(A->F);
  A->Size = Size;
  A->Name = Name;
  return 0;
}

__declspec(dllexport) int __stdcall ProcessFile(HANDLE H, int Operation, char*, char* DestName) {
  auto* A = static_cast<TArc*>(H);
  fseek(A->F, A->DataAt, SEEK_SET);
  if (Operation == 2 && DestName) {
    FILE* O = fopen(DestName, "wb");
    if (!O) return 16;
    for (int Done = 0; Done < A->Size;) {
      char Buf[4096];
      const int N = static_cast<int>(fread(Buf, 1, static_cast<size_t>(std::min(4096, A->Size - Done)), A->F));
      if (N <= 0) break;
      fwrite(Buf, 1, static_cast<size_t>(N), O);
      Done += N;
      if (A->Name == "fails.bin" && Done >= A->Size / 2) {
        fclose(O);
        return 12;
      }
      if (A->Progress && !A->Progress(DestName, N)) {
        fclose(O);
        return 21;
      }
    }
    fclose(O);
  }
  fseek(A->F, A->DataAt + A->Size, SEEK_SET);
  return 0;
}

__declspec(dllexport) int __stdcall CloseArchive(HANDLE H) {
  auto* A = static_cast<TArc*>(H);
  fclose(A->F);
  delete A;
  return 0;
}

__declspec(dllexport) void __stdcall SetProcessDataProc(HANDLE H, TProcessDataProc P) {
  if (H && H != INVALID_HANDLE_VALUE) static_cast<TArc*>(H)->Progress = P;
}

#ifndef QZ_NO_CAPS
__declspec(dllexport) int __stdcall GetPackerCaps() { return 4 | 64; }
#endif

__declspec(dllexport) BOOL __stdcall CanYouHandleThisFile(char* FileName) {
  FILE* F = fopen(FileName, "rb");
  if (!F) return FALSE;
  char M[5] = {};
  const bool Ok = fread(M, 1, 4, F) == 4 && memcmp(M, "QZPK", 4) == 0;
  fclose(F);
  return Ok;
}
}
