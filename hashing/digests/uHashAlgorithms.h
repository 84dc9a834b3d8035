#pragma once
// The 29 algorithms of the hash tool, described once: their column names (which are also the
// result names, the export headers and the base of checksum-file extensions), their settings
// keys and defaults, the check boxes and family labels of the settings page, the place of each in
// a file's result list, and how to make the digest. The hash tool's window, its worker, the
// exports, the benchmark and the tests all walk this table instead of keeping lists of their own.
// Also the records of one run (THashInput, THashResult) and THashDigester, one algorithm as a
// consumer of data with its result as upper-case hexadecimal. Portable: no <windows.h>.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/digests/DECCRC.h"
#include "hashing/digests/DECHashBase.h"

struct THashAlgorithmInfo {
  int Index;                   // table index 0..28 (settings page and column order)
  const wchar_t* ColumnName;   // "CRC (16)": column caption, THashResult::HashName, export header
  const wchar_t* SettingsKey;  // Boolean key of section "HashTool"
  bool DefaultOn;
  const wchar_t* CheckBoxName;
  const wchar_t* CheckCaption;
  const wchar_t* Family;                // the label the check box sits under
  int ResultPosition;                   // 1-based place in a file's result list
  const char* ShortName;                // the name the benchmark and the known-answer fixture use
  int CRCPreset;                        // 4 or 8 for the two CRCs, else 0
  std::unique_ptr<TDECHash> (*Make)();  // null for the two CRCs
};

constexpr int HashAlgorithmCount = 29;
const std::array<THashAlgorithmInfo, HashAlgorithmCount>& HashAlgorithms();
// The table in result-position order.
const std::array<const THashAlgorithmInfo*, HashAlgorithmCount>& HashAlgorithmsInResultOrder();
// By short name ("MD5", "WhirlpoolT") or by column name ("MD5 (128)"); null when unknown.
const THashAlgorithmInfo* FindHashAlgorithm(std::string_view ShortName);
const THashAlgorithmInfo* FindHashAlgorithmByColumn(std::wstring_view ColumnName);

// One algorithm fed with data in order; Finish gives the digest as upper-case hexadecimal (the
// CRCs padded to 4 or 8 digits) and makes the digester ready for a new message.
class THashDigester {
 public:
  explicit THashDigester(const THashAlgorithmInfo& Info);
  const THashAlgorithmInfo& Info() const { return FInfo; }
  void Update(const std::uint8_t* Data, std::size_t Size);
  std::wstring Finish();

 private:
  void Start();
  const THashAlgorithmInfo& FInfo;
  std::unique_ptr<TDECHash> FHash;
  TCRCDef FCRC{};
};

// The digest of a whole buffer as upper-case hexadecimal.
std::wstring HashOfBuffer(const THashAlgorithmInfo& Info, const void* Data, std::size_t Size);

struct THashResult {
  std::wstring HashName;   // the algorithm's column name
  std::wstring HashValue;  // upper-case hexadecimal
};
using THashResultArray = std::vector<THashResult>;

// One file of a run. The VirusTotal state is carried for the look-ups that follow a run.
struct THashInput {
  std::wstring FileToHash;
  int IconIndex = -1;
  std::wstring ErrorMsg;    // why the file could not be hashed; empty when it was
  THashResultArray Hashes;  // result-position order; empty until done or when it failed
  int VTResponseCode = 0, VTPositives = 0, VTTotal = 0, VTColIcon = 0;
  std::wstring VTPermalink, VTVerboseMsg, VTColText;
  int VTRetrieved = 0;
};
using THashList = std::vector<std::unique_ptr<THashInput>>;
