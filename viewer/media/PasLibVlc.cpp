// libVLC loaded at run time and its player control; see PasLibVlc.h.
#include "viewer/media/PasLibVlc.h"

#include <map>

#include "platform/rtl/SysUtils.h"

namespace {

// Private message that Callback posts to the player window; WndProc answers it by draining the
// queue on the window's thread.
constexpr UINT WM_VLCEVENTS = WM_APP + 0x1C3;

// Guards the map of libraries, because Load and UnloadAll may run on different threads.
std::mutex GLibrariesLock;
// A function-local static, built at first use. Keys are lower-cased folders without trailing
// slashes, so "C:\VLC\" and "c:\vlc" share one entry.
std::map<std::wstring, std::shared_ptr<TLibVlc>>& Libraries() {
  static std::map<std::wstring, std::shared_ptr<TLibVlc>> M;
  return M;
}

// Strips every trailing separator: "C:\VLC\\/" becomes "C:\VLC". A string made only of separators
// becomes empty, which Load refuses.
std::wstring WithoutSlash(std::wstring S) {
  while (!S.empty() && (S.back() == L'\\' || S.back() == L'/')) S.pop_back();
  return S;
}

// The six events each player attaches in MakePlayer and detaches in ReleasePlayer. Both walk this
// one array, so the two stay paired, and Deliver has a case for each.
const int kEvents[] = {libvlc_MediaPlayerSeekableChanged, libvlc_MediaPlayerPlaying,
                       libvlc_MediaPlayerEndReached,      libvlc_MediaPlayerEncounteredError,
                       libvlc_MediaPlayerLengthChanged,   libvlc_MediaPlayerTimeChanged};

}  // namespace

// --- TLibVlc ---

TLibVlc::~TLibVlc() {
  // Runs when the last shared_ptr goes: for a library Load refused, or once UnloadAll has dropped
  // the map's reference and no player holds one.
  if (FModule) FreeLibrary(FModule);
}

std::shared_ptr<TLibVlc> TLibVlc::Load(const std::wstring& Folder, std::wstring& Error) {
  Error.clear();
  const std::wstring Dir = WithoutSlash(Folder);
  if (Dir.empty()) {
    Error = L"No folder for libvlc.dll";
    return nullptr;
  }
  const std::wstring Key = LowerCase(Dir);
  // Held through the load and the binding, so two callers for the same folder cannot both load it
  // and insert it.
  std::lock_guard<std::mutex> Lock(GLibrariesLock);
  // A cached library is handed back without checking the file again, and Error stays empty.
  if (auto It = Libraries().find(Key); It != Libraries().end()) return It->second;
  const std::wstring File = Dir + L"\\libvlc.dll";
  if (GetFileAttributesW(File.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Error = File + L" not found";
    return nullptr;
  }
  // The library's own folder first, for libvlccore.dll beside it.
  HMODULE M = LoadLibraryExW(File.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!M) {
    Error = File + L": " + SysErrorMessage(GetLastError());
    return nullptr;
  }
  std::shared_ptr<TLibVlc> L(new TLibVlc());
  L->FModule = M;
  L->FFolder = Dir;
  std::wstring Missing;
// Expanded once per entry of QZ_LIBVLC_FUNCTIONS. Each pointer is bound, and the name of each
// missing export is added to a comma-separated list.
#define QZ_LIBVLC_BIND(Member, Type, Name)                                                         \
  L->Member = reinterpret_cast<libvlc_fn::Type>(reinterpret_cast<void*>(GetProcAddress(M, Name))); \
  if (!L->Member) Missing += (Missing.empty() ? L"" : L", ") + UTF8ToString(Name);
  QZ_LIBVLC_FUNCTIONS(QZ_LIBVLC_BIND)
#undef QZ_LIBVLC_BIND
  if (!Missing.empty()) {
    Error = File + L" lacks " + Missing;
    return nullptr;  // the module is freed with L
  }
  // Only a fully bound library goes into the map.
  Libraries()[Key] = L;
  return L;
}

void TLibVlc::UnloadAll() {
  std::lock_guard<std::mutex> Lock(GLibrariesLock);
  // Drops only the map's references; each module is freed when the last player holding it lets go.
  Libraries().clear();
}

std::wstring TLibVlc::InstalledFolder() {
  HKEY K = nullptr;
  // No key gives an empty folder, which LoadDefault reports as VLC not being installed.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\VideoLAN\\VLC", 0, KEY_READ, &K) != ERROR_SUCCESS) return {};
  std::wstring Result;
  DWORD Type = 0, Size = 0;
  // The first query only sizes the value. It goes on only for string types holding at least one
  // wide character.
  if (RegQueryValueExW(K, L"InstallDir", nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS &&
      (Type == REG_SZ || Type == REG_EXPAND_SZ) && Size >= sizeof(wchar_t)) {
    // Size is in bytes: for example, 24 bytes gives a buffer of 12 wide characters.
    std::wstring V(Size / sizeof(wchar_t), L'\0');
    if (RegQueryValueExW(K, L"InstallDir", nullptr, &Type, reinterpret_cast<BYTE*>(V.data()), &Size) == ERROR_SUCCESS) {
      // Cuts at the first stored null, so a terminator written into the value is not kept.
      V.resize(wcsnlen(V.c_str(), V.size()));
      Result = V;
    }
  }
  RegCloseKey(K);
  return Result;
}

std::string TLibVlc::Version() const {
  const char* V = get_version ? get_version() : nullptr;
  return V ? V : "";
}

// --- TPasLibVlc ---

bool TPasLibVlc::LoadFrom(const std::wstring& Folder) {
  // The error is replaced on every attempt. A failure also drops the library loaded before.
  FLibrary = TLibVlc::Load(Folder, FLoadError);
  return FLibrary != nullptr;
}

bool TPasLibVlc::LoadDefault() {
  const std::wstring Folder = TLibVlc::InstalledFolder();
  if (Folder.empty()) {
    // Reset so Library() does not keep handing out an earlier library after this failure.
    FLibrary.reset();
    FLoadError = L"VLC is not installed (no \"InstallDir\" in HKEY_LOCAL_MACHINE\\Software\\VideoLAN\\VLC)";
    return false;
  }
  return LoadFrom(Folder);
}

// --- TPasLibVlcPlayer ---

// Events handed from libVLC's threads to the window's: copied under the lock, the window told
// by a message, which drains the queue. Outlives the player while a callback may still run.
struct TPasLibVlcPlayer::TQueue {
  std::mutex Lock;
  std::deque<libvlc_event_t> Events;
  // Set by MakePlayer and cleared by ReleasePlayer. Callback posts only while it is non-null.
  HWND Window = nullptr;
};

TPasLibVlcPlayer::TPasLibVlcPlayer(TComponent* AOwner, std::shared_ptr<TLibVlc> Library)
    : TCustomControl(AOwner), FLibrary(std::move(Library)), FQueue(std::make_shared<TQueue>()) {
  SetColor(clBlack);
}

TPasLibVlcPlayer::~TPasLibVlcPlayer() {
  *FAlive = false;
  ReleasePlayer();
}

void TPasLibVlcPlayer::ReleasePlayer() {
  if (FPlayer) {
    // Detached first: no callback runs once this returns.
    if (libvlc_event_manager_t* EM = FLibrary->media_player_event_manager(FPlayer))
      for (int E : kEvents) FLibrary->event_detach(EM, E, &TPasLibVlcPlayer::Callback, FQueue.get());
    FLibrary->media_player_stop(FPlayer);
    FLibrary->media_player_release(FPlayer);
    FPlayer = nullptr;
  }
  if (FInstance) {
    FLibrary->release(FInstance);
    FInstance = nullptr;
  }
  // Drops events already queued and stops further posts, so WndProc sees no events from the
  // released player.
  std::lock_guard<std::mutex> Lock(FQueue->Lock);
  FQueue->Events.clear();
  FQueue->Window = nullptr;
}

void TPasLibVlcPlayer::Callback(const libvlc_event_t* Event, void* Data) {
  auto* Q = static_cast<TQueue*>(Data);
  std::lock_guard<std::mutex> Lock(Q->Lock);
  // Posts only when the queue goes from empty to non-empty. Example: three events before the
  // window runs give one message, and Deliver then loops three times.
  const bool Post = Q->Events.empty();
  // Copied, because the library's record is valid only during this call.
  Q->Events.push_back(*Event);
  if (Post && Q->Window) PostMessageW(Q->Window, WM_VLCEVENTS, 0, 0);
}

bool TPasLibVlcPlayer::MakePlayer() {
  if (FPlayer) return true;
  // Built-in options first, then StartOptions, in the order given.
  std::vector<std::string> Args{"--no-video-title-show", "--snapshot-format=" + SnapshotFormat};
  if (!OsdShow) Args.push_back("--no-osd");
  // Subtitles stay off until one is chosen: none is loaded from beside the file.
  if (!SpuShow) Args.push_back("--no-sub-autodetect-file");
  Args.insert(Args.end(), StartOptions.begin(), StartOptions.end());
  std::vector<const char*> Argv;
  for (const auto& A : Args) Argv.push_back(A.c_str());
  // Argv points into Args' strings, which live until the function returns.
  FInstance = FLibrary->new_(static_cast<int>(Argv.size()), Argv.data());
  if (!FInstance) {
    const char* E = FLibrary->errmsg();
    // errmsg may give null or an empty text, so a fixed message stands in.
    FLoadErrorText = E && *E ? UTF8ToString(E) : L"libVLC could not be started (libvlc_new failed)";
    return false;
  }
  FPlayer = FLibrary->media_player_new(FInstance);
  if (!FPlayer) {
    const char* E = FLibrary->errmsg();
    FLoadErrorText = E && *E ? UTF8ToString(E) : L"libVLC made no player (libvlc_media_player_new failed)";
    return false;
  }
  // Handle() gives this control's window, so libVLC draws into it.
  FLibrary->media_player_set_hwnd(FPlayer, Handle());
  // Mouse and keys go to this window, not to libVLC's own: clicks and moves reach the player.
  FLibrary->video_set_mouse_input(FPlayer, 0);
  FLibrary->video_set_key_input(FPlayer, 0);
  {
    // The window is set before attaching, so even the first event can post its message.
    std::lock_guard<std::mutex> Lock(FQueue->Lock);
    FQueue->Window = Handle();
  }
  if (libvlc_event_manager_t* EM = FLibrary->media_player_event_manager(FPlayer))
    for (int E : kEvents) FLibrary->event_attach(EM, E, &TPasLibVlcPlayer::Callback, FQueue.get());
  return true;
}

void TPasLibVlcPlayer::Play(const std::wstring& Path, const std::vector<std::string>& Options, int TimeoutMs) {
  FLoadErrorText.clear();
  if (!MakePlayer()) return;
  const bool IsAddress = Path.find(L"://") != std::wstring::npos;
  libvlc_media_t* Media = IsAddress ? FLibrary->media_new_location(FInstance, UTF8Encode(Path).c_str())
                                    : FLibrary->media_new_path(FInstance, UTF8Encode(Path).c_str());
  if (!Media) {
    const char* E = FLibrary->errmsg();
    FLoadErrorText = E && *E ? UTF8ToString(E) : L"libVLC refused the medium " + Path;
    return;
  }
  // These options apply only to this medium, unlike the instance's StartOptions.
  for (const auto& O : Options) FLibrary->media_add_option(Media, O.c_str());
  FLibrary->media_player_set_media(FPlayer, Media);
  FLibrary->media_release(Media);  // the player holds its own reference
  FLibrary->media_player_play(FPlayer);
  // Polls every 10 ms. With TimeoutMs 0 the state is read once before the loop ends.
  const ULONGLONG Until = GetTickCount64() + static_cast<ULONGLONG>(TimeoutMs);
  for (;;) {
    const libvlc_state_t S = GetState();
    if (S != libvlc_NothingSpecial && S != libvlc_Opening) break;
    if (GetTickCount64() >= Until) break;
    Sleep(10);
  }
}

void TPasLibVlcPlayer::Resume() {
  if (FPlayer) FLibrary->media_player_set_pause(FPlayer, 0);
}

void TPasLibVlcPlayer::Pause() {
  if (FPlayer) FLibrary->media_player_set_pause(FPlayer, 1);
}

void TPasLibVlcPlayer::Stop(int TimeoutMs) {
  if (!FPlayer) return;
  // Measured from before the stop call, so the call's own duration counts toward the timeout.
  const ULONGLONG Until = GetTickCount64() + static_cast<ULONGLONG>(TimeoutMs);
  FLibrary->media_player_stop(FPlayer);
  while (IsPlaying() && GetTickCount64() < Until) Sleep(10);
}

libvlc_state_t TPasLibVlcPlayer::GetState() const {
  return FPlayer ? FLibrary->media_player_get_state(FPlayer) : libvlc_NothingSpecial;
}

int64_t TPasLibVlcPlayer::GetVideoPosInMs() const { return FPlayer ? FLibrary->media_player_get_time(FPlayer) : 0; }

void TPasLibVlcPlayer::SetVideoPosInMs(int64_t Value) {
  if (FPlayer) FLibrary->media_player_set_time(FPlayer, Value);
}

int64_t TPasLibVlcPlayer::GetVideoLenInMs() const { return FPlayer ? FLibrary->media_player_get_length(FPlayer) : 0; }

int TPasLibVlcPlayer::GetVideoWidth() const {
  unsigned W = 0, H = 0;
  // A nonzero answer is a failure and gives 0. Num 0 asks for the first video output; the height
  // is read but not returned.
  if (!FPlayer || FLibrary->video_get_size(FPlayer, 0, &W, &H) != 0) return 0;
  return static_cast<int>(W);
}

int TPasLibVlcPlayer::GetAudioVolume() const { return FPlayer ? FLibrary->audio_get_volume(FPlayer) : 0; }

void TPasLibVlcPlayer::SetAudioVolume(int Value) {
  if (FPlayer) FLibrary->audio_set_volume(FPlayer, Value);
}

std::wstring TPasLibVlcPlayer::ErrorText() const {
  const char* E = FLibrary ? FLibrary->errmsg() : nullptr;
  // The general text also stands when no library is set.
  return E && *E ? UTF8ToString(E) : std::wstring(L"libVLC could not play the medium");
}

void TPasLibVlcPlayer::Deliver() {
  // A local copy, so the flag can still be read after a handler has destroyed this player and its
  // members.
  const std::shared_ptr<bool> Alive = FAlive;
  for (;;) {
    libvlc_event_t E;
    {
      std::lock_guard<std::mutex> Lock(FQueue->Lock);
      if (FQueue->Events.empty()) return;
      E = FQueue->Events.front();
      FQueue->Events.pop_front();
    }
    switch (E.type) {
      case libvlc_MediaPlayerSeekableChanged:
        if (OnMediaPlayerSeekableChanged)
          OnMediaPlayerSeekableChanged(E.u.media_player_seekable_changed.new_seekable != 0);
        break;
      case libvlc_MediaPlayerPlaying:
        if (OnMediaPlayerPlaying) OnMediaPlayerPlaying();
        break;
      case libvlc_MediaPlayerEndReached:
        if (OnMediaPlayerEndReached) OnMediaPlayerEndReached();
        break;
      case libvlc_MediaPlayerEncounteredError:
        if (OnMediaPlayerEncounteredError) OnMediaPlayerEncounteredError();
        break;
      case libvlc_MediaPlayerLengthChanged:
        if (OnMediaPlayerLengthChanged) OnMediaPlayerLengthChanged(E.u.media_player_length_changed.new_length);
        break;
      case libvlc_MediaPlayerTimeChanged:
        if (OnMediaPlayerTimeChanged) OnMediaPlayerTimeChanged(E.u.media_player_time_changed.new_time);
        break;
      default: break;
    }
    // Checked after every handler, before FQueue of a freed player is touched again.
    if (!*Alive) return;  // a handler freed the player
  }
}

bool TPasLibVlcPlayer::WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) {
  // Posted by Callback; one message drains everything queued so far.
  if (Msg == WM_VLCEVENTS) {
    Deliver();
    Result = 0;
    return true;
  }
  return TCustomControl::WndProc(Msg, W, L, Result);
}
