#pragma once
// The text side of the breadcrumb bar, kept apart from its windows so that it can be tested and
// fuzzed natively: which kind of location a typed or given text is, the text crumbs of an FTP
// address and of a folder inside a container file (an archive), the caption a crumb shows, and
// where the crumb strip scrolls to so that the innermost crumb stays in view.
//
// A location given as text is one of three kinds: an existing file-system item (shown through
// its PIDL), an FTP address ("FTP" at the first or second character, so ftp://, ftps:// and
// sftp:// all qualify), or a path that runs through an existing file into folders inside it.
#include <functional>
#include <string>
#include <vector>

namespace qzcrumb {

// One text crumb: the path it stands for (root-relative, with a leading and a trailing
// separator) and the text it shows.
struct TTextCrumb {
  std::wstring Path;
  std::wstring DisplayText;
};

// What the file system holds at a path (injected, so the walk can be tested without files).
enum class TPathKind { None, Folder, File };
using TPathKindFn = std::function<TPathKind(const std::wstring& Path)>;

bool IsFTPUrl(const std::wstring& Value);

// The crumbs of an FTP address: the site (scheme and host) at "/", then one crumb per folder.
// BarPath receives the address less one trailing "/".
std::vector<TTextCrumb> FTPCrumbs(const std::wstring& Url, std::wstring& BarPath);

// Where a container path splits: Base is the container file (or, when the walk meets an
// existing folder before any file, that folder), Rest the part inside it. False when the walk
// reaches a root without meeting anything (the bar then keeps its crumbs).
struct TContainerSplit {
  std::wstring Base;
  std::wstring Rest;
};
bool SplitContainerPath(const std::wstring& Value, const TPathKindFn& Kind, TContainerSplit& Split);

// The text crumbs of the part inside a container: one per folder, each with the in-container
// path of its folder ("\a\", "\a\b\"). Rest is cut to 260 characters.
std::vector<TTextCrumb> ContainerCrumbs(const std::wstring& Rest);

// The caption of a crumb: its display text with every "&" doubled; when that text is blank, the
// last component of the crumb's path.
std::wstring CrumbCaption(const std::wstring& DisplayText, const std::wstring& Path);

// The scroll position of the crumb strip: 0 when it fits, else so that its right end shows.
int CrumbScrollPosition(int StripWidth, int ViewWidth);

// What "go" in the edit box makes of a typed text before it is looked up: trimmed and without
// surrounding double quotes (environment variables are expanded by the caller).
std::wstring NormaliseTypedPath(const std::wstring& Typed);

}  // namespace qzcrumb
