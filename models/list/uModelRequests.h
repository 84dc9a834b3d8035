#pragma once
// TModelRequests: how a list model asks the background request thread for an item's icon,
// thumbnail or cloud-storage state, and how the answer comes back.
//
// The model hands over the item pointer and the item's PIDL; the request side keeps its own clone
// of the PIDL and never writes into the item. The result is handed back on the main thread to
// the model's WMCommonThreadCallback, which uses it only when the item is still in the model's
// list with an equal PIDL: an item freed or replaced meanwhile (its address possibly reused) gets
// nothing, and the result (its bitmap included) is simply dropped. A model flushes its pending
// requests before it frees its items.
#include <cstdint>
#include <memory>

#include "models/list/clsQZShellItem.h"

class TBaseFrmLVModel;

// Request ids and the priorities the list models use.
constexpr int rqShellIcon = 9990, rqThumbnail = 9991, rqOnlineStatus = 9992;
constexpr int rqShellIconPriority = 1, rqThumbnailPriority = 50, rqOnlineStatusPriority = 25;

struct TModelRequest {
  int Id = 0;  // rqShellIcon, rqThumbnail or rqOnlineStatus
  int Priority = 0;
  TBaseFrmLVModel* Model = nullptr;     // where the result goes
  PFSItem Item = nullptr;               // identity only: never dereferenced off the main thread
  int IndexHint = -1;                   // the item's index when asked (where the model looks first)
  PItemIDList PIDL = nullptr;           // the item's PIDL; the request side clones it
  int ThumbWidth = 0, ThumbHeight = 0;  // thumbnails: size wanted
  bool AllowIcon = false;               // thumbnails: an icon may stand in for a picture
};

struct TModelRequestResult {
  int Id = 0;
  PFSItem Item = nullptr;
  int IndexHint = -1;
  PItemIDList PIDL = nullptr;                        // the request's clone; the request side frees it after the call
  int ImageIndex = -1;                               // rqShellIcon
  TThumbHolder Thumbnail;                            // rqThumbnail: the holder, moved into the item when it is used
  bool HasPicture = false;                           // rqThumbnail: the holder received a bitmap
  std::uint8_t OnlineStatus = OnlineStatusNotAsked;  // rqOnlineStatus
};

class TModelRequests {
 public:
  virtual ~TModelRequests() = default;
  // Queues a request; its result later reaches Request.Model->WMCommonThreadCallback.
  virtual void Send(const TModelRequest& Request) = 0;
  // Drops every request of Model not yet answered; none of them reaches the model afterwards.
  virtual void Flush(TBaseFrmLVModel* Model) = 0;
};
