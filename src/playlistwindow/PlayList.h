#pragma once
// The playlist widget: shows a PlaylistModel, one row per entry (a
// PlayListItem with the entry's label, length and PLAYING mark), and follows
// every change of the model as its observer.
//
// Rows paint no background, so selection shows no highlight; the playing row
// is drawn in the selected-text colour. A double-click makes the current row
// the playing entry of the model and passes SEL_DOUBLECLICKED on to the
// target; dragging a row with the left button held moves the entry in the
// model (the play order is not touched).
//
// Thread contract: GUI thread only.

#include "playlistwindow/PlayListItem.h"
#include "playlist/PlaylistModel.h"

#include <fx.h>

class PlayList : public FX::FXList, public PlaylistObserver {
  FXDECLARE(PlayList)
protected:
  PlayList() = default;

public:
  /// Shows `model`, which must outlive the widget; rows for the entries it
  /// already holds are made at once.
  PlayList(FX::FXComposite* parent, PlaylistModel& model, FX::FXObject* target = nullptr,
           FX::FXSelector selector = 0, FX::FXuint options = FX::LIST_NORMAL, FX::FXint x = 0,
           FX::FXint y = 0, FX::FXint width = 0, FX::FXint height = 0);
  ~PlayList() override;

  long onPaint(FX::FXObject*, FX::FXSelector, void*);
  long onMotion(FX::FXObject*, FX::FXSelector, void*);
  long onDoubleClicked(FX::FXObject*, FX::FXSelector, void*);

  PlaylistModel& getModel() const { return *model; }
  /// The row of entry `index` (which must lie within the list).
  PlayListItem* getTrack(FX::FXint index) const;

  // PlaylistObserver
  void entryAppended(int index) override;
  void entryRemoved(int index) override;
  void entryMoved(int newIndex, int oldIndex) override;
  void entryChanged(int index) override;
  void entriesCleared() override;

private:
  PlayListItem* makeRow(int index) const;

  PlaylistModel* model = nullptr;
};
