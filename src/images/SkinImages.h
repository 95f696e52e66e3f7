#pragma once
// The player's artwork, compiled into the program as GIF files in memory.
//
// The skin images are 24 x 24 button tiles meant to be loaded with
// transparent colour 0 and IMAGE_OPAQUE (`new FXGIFIcon(app, data.bytes, 0,
// IMAGE_OPAQUE)`): each is a complete opaque tile, a dark rounded face with a
// light symbol, so it reads on the cyan button-bar gradient and on black. The
// application icon is 32 x 32 and meant for the default transparent colour
// (192,192,192), which is its surround. All data is constant: any thread.

#include <cstddef>

/// One GIF file in memory.
struct ImageData {
  const unsigned char* bytes;
  std::size_t size;
};

/// Indices into `skinImageData`: the image a button shows normally and the
/// one it shows while the pointer is over it.
enum SkinImageIndex : int {
  skinPrevious = 0,
  skinPlayPause = 1,
  skinStop = 2,
  skinNext = 3,
  skinLoadFiles = 4,
  skinPlaylistWindow = 5,
  skinAbout = 6,
  skinMoveUp = 7,
  skinMoveDown = 8,
  skinRemoveAll = 9,
  skinAddFiles = 10,
  skinPreviousHover = 11,
  skinPlayPauseHover = 12,
  skinStopHover = 13,
  skinNextHover = 14,
  skinLoadFilesHover = 15,
  skinPlaylistWindowHover = 16,
  skinAboutHover = 17,
  skinMoveUpHover = 18,
  skinMoveDownHover = 19,
  skinRemoveAllHover = 20,
  skinAddFilesHover = 21,
  skinSavePlaylist = 22,
  skinSavePlaylistHover = 23,
  skinLibraryWindow = 24,
  skinLibraryWindowHover = 25,
};

constexpr int skinImageCount = 26;
constexpr int skinImageSize = 24;  // width and height in pixels
constexpr int appIconSize = 32;    // width and height in pixels

/// The hover image of a button's normal image (0-10, 22 or 24); -1 for any
/// other index.
constexpr int skinHoverIndex(int normalIndex) {
  if (normalIndex >= skinPrevious && normalIndex <= skinAddFiles) return normalIndex + 11;
  if (normalIndex == skinSavePlaylist || normalIndex == skinLibraryWindow) return normalIndex + 1;
  return -1;
}

/// The 26 skin images in index order.
extern const ImageData skinImageData[skinImageCount];

/// The application icon (GIF); `appIconData` gives its size as well.
extern const unsigned char appicon_gif[];
extern const ImageData appIconData;
