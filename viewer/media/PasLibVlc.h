#pragma once
// libVLC loaded at run time and a player control over it, what the libVLC back-end needs of a
// binding: the library taken from a folder (or from the installed VLC), refused as a whole when
// it lacks any function the back-end calls; a control in whose window libVLC draws, which
// starts its own libVLC instance with the options given, plays one medium at a time and turns
// libVLC's callbacks (which come on libVLC's threads) into events on the window's thread.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "viewer/media/LibVlcApi.h"

class TLibVlc {
 public:
  ~TLibVlc();
  TLibVlc(const TLibVlc&) = delete;
  TLibVlc& operator=(const TLibVlc&) = delete;

  // "libvlc.dll" of Folder (its own folder first for the libraries it needs). nil, with Error
  // saying why, when the file is missing, does not load or lacks one of the functions. A
  // library once loaded stays for the life of the process (libVLC's threads may outlive a
  // player) and is handed out again.
  static std::shared_ptr<TLibVlc> Load(const std::wstring& Folder, std::wstring& Error);
  // The installed VLC's folder: "InstallDir" of HKEY_LOCAL_MACHINE "Software\VideoLAN\VLC"
  // (empty when there is none).
  static std::wstring InstalledFolder();
  // Frees every library loaded; only when no player of them is left (tests that change the
  // library between runs).
  static void UnloadAll();

  const std::wstring& Folder() const { return FFolder; }
  std::string Version() const;  // libvlc_get_version's text

#define QZ_LIBVLC_MEMBER(Member, Type, Name) libvlc_fn::Type Member = nullptr;
  QZ_LIBVLC_FUNCTIONS(QZ_LIBVLC_MEMBER)
#undef QZ_LIBVLC_MEMBER

 private:
  TLibVlc() = default;
  HMODULE FModule = nullptr;
  std::wstring FFolder;
};

// Loads libVLC as the player asks: from a folder, else from the installed VLC. The error of the
// last attempt stays until the next one.
class TPasLibVlc {
 public:
  bool LoadFrom(const std::wstring& Folder);
  bool LoadDefault();
  const std::shared_ptr<TLibVlc>& Library() const { return FLibrary; }
  const std::wstring& LoadError() const { return FLoadError; }

 private:
  std::shared_ptr<TLibVlc> FLibrary;
  std::wstring FLoadError;
};

class TPasLibVlcPlayer : public TCustomControl {
 public:
  TPasLibVlcPlayer(TComponent* AOwner, std::shared_ptr<TLibVlc> Library);
  ~TPasLibVlcPlayer() override;
  std::wstring ClassName() const override { return L"TPasLibVlcPlayer"; }

  // Start settings of the player's libVLC instance, taken when it is made (at the first play).
  bool SpuShow = true;
  bool OsdShow = true;
  std::string SnapshotFormat = "png";
  std::vector<std::string> StartOptions;

  // Plays a file or an address ("scheme://..."): the instance and the player are made when
  // needed, the medium given and started; waits up to TimeoutMs for libVLC to leave its opening
  // states. A failure to make the instance or the player is a load error (LoadErrorText).
  void Play(const std::wstring& Path, const std::vector<std::string>& Options, int TimeoutMs);
  void Resume();
  void Pause();
  // Asks libVLC to stop and waits up to TimeoutMs for it to leave the playing state.
  void Stop(int TimeoutMs);
  libvlc_state_t GetState() const;
  bool IsPlaying() const { return GetState() == libvlc_Playing; }
  int64_t GetVideoPosInMs() const;
  void SetVideoPosInMs(int64_t Value);
  int64_t GetVideoLenInMs() const;
  int GetVideoWidth() const;
  int GetAudioVolume() const;
  void SetAudioVolume(int Value);
  libvlc_media_player_t* MediaPlayer() const { return FPlayer; }
  const std::shared_ptr<TLibVlc>& Library() const { return FLibrary; }
  // Why the instance or the player could not be made (empty when they were).
  const std::wstring& LoadErrorText() const { return FLoadErrorText; }
  // libVLC's text for the last failure, or a general one when it gives none.
  std::wstring ErrorText() const;

  std::function<void(bool Seekable)> OnMediaPlayerSeekableChanged;
  std::function<void()> OnMediaPlayerPlaying;
  std::function<void()> OnMediaPlayerEndReached;
  std::function<void()> OnMediaPlayerEncounteredError;
  std::function<void(int64_t Length)> OnMediaPlayerLengthChanged;
  std::function<void(int64_t Time)> OnMediaPlayerTimeChanged;

 protected:
  bool WndProc(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

 private:
  struct TQueue;
  static void Callback(const libvlc_event_t* Event, void* Data);
  bool MakePlayer();
  void Deliver();
  void ReleasePlayer();

  std::shared_ptr<TLibVlc> FLibrary;
  libvlc_instance_t* FInstance = nullptr;
  libvlc_media_player_t* FPlayer = nullptr;
  std::shared_ptr<TQueue> FQueue;
  std::wstring FLoadErrorText;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
