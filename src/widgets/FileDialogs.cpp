#include "FileDialogs.h"

const char* const kAudioFileFilters =
    "All Files (*.mp3,*.wma,*.ogg,*.wav,*.flac,*.m3u,*.mid,*.mod,*.it,*.xm,*.s3m)\n"
    "Audio Files (*.mp3,*.wma,*.ogg,*.wav,*.flac)\n"
    "Music Modules (*.mid,*.mod,*.it,*.xm,*.s3m)\n"
    "Playlists (*.m3u)";
const char* const kPlaylistFileFilters = "Playlists (*.m3u)";

FX::FXString folderWithSlash(const FX::FXString& path) {
  FX::FXString folder = FX::FXPath::directory(path);
  if (folder.empty() || folder[folder.length() - 1] != '/') folder += "/";
  return folder;
}

void openFilesDialog(std::vector<std::string>& paths, const char* filters, const char* title,
                     FX::FXString& folder, FX::FXWindow* owner) {
  FX::FXFileDialog dialog(owner, title);
  // Folders too: a folder typed into the name field (or selected) is taken
  // and added with what it holds, instead of the dialog only moving into it.
  dialog.setSelectMode(FX::SELECTFILE_MULTIPLE_ALL);
  dialog.setPatternList(filters);
  dialog.setCurrentPattern(0);
  if (!folder.empty()) dialog.setDirectory(folder);
  if (!dialog.execute(FX::PLACEMENT_OWNER)) return;
  FX::FXString* chosen = dialog.getFilenames();
  if (!chosen) return;
  std::vector<std::string> result;
  for (FX::FXString* name = chosen; !name->empty(); ++name) {
    if (FX::FXStat::exists(*name)) result.emplace_back(name->text());  // typed names must exist
  }
  delete[] chosen;
  if (result.empty()) return;
  paths.swap(result);
  folder = folderWithSlash(paths.front().c_str());
}

FX::FXString saveFileDialog(const char* filters, const char* title, const FX::FXString& folder,
                            FX::FXWindow* owner) {
  FX::FXFileDialog dialog(owner, title);
  dialog.setSelectMode(FX::SELECTFILE_ANY);
  dialog.setPatternList(filters);
  dialog.setCurrentPattern(0);
  if (!folder.empty()) dialog.setDirectory(folder);
  for (;;) {
    if (!dialog.execute(FX::PLACEMENT_OWNER)) return FX::FXString();
    FX::FXString path = dialog.getFilename();
    if (path.empty() || FX::FXStat::isDirectory(path)) continue;
    if (FX::FXPath::extension(path).empty()) path += ".m3u";
    if (!FX::FXStat::exists(path)) return path;
    const FX::FXuint answer = FX::FXMessageBox::question(
        owner, FX::MBOX_YES_NO, title, "%s already exists.\nDo you want to replace it?",
        FX::FXPath::name(path).text());
    if (answer == FX::MBOX_CLICKED_YES) return path;
  }
}
