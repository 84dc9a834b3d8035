// Portable: TStrings and TStringList (no Windows; file loading goes through TFileStream, which
// lives in StringListFiles.cpp).
#include <algorithm>

#include "platform/rtl/Classes.h"

// ---------------------------------------------------------------------------------------------
// TStrings
// ---------------------------------------------------------------------------------------------

void TStrings::Error(const wchar_t* Msg, int Data) const {
  // The number is appended to the message: "List index out of bounds (7)".
  throw EStringListError(std::wstring(Msg) + L" (" + IntToStr(Data) + L")");
}

void TStrings::InsertObject(int Index, const std::wstring& S, void* AObject) {
  // A descendant needs only Insert and PutObject to get InsertObject, and Add and PutObject to get
  // AddObject.
  Insert(Index, S);
  PutObject(Index, AObject);
}

int TStrings::Add(const std::wstring& S) {
  int i = Count();
  Insert(i, S);
  return i;
}

int TStrings::AddObject(const std::wstring& S, void* AObject) {
  int i = Add(S);
  PutObject(i, AObject);
  return i;
}

// The default comparison ignores case, and IndexOf and IndexOfName match through it, so an
// override changes how they match.
int TStrings::CompareStrings(const std::wstring& S1, const std::wstring& S2) const { return AnsiCompareText(S1, S2); }

int TStrings::IndexOf(const std::wstring& S) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const void* AObject) const {
  for (int i = 0, n = Count(); i < n; ++i)
    if (GetItemObject(i) == AObject) return i;
  return -1;
}

void TStrings::Exchange(int Index1, int Index2) {
  // Both strings and objects are copied before anything is written, so the second Put does not see
  // the first one's result.
  std::wstring s1 = Get(Index1), s2 = Get(Index2);
  void* o1 = GetItemObject(Index1);
  void* o2 = GetItemObject(Index2);
  Put(Index1, s2);
  PutObject(Index1, o2);
  Put(Index2, s1);
  PutObject(Index2, o1);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  // NewIndex counts in the list after the deletion: Move(0, 2) on [a, b, c] deletes a, then
  // inserts at 2, giving [b, c, a]. The update bracket lets listeners see one change.
  BeginUpdate();
  try {
    std::wstring s = Get(CurIndex);
    void* o = GetItemObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AddStrings(const TStrings& Strings) {
  BeginUpdate();
  // Object pointers are copied along with the strings, so both lists then refer to the same
  // objects.
  for (int i = 0, n = Strings.Count(); i < n; ++i) AddObject(Strings.Get(i), Strings.GetItemObject(i));
  EndUpdate();
}

void TStrings::AddStrings(const std::vector<std::wstring>& Strings) {
  BeginUpdate();
  for (const auto& s : Strings) Add(s);
  EndUpdate();
}

void TStrings::Assign(const TStrings& Source) {
  // Without this guard, Clear would empty the source before copying it.
  if (&Source == this) return;
  BeginUpdate();
  Clear();
  // The delimiter, quote, separator and line-break settings are copied too, not only the lines.
  Delimiter = Source.Delimiter;
  QuoteChar = Source.QuoteChar;
  NameValueSeparator = Source.NameValueSeparator;
  StrictDelimiter = Source.StrictDelimiter;
  LineBreak = Source.LineBreak;
  WriteBOM = Source.WriteBOM;
  for (int i = 0, n = Source.Count(); i < n; ++i) AddObject(Source.Get(i), Source.GetItemObject(i));
  EndUpdate();
}

bool TStrings::Equals(const TStrings& Other) const {
  // Strings are compared exactly, so case matters here even where CompareStrings ignores it;
  // objects are not compared.
  if (Count() != Other.Count()) return false;
  for (int i = 0, n = Count(); i < n; ++i)
    if (Get(i) != Other.Get(i)) return false;
  return true;
}

std::vector<std::wstring> TStrings::ToStringArray() const {
  std::vector<std::wstring> r;
  r.reserve(static_cast<size_t>(Count()));
  for (int i = 0, n = Count(); i < n; ++i) r.push_back(Get(i));
  return r;
}

// ---- Name=Value ------------------------------------------------------------------------------

std::wstring TStrings::Names(int Index) const {
  std::wstring s = Get(Index);
  // The split is at the first separator, so "a=b=c" has name "a" and value "b=c". A line without a
  // separator has an empty name and value.
  size_t p = s.find(NameValueSeparator);
  return p == std::wstring::npos ? std::wstring() : s.substr(0, p);
}

std::wstring TStrings::ValueFromIndex(int Index) const {
  std::wstring s = Get(Index);
  size_t p = s.find(NameValueSeparator);
  return p == std::wstring::npos ? std::wstring() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int Index, const std::wstring& Value) {
  // An empty value deletes the line instead of storing "name=".
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
    return;
  }
  // A negative index appends a new empty line, so its name is empty and it becomes "=" plus Value.
  if (Index < 0) Index = Add(std::wstring());
  Put(Index, Names(Index) + NameValueSeparator + Value);
}

int TStrings::IndexOfName(const std::wstring& Name) const {
  for (int i = 0, n = Count(); i < n; ++i) {
    std::wstring s = Get(i);
    size_t p = s.find(NameValueSeparator);
    // Lines without a separator never match, even when Name is empty.
    if (p != std::wstring::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

std::wstring TStrings::Values(const std::wstring& Name) const {
  int i = IndexOfName(Name);
  return i >= 0 ? ValueFromIndex(i) : std::wstring();
}

void TStrings::SetValues(const std::wstring& Name, const std::wstring& Value) {
  int i = IndexOfName(Name);
  // As with SetValueFromIndex, an empty value removes the entry.
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  if (i < 0)
    Add(Name + NameValueSeparator + Value);
  else
    Put(i, Name + NameValueSeparator + Value);
}

// ---- Text ------------------------------------------------------------------------------------

std::wstring TStrings::Text() const {
  std::wstring r;
  // Every line, the last included, is followed by LineBreak. An empty list gives empty text.
  for (int i = 0, n = Count(); i < n; ++i) {
    r += Get(i);
    r += LineBreak;
  }
  return r;
}

void TStrings::SetText(std::wstring_view Value) {
  BeginUpdate();
  try {
    Clear();
    size_t i = 0, n = Value.size();
    while (i < n) {
      size_t s = i;
      while (i < n && Value[i] != L'\r' && Value[i] != L'\n') ++i;
      Add(std::wstring(Value.substr(s, i - s)));
      if (i < n && Value[i] == L'\r') ++i;
      if (i < n && Value[i] == L'\n') ++i;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- Delimited and comma text ----------------------------------------------------------------

namespace {

std::wstring JoinDelimited(const TStrings& L, wchar_t Delim, wchar_t Quote, bool Strict) {
  int n = L.Count();
  // A lone empty item becomes two quote characters so that it differs from an empty list, which
  // joins to nothing.
  if (n == 1 && L.Get(0).empty()) return std::wstring(2, Quote);
  std::wstring r;
  for (int i = 0; i < n; ++i) {
    std::wstring s = L.Get(i);
    bool quote = false;
    for (wchar_t c : s) {
      // An item is quoted when it holds the quote, the delimiter or a NUL, or, when not strict,
      // any space or control character: a b becomes "a b".
      if (c == Quote || c == Delim || c == 0 || (!Strict && c <= L' ')) {
        quote = true;
        break;
      }
    }
    if (i > 0) r += Delim;
    r += quote ? AnsiQuotedStr(s, Quote) : s;
  }
  return r;
}

void SplitDelimited(TStrings& L, std::wstring_view V, wchar_t Delim, wchar_t Quote, bool Strict) {
  L.BeginUpdate();
  try {
    L.Clear();
    size_t p = 0, n = V.size();
    // Blanks are characters 1 to space; a NUL is not a blank.
    auto isBlank = [&](size_t k) { return k < n && V[k] >= 1 && V[k] <= L' '; };
    if (!Strict)
      while (isBlank(p)) ++p;
    while (p < n) {
      std::wstring s;
      if (V[p] == Quote) {
        s = AnsiExtractQuotedStr(V, p, Quote);
      } else {
        size_t s0 = p;
        while (p < n && ((!Strict && V[p] > L' ') || (Strict && V[p] != 0)) && V[p] != Delim) ++p;
        s.assign(V.substr(s0, p - s0));
      }
      L.Add(s);
      if (!Strict)
        while (isBlank(p)) ++p;
      if (p < n && V[p] == Delim) {
        // A delimiter as the last character adds a trailing empty item: "a," gives a and an empty
        // string.
        if (p + 1 == n) L.Add(std::wstring());
        do {
          ++p;
        } while (!Strict && isBlank(p));
      } else if (p < n && Strict && V[p] == 0) {
        ++p;  // an embedded NUL ends an item
      } else if (p < n && !Strict && V[p] < 1) {
        // When not strict, a NUL between items is skipped.
        ++p;
      }
    }
  } catch (...) {
    L.EndUpdate();
    throw;
  }
  L.EndUpdate();
}

}  // namespace

// CommaText always uses comma, double quote and non-strict splitting, whatever Delimiter,
// QuoteChar and StrictDelimiter hold.
std::wstring TStrings::CommaText() const { return JoinDelimited(*this, L',', L'"', false); }
void TStrings::SetCommaText(std::wstring_view Value) { SplitDelimited(*this, Value, L',', L'"', false); }
std::wstring TStrings::DelimitedText() const { return JoinDelimited(*this, Delimiter, QuoteChar, StrictDelimiter); }
void TStrings::SetDelimitedText(std::wstring_view Value) {
  SplitDelimited(*this, Value, Delimiter, QuoteChar, StrictDelimiter);
}

// ---- Streams ---------------------------------------------------------------------------------

void TStrings::LoadFromStream(TStream& Stream, const TEncoding* AEncoding) {
  // Only the bytes from the current position to the end are read; a negative remainder reads
  // nothing.
  int64 size = Stream.GetSize() - Stream.GetPosition();
  std::string bytes(static_cast<size_t>(std::max<int64>(size, 0)), '\0');
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<int64>(bytes.size()));
  const TEncoding* enc = AEncoding;
  // GetBufferEncoding may replace enc and returns how many leading preamble bytes to skip. The
  // encoding it settles on is kept in FEncoding so that SaveToStream writes the same one back.
  size_t skip = TEncoding::GetBufferEncoding(bytes, enc, TEncoding::Default());
  FEncoding = enc;
  SetText(enc->GetString(std::string_view(bytes).substr(skip)));
}

void TStrings::SaveToStream(TStream& Stream, const TEncoding* AEncoding) const {
  const std::wstring text = Text();
  // The encoding asked for wins, then the one found on loading, then the default.
  const TEncoding* enc = AEncoding ? AEncoding : (FEncoding ? FEncoding : TEncoding::Default());
  bool switched = false;
  if (!AEncoding && !enc->IsUnicode() && !CanEncode(text, enc->CodePage())) {
    // No encoding asked for and the text does not fit the code page: UTF-8 with its mark keeps
    // every character and reads back through the mark.
    enc = TEncoding::UTF8();
    switched = true;
  }
  std::string out;
  // A preamble is written when WriteBOM is set or when the encoding was switched to UTF-8.
  if (WriteBOM || switched) out = enc->GetPreamble();
  out += enc->GetBytes(text);
  if (!out.empty()) Stream.WriteBuffer(out.data(), static_cast<int64>(out.size()));
}

// ---------------------------------------------------------------------------------------------
// TStringList
// ---------------------------------------------------------------------------------------------

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  // Owned objects are freed only through FreeObject, which also requires ObjectDeleter to be set.
  if (FOwnsObjects)
    for (auto& it : FList) FreeObject(it.Obj);
}

void TStringList::FreeObject(void* Obj) {
  if (Obj && FOwnsObjects && ObjectDeleter) ObjectDeleter(Obj);
}

void TStringList::Changed() {
  // Inside BeginUpdate/EndUpdate, single changes are not reported.
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

void TStringList::EndUpdate() {
  TStrings::EndUpdate();
  // Once the update count is back at zero, one Changed reports the whole batch.
  if (FUpdateCount == 0) Changed();
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count()) Error(L"List index out of bounds", Index);
}

std::wstring TStringList::Get(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].S;
}

void* TStringList::GetItemObject(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].Obj;
}

void TStringList::Put(int Index, const std::wstring& S) {
  // Replacing a string could break the sorted order, so it is refused; PutObject stays allowed
  // because objects do not affect order.
  if (FSorted) throw EStringListError(L"Operation not allowed on sorted list");
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].S = S;
  Changed();
}

void TStringList::PutObject(int Index, void* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].Obj = AObject;
  Changed();
}

void TStringList::InsertItem(int Index, const std::wstring& S, void* AObject) {
  Changing();
  // There is no bounds check here: InsertObject checks the index, and AddObject takes it from
  // Count or Find.
  FList.insert(FList.begin() + Index, Item{S, AObject});
  Changed();
}

void TStringList::Insert(int Index, const std::wstring& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const std::wstring& S, void* AObject) {
  if (FSorted) throw EStringListError(L"Operation not allowed on sorted list");
  if (Index < 0 || Index > Count()) Error(L"List index out of bounds", Index);
  InsertItem(Index, S, AObject);
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  // The object is taken before the erase and freed after it, so the deleter runs once the item is
  // gone from the list.
  void* obj = FList[static_cast<size_t>(Index)].Obj;
  FList.erase(FList.begin() + Index);
  FreeObject(obj);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list sends no notifications.
  if (FList.empty()) return;
  Changing();
  std::vector<Item> old;
  // The items are swapped out first, so a deleter that reaches this list already finds it empty.
  old.swap(FList);
  if (FOwnsObjects)
    for (auto& it : old) FreeObject(it.Obj);
  Changed();
}

int TStringList::Add(const std::wstring& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const std::wstring& S, void* AObject) {
  int index;
  // An unsorted list appends. A sorted one inserts where Find points, and Duplicates is consulted
  // only there.
  if (!FSorted) {
    index = Count();
  } else if (Find(S, index)) {
    switch (Duplicates) {
      case dupIgnore: return index;
      case dupError: throw EStringListError(L"String list does not allow duplicates");
      case dupAccept: break;
    }
  }
  InsertItem(index, S, AObject);
  return index;
}

int TStringList::CompareStrings(const std::wstring& S1, const std::wstring& S2) const {
  return FCaseSensitive ? CompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

bool TStringList::Find(const std::wstring& S, int& Index) const {
  // Binary search over items kept in CompareStrings order. On a miss, Index is the insertion
  // point: searching b in [a, c] gives 1.
  int l = 0, h = Count() - 1;
  bool found = false;
  while (l <= h) {
    int i = l + (h - l) / 2;
    int c = CompareStrings(FList[static_cast<size_t>(i)].S, S);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        found = true;
        // With dupAccept the search goes on left to the first equal item: b in [b, b, b] gives 0,
        // while other modes stop at 1.
        if (Duplicates != dupAccept) l = i;
      }
    }
  }
  Index = l;
  return found;
}

int TStringList::IndexOf(const std::wstring& S) const {
  // Unsorted lists fall back to a linear scan.
  if (!FSorted) return TStrings::IndexOf(S);
  int i;
  return Find(S, i) ? i : -1;
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  // String and object move together, with a single change notification.
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
  Changed();
}

void TStringList::Sort() {
  Changing();
  // stable_sort keeps equal strings in their current order.
  std::stable_sort(FList.begin(), FList.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.S, b.S) < 0; });
  Changed();
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  // A sorted list, or one with fewer than two items, is left as it is.
  if (FSorted || Count() < 2) return;
  Changing();
  // The comparer addresses items by index; sort a permutation, then apply it.
  std::vector<int> idx(FList.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
  // FList stays untouched while sorting, so the comparer always sees the items at their original
  // indexes.
  std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return Compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(FList.size());
  for (int i : idx) sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
  FList.swap(sorted);
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Turning sorting on sorts once; turning it off keeps the current order.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  // The order depends on the comparison, so a sorted list is sorted again under the new case rule.
  if (FSorted) Sort();
}
