#pragma once
// The open-files and save-playlist dialogs of the player and the playlist
// window, through FOX's file dialog. GUI thread only; modal.

#include <fx.h>

#include <string>
#include <vector>

/// Filter lists in FOX's pattern form, one "Label (patterns)" per line; the
/// first line is selected when the dialog opens.
extern const char* const kAudioFileFilters;     // all files, audio, cue sheets, modules, playlists
extern const char* const kPlaylistFileFilters;  // playlists only

/// Lets the user pick one or more existing files or folders (typed into the
/// name field or selected), starting in `folder`. On
/// success `paths` is replaced by their full paths and `folder` becomes their
/// folder with a trailing '/'. Cancelled: both stay as they were.
void openFilesDialog(std::vector<std::string>& paths, const char* filters, const char* title,
                     FX::FXString& folder, FX::FXWindow* owner);

/// Lets the user choose where to save a playlist, starting in `folder`: a
/// name without extension gets ".m3u", and an existing file is only chosen
/// after the user agreed to replace it. Empty when cancelled.
FX::FXString saveFileDialog(const char* filters, const char* title, const FX::FXString& folder,
                            FX::FXWindow* owner);

/// The folder of a chosen file as the open dialog remembers it: with a
/// trailing '/' ("/" for files in the root folder).
FX::FXString folderWithSlash(const FX::FXString& path);
