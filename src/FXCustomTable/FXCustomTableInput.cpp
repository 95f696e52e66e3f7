// Message map, focus, selection ownership, mouse and keyboard handling.
#include "FXCustomTable/FXCustomTable.h"

#include <fxkeys.h>

// clang-format off
FXDEFMAP(FXCustomTable) FXCustomTableMap[] = {
  FXMAPFUNC(SEL_PAINT, 0, FXCustomTable::onPaint),
  FXMAPFUNC(SEL_MOTION, 0, FXCustomTable::onMotion),
  FXMAPFUNC(SEL_TIMEOUT, FXWindow::ID_AUTOSCROLL, FXCustomTable::onAutoScroll),
  FXMAPFUNC(SEL_UNGRABBED, 0, FXCustomTable::onUngrabbed),
  FXMAPFUNC(SEL_LEFTBUTTONPRESS, 0, FXCustomTable::onLeftBtnPress),
  FXMAPFUNC(SEL_LEFTBUTTONRELEASE, 0, FXCustomTable::onLeftBtnRelease),
  FXMAPFUNC(SEL_RIGHTBUTTONPRESS, 0, FXCustomTable::onRightBtnPress),
  FXMAPFUNC(SEL_RIGHTBUTTONRELEASE, 0, FXCustomTable::onRightBtnRelease),
  FXMAPFUNC(SEL_KEYPRESS, 0, FXCustomTable::onKeyPress),
  FXMAPFUNC(SEL_KEYRELEASE, 0, FXCustomTable::onKeyRelease),
  FXMAPFUNC(SEL_FOCUSIN, 0, FXCustomTable::onFocusIn),
  FXMAPFUNC(SEL_FOCUSOUT, 0, FXCustomTable::onFocusOut),
  FXMAPFUNC(SEL_SELECTION_LOST, 0, FXCustomTable::onSelectionLost),
  FXMAPFUNC(SEL_SELECTION_GAINED, 0, FXCustomTable::onSelectionGained),
  FXMAPFUNC(SEL_SELECTION_REQUEST, 0, FXCustomTable::onSelectionRequest),
  FXMAPFUNC(SEL_CLIPBOARD_LOST, 0, FXCustomTable::onClipboardLost),
  FXMAPFUNC(SEL_CLIPBOARD_GAINED, 0, FXCustomTable::onClipboardGained),
  FXMAPFUNC(SEL_CLIPBOARD_REQUEST, 0, FXCustomTable::onClipboardRequest),
  FXMAPFUNC(SEL_CLICKED, 0, FXCustomTable::onClicked),
  FXMAPFUNC(SEL_DOUBLECLICKED, 0, FXCustomTable::onDoubleClicked),
  FXMAPFUNC(SEL_TRIPLECLICKED, 0, FXCustomTable::onTripleClicked),
  FXMAPFUNC(SEL_COMMAND, 0, FXCustomTable::onCommand),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_HORZ_GRID, FXCustomTable::onCmdHorzGrid),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_HORZ_GRID, FXCustomTable::onUpdHorzGrid),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_VERT_GRID, FXCustomTable::onCmdVertGrid),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_VERT_GRID, FXCustomTable::onUpdVertGrid),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_TOGGLE_EDITABLE, FXCustomTable::onCmdToggleEditable),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_TOGGLE_EDITABLE, FXCustomTable::onUpdToggleEditable),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_DELETE_COLUMN, FXCustomTable::onCmdDeleteColumn),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_DELETE_COLUMN, FXCustomTable::onUpdDeleteColumn),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_DELETE_ROW, FXCustomTable::onCmdDeleteRow),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_DELETE_ROW, FXCustomTable::onUpdDeleteRow),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_INSERT_COLUMN, FXCustomTable::onCmdInsertColumn),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_INSERT_COLUMN, FXCustomTable::onUpdEditable),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_INSERT_ROW, FXCustomTable::onCmdInsertRow),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_INSERT_ROW, FXCustomTable::onUpdEditable),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_LEFT, FXCustomTable::onCmdMoveLeft),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_RIGHT, FXCustomTable::onCmdMoveRight),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_UP, FXCustomTable::onCmdMoveUp),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_DOWN, FXCustomTable::onCmdMoveDown),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_HOME, FXCustomTable::onCmdMoveHome),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_END, FXCustomTable::onCmdMoveEnd),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_TOP, FXCustomTable::onCmdMoveTop),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_BOTTOM, FXCustomTable::onCmdMoveBottom),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_PAGEDOWN, FXCustomTable::onCmdMovePageDown),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MOVE_PAGEUP, FXCustomTable::onCmdMovePageUp),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_MARK, FXCustomTable::onCmdMark),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_EXTEND, FXCustomTable::onCmdExtend),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_SELECT_COLUMN_INDEX, FXCustomTable::onCmdSelectColumnIndex),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_SELECT_ROW_INDEX, FXCustomTable::onCmdSelectRowIndex),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_SELECT_COLUMN, FXCustomTable::onCmdSelectColumn),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_SELECT_ROW, FXCustomTable::onCmdSelectRow),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_SELECT_CELL, FXCustomTable::onCmdSelectCell),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_SELECT_ALL, FXCustomTable::onCmdSelectAll),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_DESELECT_ALL, FXCustomTable::onCmdDeselectAll),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_CUT_SEL, FXCustomTable::onCmdCutSel),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_CUT_SEL, FXCustomTable::onUpdHaveSelection),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_COPY_SEL, FXCustomTable::onCmdCopySel),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_COPY_SEL, FXCustomTable::onUpdHaveSelection),
  FXMAPFUNC(SEL_COMMAND, FXCustomTable::ID_DELETE_SEL, FXCustomTable::onCmdDeleteSel),
  FXMAPFUNC(SEL_UPDATE, FXCustomTable::ID_DELETE_SEL, FXCustomTable::onUpdHaveSelection),
};
// clang-format on

FXIMPLEMENT(FXCustomTable, FXScrollArea, FXCustomTableMap, ARRAYNUMBER(FXCustomTableMap))

namespace {

// The commands the table sends its target for keys it hands on.
const FXSelector kReturnCommand = FXCustomTable::ID_LAST;
// IDs from ID_LAST onward have no entry in the message map. They are only sent to the target.
const FXSelector kFocusSearchCommand = FXCustomTable::ID_LAST + 1;
const FXSelector kTypeAheadCommand = FXCustomTable::ID_LAST + 2;

}  // namespace

// ---------------------------------------------------------------------------
// Focus, grab, selection ownership

long FXCustomTable::onFocusIn(FXObject* sender, FXSelector sel, void* ptr) {
  FXScrollArea::onFocusIn(sender, sel, ptr);
  // The real item at the current cell, if there is one, gets its focus flag set, and its span is
  // repainted either way.
  if (0 <= current.row && 0 <= current.col) {
    if (cell(current.row, current.col)) cell(current.row, current.col)->setFocus(TRUE);
    updateItem(current.row, current.col);
  }
  return 1;
}

long FXCustomTable::onFocusOut(FXObject* sender, FXSelector sel, void* ptr) {
  FXScrollArea::onFocusOut(sender, sel, ptr);
  if (0 <= current.row && 0 <= current.col) {
    if (cell(current.row, current.col)) cell(current.row, current.col)->setFocus(FALSE);
    updateItem(current.row, current.col);
  }
  return 1;
}

long FXCustomTable::onUngrabbed(FXObject* sender, FXSelector sel, void* ptr) {
  FXScrollArea::onUngrabbed(sender, sel, ptr);
  // Losing the grab ends any press, selection drag or scroll, and stops auto-scrolling, so later
  // motion events do nothing.
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  mode = MOUSE_NONE;
  stopAutoScroll();
  return 1;
}

long FXCustomTable::onSelectionGained(FXObject* sender, FXSelector sel, void* ptr) {
  FXScrollArea::onSelectionGained(sender, sel, ptr);
  return 1;
}

long FXCustomTable::onSelectionLost(FXObject* sender, FXSelector sel, void* ptr) {
  FXScrollArea::onSelectionLost(sender, sel, ptr);
  // Another window took the primary selection, so the table drops its own and notifies.
  killSelection(TRUE);
  return 1;
}

long FXCustomTable::onSelectionRequest(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXScrollArea::onSelectionRequest(sender, sel, ptr)) return 1;
  FXEvent* event = static_cast<FXEvent*>(ptr);
  // The base class answers first. Here only string and text requests are answered, with
  // FXString::null as data; other types are left unhandled and return 0.
  if (event->target == stringType || event->target == textType) {
    setDNDData(FROM_SELECTION, event->target, FXString::null);
    return 1;
  }
  return 0;
}

long FXCustomTable::onClipboardGained(FXObject* sender, FXSelector sel, void* ptr) {
  FXScrollArea::onClipboardGained(sender, sel, ptr);
  return 1;
}

long FXCustomTable::onClipboardLost(FXObject* sender, FXSelector sel, void* ptr) {
  FXScrollArea::onClipboardLost(sender, sel, ptr);
  // The copied text is kept only while the table owns the clipboard.
  clipped.clear();
  return 1;
}

long FXCustomTable::onClipboardRequest(FXObject* sender, FXSelector sel, void* ptr) {
  if (FXScrollArea::onClipboardRequest(sender, sel, ptr)) return 1;
  FXEvent* event = static_cast<FXEvent*>(ptr);
  // CSV requests get a copy with every tab changed to a comma, so "a\tb" becomes "a,b". The three
  // plain text types get clipped unchanged.
  if (event->target == csvType) {
    FXString csv = clipped;
    csv.substitute('\t', ',');
    setDNDData(FROM_CLIPBOARD, event->target, csv);
    return 1;
  }
  if (event->target == stringType || event->target == textType || event->target == utf8Type) {
    setDNDData(FROM_CLIPBOARD, event->target, clipped);
    return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Mouse

long FXCustomTable::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  FXEvent* event = static_cast<FXEvent*>(ptr);
  flags &= ~FLAG_TIP;
  // Focus is taken even when the table is disabled. The target sees the press first and may take
  // it over.
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  if (!isEnabled()) return 0;
  grab();
  if (target && target->tryHandle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  const FXint row = rowAtY(event->win_y);
  // Clicks below the last row, or in a table with no columns, are not handled.
  if (row < 0 || row >= nrows || ncols <= 0) return 0;
  // A click selects whole rows, and the current cell moves to column 0 of the clicked row.
  setCurrentItem(row, 0, TRUE);
  // Shift extends the selection by rows from the anchor. With no anchor yet, the anchor becomes
  // the clicked row and rows 0 through it are selected.
  if (event->state & SHIFTMASK) {
    if (0 <= anchor.row && 0 <= anchor.col) {
      selectRows(anchor.row, row);
    } else {
      setAnchorItem(current.row, current.col);
      selectRows(0, row);
    }
  } else {
    // A plain click replaces the selection with the clicked row, set without notification.
    killSelection(TRUE);
    setAnchorItem(current.row, current.col);
    selectRow(row, FALSE);
  }
  mode = MOUSE_SELECT;
  // FLAG_UPDATE stays cleared while the button is held and is restored on release or when the grab
  // is lost.
  flags &= ~FLAG_UPDATE;
  flags |= FLAG_PRESSED;
  return 1;
}

long FXCustomTable::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  FXEvent* event = static_cast<FXEvent*>(ptr);
  if (!isEnabled()) return 0;
  // The press state is undone before the target is asked, so the table is reset even when the
  // target consumes the event.
  ungrab();
  mode = MOUSE_NONE;
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  stopAutoScroll();
  setDragCursor(getApp()->getDefaultCursor(DEF_ARROW_CURSOR));
  if (target && target->tryHandle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) return 1;
  makePositionVisible(current.row, current.col);
  // Click counts above 3 send no click message. SEL_COMMAND follows only when the current cell is
  // enabled.
  if (event->click_count == 1) handle(this, FXSEL(SEL_CLICKED, 0), &current);
  else if (event->click_count == 2) handle(this, FXSEL(SEL_DOUBLECLICKED, 0), &current);
  else if (event->click_count == 3) handle(this, FXSEL(SEL_TRIPLECLICKED, 0), &current);
  if (0 <= current.row && 0 <= current.col && isItemEnabled(current.row, current.col)) {
    handle(this, FXSEL(SEL_COMMAND, 0), &current);
  }
  return 1;
}

long FXCustomTable::onRightBtnPress(FXObject*, FXSelector, void* ptr) {
  FXEvent* event = static_cast<FXEvent*>(ptr);
  flags &= ~FLAG_TIP;
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  if (!isEnabled()) return 0;
  grab();
  if (target && target->tryHandle(this, FXSEL(SEL_RIGHTBUTTONPRESS, message), ptr)) return 1;
  flags &= ~FLAG_UPDATE;
  flags |= FLAG_PRESSED;
  // grabx and graby hold the pointer position minus the scroll position, so onMotion keeps the
  // content under the pointer. For example, win_x 100 with pos_x -40 gives grabx 140; when the
  // pointer reaches win_x 90, setPosition gets -50.
  grabx = event->win_x - pos_x;
  graby = event->win_y - pos_y;
  mode = MOUSE_SCROLL;
  return 1;
}

long FXCustomTable::onRightBtnRelease(FXObject*, FXSelector, void* ptr) {
  if (!isEnabled()) return 0;
  ungrab();
  mode = MOUSE_NONE;
  flags &= ~FLAG_PRESSED;
  flags |= FLAG_UPDATE;
  // The target's answer is ignored, and the release always counts as handled.
  if (target) target->tryHandle(this, FXSEL(SEL_RIGHTBUTTONRELEASE, message), ptr);
  return 1;
}

void FXCustomTable::dragToRow(FXint row) {
  // Rows outside the table, or equal to the current row, are ignored, so motion within one row
  // does no work.
  if (row < 0 || row >= nrows || row == current.row) return;
  // Extending to the last column before moving the current cell keeps whole rows selected when the
  // anchor is in column 0, as a plain press leaves it.
  extendSelection(row, ncols - 1, TRUE);
  setCurrentItem(row, 0, TRUE);
}

long FXCustomTable::onMotion(FXObject*, FXSelector, void* ptr) {
  FXEvent* event = static_cast<FXEvent*>(ptr);
  switch (mode) {
    case MOUSE_SCROLL:
      setPosition(event->win_x - grabx, event->win_y - graby);
      return 1;
    case MOUSE_SELECT:
      // Near an edge, startAutoScroll takes over and onAutoScroll extends the selection on each
      // tick. Otherwise the row under the pointer is used directly.
      if (!startAutoScroll(event, FALSE)) dragToRow(rowAtY(event->win_y));
      return 1;
    case MOUSE_DRAG:
      // Drag mode consumes motion without acting on it.
      return 1;
    default:
      return 0;
  }
}

long FXCustomTable::onAutoScroll(FXObject* sender, FXSelector sel, void* ptr) {
  FXScrollArea::onAutoScroll(sender, sel, ptr);
  if (mode != MOUSE_SELECT) return 0;
  // After the base class scrolls, the selection follows the row under the pointer in the timer's
  // event.
  dragToRow(rowAtY(static_cast<FXEvent*>(ptr)->win_y));
  return 1;
}

long FXCustomTable::onCommand(FXObject*, FXSelector, void* ptr) {
  // onCommand, onClicked and onTripleClicked return whatever the target returns, while
  // onDoubleClicked always reports the event as handled.
  return target && target->tryHandle(this, FXSEL(SEL_COMMAND, message), ptr);
}

long FXCustomTable::onClicked(FXObject*, FXSelector, void* ptr) {
  return target && target->tryHandle(this, FXSEL(SEL_CLICKED, message), ptr);
}

long FXCustomTable::onDoubleClicked(FXObject*, FXSelector, void* ptr) {
  if (target) target->tryHandle(this, FXSEL(SEL_DOUBLECLICKED, message), ptr);
  return 1;
}

long FXCustomTable::onTripleClicked(FXObject*, FXSelector, void* ptr) {
  return target && target->tryHandle(this, FXSEL(SEL_TRIPLECLICKED, message), ptr);
}

// ---------------------------------------------------------------------------
// Keyboard

long FXCustomTable::moveRow(FXSelector moveCommand, FXuint keyState) {
  // Without Shift, this clears the selection, moves, anchors at the new current cell and selects
  // its row without notification. With Shift, it moves, extends from the anchor, then widens the
  // selection to whole rows between the current and anchor rows. The steps go through handle(), so
  // they pass through the message map.
  const bool extend = (keyState & SHIFTMASK) != 0;
  if (!extend) handle(this, FXSEL(SEL_COMMAND, ID_DESELECT_ALL), nullptr);
  handle(this, FXSEL(SEL_COMMAND, moveCommand), nullptr);
  if (extend) {
    handle(this, FXSEL(SEL_COMMAND, ID_EXTEND), nullptr);
    if (0 <= current.row && 0 <= anchor.row) selectRows(current.row, anchor.row);
  } else {
    handle(this, FXSEL(SEL_COMMAND, ID_MARK), nullptr);
    selectRow(current.row, FALSE);
  }
  return 1;
}

long FXCustomTable::onKeyPress(FXObject* sender, FXSelector sel, void* ptr) {
  FXEvent* event = static_cast<FXEvent*>(ptr);
  flags &= ~FLAG_TIP;
  // A focused child window gets the key first, and then the target does.
  if (getFocus() && getFocus()->handle(sender, sel, ptr)) return 1;
  if (!isEnabled()) return 0;
  if (target && target->tryHandle(this, FXSEL(SEL_KEYPRESS, message), ptr)) return 1;
  const bool control = (event->state & CONTROLMASK) != 0;
  switch (event->code) {
    case KEY_Up:
    case KEY_KP_Up:
      return moveRow(ID_MOVE_UP, event->state);
    case KEY_Down:
    case KEY_KP_Down:
      return moveRow(ID_MOVE_DOWN, event->state);
    case KEY_Home:
    case KEY_KP_Home:
      return moveRow(ID_MOVE_TOP, event->state);
    case KEY_End:
    case KEY_KP_End:
      return moveRow(ID_MOVE_BOTTOM, event->state);
    case KEY_Page_Up:
    case KEY_KP_Page_Up:
      return moveRow(ID_MOVE_PAGEUP, event->state);
    case KEY_Page_Down:
    case KEY_KP_Page_Down:
      return moveRow(ID_MOVE_PAGEDOWN, event->state);
    // Enter sends the target kReturnCommand with no data. Tab and Ctrl+F drop the selection and
    // send kFocusSearchCommand with the key event.
    case KEY_Return:
    case KEY_KP_Enter:
      if (target) target->tryHandle(this, FXSEL(SEL_COMMAND, kReturnCommand), nullptr);
      return 1;
    case KEY_Tab:
      killSelection(TRUE);
      if (target) target->tryHandle(this, FXSEL(SEL_COMMAND, kFocusSearchCommand), ptr);
      return 1;
    case KEY_A:
    case KEY_a:
      // Ctrl+A selects everything, while a plain a or f falls through to the type-ahead code
      // below.
      if (control) {
        handle(this, FXSEL(SEL_COMMAND, ID_SELECT_ALL), nullptr);
        return 1;
      }
      break;
    case KEY_F:
    case KEY_f:
      if (control) {
        killSelection(TRUE);
        if (target) target->tryHandle(this, FXSEL(SEL_COMMAND, kFocusSearchCommand), ptr);
        return 1;
      }
      break;
    default:
      break;
  }
  // Anything that types a character starts a search with it.
  if (event->state & (CONTROLMASK | ALTMASK)) return 0;
  // Keys with no text, or whose first byte is a control code below 32, return 0 so other windows
  // may use them.
  if (event->text.empty() || static_cast<FXuchar>(event->text[0]) < 32) return 0;
  // A printable key clears the selection and sends kTypeAheadCommand with the event, so the target
  // can start a search from that character.
  killSelection(TRUE);
  if (target) target->tryHandle(this, FXSEL(SEL_COMMAND, kTypeAheadCommand), ptr);
  return 1;
}

long FXCustomTable::onKeyRelease(FXObject* sender, FXSelector sel, void* ptr) {
  if (getFocus() && getFocus()->handle(sender, sel, ptr)) return 1;
  if (!isEnabled()) return 0;
  // Key release turns GUI updates back on. The target is told, and the release is always handled.
  flags |= FLAG_UPDATE;
  if (target) target->tryHandle(this, FXSEL(SEL_KEYRELEASE, message), ptr);
  return 1;
}
