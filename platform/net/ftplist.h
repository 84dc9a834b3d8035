#pragma once
// The parser of FTP folder listings: LIST lines matched against a list of masks (Unix "ls -l"
// forms, MS-DOS/IIS forms, and masks a caller inserts), and MLSD lines by their facts. Lines are
// bytes as the server sent them (their encoding is the caller's business); names keep their
// bytes. Pure text rules, no Windows headers: the fuzz harness builds it natively.
//
// Mask syntax. A run of one of these letters is one field:
//   p  permissions: a word of at least 10 characters starting with one of "-dlbcpsD"
//   S  size (digits)          d  "<DIR>" or a size (MS-DOS)
//   D  day   M  month number   Y  year (2 or 4 digits)   H  hour   m  minute   s  second
//   T  month name: a word starting with an English three-letter name or one of the custom names
//   U  "hh:mm" (this year, or the last when that lies ahead) or a four-digit year
//   a  an optional "AM" or "PM" right here
//   n  the name: the rest of the line      N  the name: one word
// and these stand alone: "$" skips blanks (none or more), "!" skips a word and the blanks after
// it, "*" skips the rest of a word. Any other character must be there as it stands.
//
// Lines no mask takes are tried against the fixed formats of other systems: VMS (a long name on
// a line of its own is joined with the next), EPLF, NetWare, OS/2, z/OS data sets and AS/400
// objects. Their header and total lines are known and passed over; every other line no format
// reads is counted (Skipped), so that a listing is never shortened without a word.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TFTPListRec {
  std::string FileName;
  bool Directory = false;
  std::int64_t FileSize = 0;
  bool SizeGiven = false;  // the line gave FileSize (a folder's or a bare name's gives none)
  double FileTime = 0;     // TDateTime (days since 1899-12-30), 0 when the line gives no date
  std::string Permission;
  std::string OriginalLine;
  std::string Mask;    // the mask that parsed the line ("MLSD" for MLSD lines)
  std::string Unique;  // MLSD "unique" fact: the same for every name of one file or folder
  bool Link = false;   // MLSD "type=OS.unix=symlink" or "type=OS.unix=slink:TARGET"
  std::string LinkTarget;
};

class TFTPList {
 public:
  TFTPList();

  std::vector<std::string> Lines;  // raw listing lines
  std::vector<std::string> Masks;  // tried in order; the first that takes a whole line wins
  // Month names besides the English ones, as bytes, compared without ASCII case.
  std::string CustomMonthNames[12];
  // The date a listing without years is read against (year, month, day); today by default.
  int TodayYear = 0, TodayMonth = 0, TodayDay = 0;
  // MLSD times are UTC; this turns them into the local time the items carry (identity by default).
  std::function<double(double)> UTCToLocal;

  void Clear();  // lines and items
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFTPListRec& Items(int Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  std::vector<TFTPListRec>& ItemList() { return FItems; }
  // Parses Lines into the items (the items of an earlier parse are dropped). Lines no mask takes,
  // and the entries "." and "..", are not items.
  void ParseLines();
  void ParseMLSDLines();
  // Lines of the last parse that no format read (blank lines and known headers not counted).
  int Skipped() const { return FSkipped; }

  // One line against one mask; false when the mask does not take the whole line.
  bool ParseByMask(const std::string& Line, const std::string& Mask, TFTPListRec& Rec) const;
  // One MLSD line; false for "cdir"/"pdir" entries and lines without a name.
  bool ParseMLSDLine(const std::string& Line, TFTPListRec& Rec) const;
  // One line in a fixed format of another system (Mask "VMS", "EPLF", "NetWare", "OS/2", "z/OS",
  // "AS/400"); false when none reads it.
  bool ParseOtherFormat(const std::string& Line, TFTPListRec& Rec) const;
  // A header or total line of a known format, which is no item and no fault.
  static bool IsListingHeader(const std::string& Line);

 private:
  std::vector<TFTPListRec> FItems;
  int FSkipped = 0;
};

// Puts the listing format of French servers first (its mask, and the French month names as the
// custom ones), as the FTP reader does before it logs in.
void AddFrenchListingFormat(TFTPList& List);

// The serial day number (TDateTime) of a date and time; 0 for an invalid date (or one before 1601).
double FTPEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second);
