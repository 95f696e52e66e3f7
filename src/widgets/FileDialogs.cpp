#include "FileDialogs.h"

#include "base/FileKinds.h"

const char* const kAudioFileFilters = filekinds::dialogFilters();
const char* const kPlaylistFileFilters = "Playlists (*.m3u)";

FX::FXString folderWithSlash(const FX::FXString& path) {
  FX::FXString folder = FX::FXPath::directory(path);
  if (folder.empty() || folder[folder.length() - 1] != '/') folder += "/";
  return folder;
}

namespace {

// The toolkit's file dialog in its files-and-folders mode takes only what is
// selected in the list: a path typed into the name field was dropped. This
// one reads the field first. A typed file is taken by OK or Return; a typed
// folder by OK, while Return in the field opens it, as in every file dialog.
// Anything else (a selection, or a name that does not exist) is left to the
// toolkit.
class OpenFilesDialog : public FX::FXFileDialog {
  FXDECLARE(OpenFilesDialog)
  OpenFilesDialog() = default;

 public:
  enum { ID_TYPED_ACCEPT = FX::FXFileDialog::ID_LAST, ID_TYPED_RETURN, ID_LAST };

  OpenFilesDialog(FX::FXWindow* owner, const FX::FXString& title) : FX::FXFileDialog(owner, title) {
    field = findChild<FX::FXTextField>(filebox);
    if (field) {
      field->setTarget(this);
      field->setSelector(ID_TYPED_RETURN);
      // The OK button: the button beside the name field that accepts.
      for (FX::FXWindow* child = field->getParent()->getFirst(); child; child = child->getNext()) {
        auto* button = dynamic_cast<FX::FXButton*>(child);
        if (button && button->getTarget() == filebox && button->getSelector() == FX::FXFileSelector::ID_ACCEPT) {
          button->setTarget(this);
          button->setSelector(ID_TYPED_ACCEPT);
        }
      }
    }
  }

  long onTyped(FX::FXObject*, FX::FXSelector selector, void*) {
    const FX::FXString path = typedPath();
    const bool fromField = FXSELID(selector) == ID_TYPED_RETURN;
    if (!path.empty() && FX::FXStat::isDirectory(path) && fromField) {
      setDirectory(path);
      if (field) field->setText(FX::FXString());
      return 1;
    }
    if (!path.empty() && FX::FXStat::exists(path)) {
      typed = path;
      getApp()->stopModal(this, TRUE);
      hide();
      return 1;
    }
    return filebox->handle(this, FXSEL(SEL_COMMAND, FX::FXFileSelector::ID_ACCEPT), nullptr);
  }

  /// The path typed into the name field, made absolute against the folder
  /// shown; empty when the field holds nothing typed (the quoted names the
  /// toolkit writes there for a selection count as not typed).
  FX::FXString typedPath() const {
    if (!field) return FX::FXString();
    const FX::FXString text = field->getText().trim();
    if (text.empty() || text[0] == '"') return FX::FXString();
    return FX::FXPath::absolute(getDirectory(), FX::FXPath::expand(text));
  }

  /// What the user chose: the typed path, else the selection; existing only.
  std::vector<std::string> chosen() const {
    std::vector<std::string> result;
    if (!typed.empty()) {
      result.emplace_back(typed.text());
      return result;
    }
    FX::FXString* names = getFilenames();
    if (!names) return result;
    for (FX::FXString* name = names; !name->empty(); ++name) {
      if (FX::FXStat::exists(*name)) result.emplace_back(name->text());
    }
    delete[] names;
    return result;
  }

 private:
  template <typename Widget>
  static Widget* findChild(FX::FXWindow* window) {
    for (FX::FXWindow* child = window->getFirst(); child; child = child->getNext()) {
      if (auto* found = dynamic_cast<Widget*>(child)) return found;
      if (Widget* found = findChild<Widget>(child)) return found;
    }
    return nullptr;
  }

  FX::FXTextField* field = nullptr;
  FX::FXString typed;
};

FXDEFMAP(OpenFilesDialog) OpenFilesDialogMap[] = {
    FXMAPFUNC(FX::SEL_COMMAND, OpenFilesDialog::ID_TYPED_ACCEPT, OpenFilesDialog::onTyped),
    FXMAPFUNC(FX::SEL_COMMAND, OpenFilesDialog::ID_TYPED_RETURN, OpenFilesDialog::onTyped),
};
FXIMPLEMENT(OpenFilesDialog, FX::FXFileDialog, OpenFilesDialogMap, ARRAYNUMBER(OpenFilesDialogMap))

}  // namespace

void openFilesDialog(std::vector<std::string>& paths, const char* filters, const char* title,
                     FX::FXString& folder, FX::FXWindow* owner) {
  OpenFilesDialog dialog(owner, title);
  // Folders too: a folder typed into the name field (or selected) is taken
  // and added with what it holds.
  dialog.setSelectMode(FX::SELECTFILE_MULTIPLE_ALL);
  dialog.setPatternList(filters);
  dialog.setCurrentPattern(0);
  if (!folder.empty()) dialog.setDirectory(folder);
  if (!dialog.execute(FX::PLACEMENT_OWNER)) return;
  std::vector<std::string> result = dialog.chosen();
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
