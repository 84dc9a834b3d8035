#pragma once
// The vocabulary every file-operation unit shares: what a run does (TOperationKind), what became
// of one item (TOperationStatus), the remembered answer to a recurring question
// (TActionOnQuestion) and one item of a run (TOperationItem).
//
// The ordinals of the kind and the status are written to the elevated worker's command file, so
// they are fixed; a status of 7 or more makes such a file invalid. Portable: no <windows.h>.
#include <cstdint>
#include <string>

enum TOperationKind : std::uint8_t { okCopy, okMove, okRecycle, okKill, okCreateShortcut };

// As a step result and as the stored status of an item:
//   osPending       handled, nothing to record / not processed yet
//   osErrorCancel   the run stops (never stored)
//   osElevate       hand the rest of the run to the elevated worker
//   osDone          done; the elevated worker leaves it alone
//   osElevateDelSrc the copy exists, only the source remains to be deleted (elevated)
//   osSkipped       skipped; the elevated worker leaves it alone
//   osRetryItem     accepted in a command file, treated like done
enum TOperationStatus : std::uint8_t {
  osPending,
  osErrorCancel,
  osElevate,
  osDone,
  osElevateDelSrc,
  osSkipped,
  osRetryItem
};
constexpr int OperationStatusCount = 7;

// aqSilent: do not ask, take the declining answer; aqConfirmOnce: do not ask, take the accepting
// answer; aqConfirmAll: ask every time (the start value of every policy).
enum TActionOnQuestion : std::uint8_t { aqSilent, aqConfirmOnce, aqConfirmAll };

struct TOperationItem {
  std::wstring SrcItem;   // full path of the source file or folder
  std::wstring DstItem;   // full path of the destination (unused by recycle and delete runs)
  std::int64_t Size = 0;  // bytes of a file of a copy or move run; 0 otherwise
  TOperationStatus OperationStatus = osPending;
};
