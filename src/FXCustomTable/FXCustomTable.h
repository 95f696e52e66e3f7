#pragma once
// The result grid of the library window: a scroll area with a column header,
// a row header, a corner button and rows x columns of FXCustomTableItem
// cells. Its programming interface follows the toolkit's table widget
// without cell editing; its mouse and keyboard handling select whole rows and
// hand the keys that start a search or a playback to the target:
//
//   SEL_COMMAND FXCustomTable::ID_LAST      Return or keypad Enter (no data)
//   SEL_COMMAND FXCustomTable::ID_LAST + 1  Ctrl+F or Tab (data: the FXEvent)
//   SEL_COMMAND FXCustomTable::ID_LAST + 2  a printable key (data: the FXEvent)
//
// Besides those it sends its own selector with SEL_KEYPRESS/RELEASE and the
// button events (the target sees them first and may take them), SEL_CLICKED,
// SEL_DOUBLECLICKED, SEL_TRIPLECLICKED and SEL_COMMAND after a left release
// (data: FXTablePos* of the current cell), SEL_CHANGED (current cell),
// SEL_SELECTED/SEL_DESELECTED per cell and SEL_INSERTED/SEL_DELETED
// (FXTableRange*) when the corresponding operation is asked to notify.
//
// Cells live in one row-major array (a spanning cell is one item pointer
// repeated); rows and columns take their positions and sizes from the two
// headers, so the cell under a coordinate is found by bisection. A cell
// filled through the table's own setters (setItemText, setItemJustify, ...)
// keeps its text and state word without an item object, so that a result
// list of 100,000 rows costs no allocation per cell; the item is made with
// createItem the first time getItem, setItemIcon or setItemData asks for it,
// and from then on the item is the cell. This is invisible to callers:
// getItem returns null only for an empty cell. (When createItem makes a
// subclass of FXCustomTableItem, every cell gets its item at once.)
// Index errors are the caller's: they are reported with fxerror like the
// toolkit's own usage errors.
//
// GUI thread only.

#include "FXCustomTable/CellTextArena.h"
#include "FXCustomTable/FXCustomTableItem.h"

#include <fx.h>

#include <vector>

class FXCustomTable : public FXScrollArea {
  FXDECLARE(FXCustomTable)

protected:
  FXHeader* colHeader;
  FXHeader* rowHeader;
  FXButton* cornerButton;
  // One cell: its item; or, while it has none, its text and state word
  // (text == nullptr as well: an empty cell).
  struct Cell {
    FXCustomTableItem* item = nullptr;
    const FXchar* text = nullptr;  // in cellTexts
    FXint length = 0;
    FXuint state = 0;
  };
  std::vector<Cell> cells;  // nrows * ncols, row-major
  CellTextArena cellTexts;
  FXFont* font;
  FXint nrows;
  FXint ncols;
  FXint visiblerows;
  FXint visiblecols;
  FXint margintop;
  FXint marginbottom;
  FXint marginleft;
  FXint marginright;
  FXColor textColor;
  FXColor baseColor;
  FXColor hiliteColor;
  FXColor shadowColor;
  FXColor borderColor;
  FXColor selbackColor;
  FXColor seltextColor;
  FXColor gridColor;
  FXColor stippleColor;
  FXColor cellBorderColor;
  FXint cellBorderWidth;
  FXColor cellBackColor[2][2];  // [row parity][column parity]
  FXint defColWidth;
  FXint defRowHeight;
  FXTablePos current;    // the cell with the focus; -1 when none
  FXTablePos anchor;     // fixed corner of a selection being extended
  FXTableRange selection;  // fm.row == -1: nothing selected
  FXString clipped;      // text offered while the table owns the clipboard
  FXbool hgrid;
  FXbool vgrid;
  FXuchar mode;
  FXint grabx;
  FXint graby;
  FXint rowcol;
  FXString help;

public:
  static FXDragType csvType;
  static const FXchar csvTypeName[];

protected:
  enum { MOUSE_NONE, MOUSE_SCROLL, MOUSE_DRAG, MOUSE_SELECT };

  FXCustomTable();

  FXCustomTableItem* drawingItem;  // from createItem; draws item-less cells; null until first needed
  FXint itemlessCells;             // -1: not yet known; 0: createItem makes a subclass; 1: allowed
  FXuint newItemState;             // state of an item fresh from createItem

  Cell& slot(FXint r, FXint c) { return cells[static_cast<size_t>(r) * ncols + c]; }
  const Cell& slot(FXint r, FXint c) const { return cells[static_cast<size_t>(r) * ncols + c]; }
  FXCustomTableItem*& cell(FXint r, FXint c) { return slot(r, c).item; }
  FXCustomTableItem* cell(FXint r, FXint c) const { return slot(r, c).item; }
  // The item of a cell, made with createItem when the cell has none.
  FXCustomTableItem* itemForChange(FXint r, FXint c);
  // Turns a cell's item-less text and state into an item.
  FXCustomTableItem* materialize(FXint r, FXint c);
  // The cell's item-less storage for a change of text or state, started
  // empty when the cell is empty; null when the cell has (or must get) an item.
  Cell* itemlessForChange(FXint r, FXint c);
  bool allowsItemlessCells();
  // Forgets a cell's item-less text and state.
  void dropItemless(Cell& cell);
  // The item to draw or measure a cell with: its own, or drawingItem dressed
  // as the item-less cell (with SELECTED when `selected`); null for an empty cell.
  const FXCustomTableItem* itemOrStandIn(FXint r, FXint c, bool selected) const;
  // Frees text storage that no cell uses any more.
  void reclaimTexts();
  // Replaces the `mask` bits of a cell's state with `bits` (making the cell's
  // storage when it is empty) and repaints it; false when nothing changed.
  bool changeState(FXint r, FXint c, FXuint mask, FXuint bits);
  // The cell's state word; 0 for an empty cell.
  FXuint stateOf(FXint r, FXint c) const;
  // First and last row and column covered by the (possibly spanning) item at r, c.
  void spanOf(FXint r, FXint c, FXint& sr, FXint& er, FXint& sc, FXint& ec) const;
  // True when the item at r, c was already met at r-1 or c-1 inside the range starting at rlo, clo.
  bool continuesSpan(FXint r, FXint c, FXint rlo, FXint clo) const;
  void deleteAllItems();
  void resetPositions();
  void checkIndex(FXint r, FXint c, const char* operation) const;
  // Selects rows lo..hi (any order), all columns, without notification.
  void selectRows(FXint from, FXint to);
  // Row extension while dragging: extend to `row` and make it current.
  void dragToRow(FXint row);
  // Shared tail of the six row-moving keys (see onKeyPress).
  long moveRow(FXSelector moveCommand, FXuint keyState);

  virtual void moveContents(FXint x, FXint y);
  virtual void drawCell(FXDC& dc, FXint sr, FXint er, FXint sc, FXint ec);
  virtual void drawRange(FXDC& dc, FXint rlo, FXint rhi, FXint clo, FXint chi);
  virtual void drawHGrid(FXDC& dc, FXint rlo, FXint rhi, FXint clo, FXint chi);
  virtual void drawVGrid(FXDC& dc, FXint rlo, FXint rhi, FXint clo, FXint chi);
  virtual void drawContents(FXDC& dc, FXint x, FXint y, FXint w, FXint h);
  virtual FXCustomTableItem* createItem(const FXString& text, FXIcon* icon, void* ptr);

public:
  long onPaint(FXObject*, FXSelector, void*);
  long onFocusIn(FXObject*, FXSelector, void*);
  long onFocusOut(FXObject*, FXSelector, void*);
  long onMotion(FXObject*, FXSelector, void*);
  long onKeyPress(FXObject*, FXSelector, void*);
  long onKeyRelease(FXObject*, FXSelector, void*);
  long onLeftBtnPress(FXObject*, FXSelector, void*);
  long onLeftBtnRelease(FXObject*, FXSelector, void*);
  long onRightBtnPress(FXObject*, FXSelector, void*);
  long onRightBtnRelease(FXObject*, FXSelector, void*);
  long onUngrabbed(FXObject*, FXSelector, void*);
  long onSelectionLost(FXObject*, FXSelector, void*);
  long onSelectionGained(FXObject*, FXSelector, void*);
  long onSelectionRequest(FXObject*, FXSelector, void*);
  long onClipboardLost(FXObject*, FXSelector, void*);
  long onClipboardGained(FXObject*, FXSelector, void*);
  long onClipboardRequest(FXObject*, FXSelector, void*);
  long onAutoScroll(FXObject*, FXSelector, void*);
  long onCommand(FXObject*, FXSelector, void*);
  long onClicked(FXObject*, FXSelector, void*);
  long onDoubleClicked(FXObject*, FXSelector, void*);
  long onTripleClicked(FXObject*, FXSelector, void*);

  long onCmdHorzGrid(FXObject*, FXSelector, void*);
  long onUpdHorzGrid(FXObject*, FXSelector, void*);
  long onCmdVertGrid(FXObject*, FXSelector, void*);
  long onUpdVertGrid(FXObject*, FXSelector, void*);
  long onCmdToggleEditable(FXObject*, FXSelector, void*);
  long onUpdToggleEditable(FXObject*, FXSelector, void*);
  long onCmdDeleteColumn(FXObject*, FXSelector, void*);
  long onUpdDeleteColumn(FXObject*, FXSelector, void*);
  long onCmdDeleteRow(FXObject*, FXSelector, void*);
  long onUpdDeleteRow(FXObject*, FXSelector, void*);
  long onCmdInsertColumn(FXObject*, FXSelector, void*);
  long onCmdInsertRow(FXObject*, FXSelector, void*);
  long onUpdEditable(FXObject*, FXSelector, void*);

  long onCmdMoveRight(FXObject*, FXSelector, void*);
  long onCmdMoveLeft(FXObject*, FXSelector, void*);
  long onCmdMoveUp(FXObject*, FXSelector, void*);
  long onCmdMoveDown(FXObject*, FXSelector, void*);
  long onCmdMoveHome(FXObject*, FXSelector, void*);
  long onCmdMoveEnd(FXObject*, FXSelector, void*);
  long onCmdMoveTop(FXObject*, FXSelector, void*);
  long onCmdMoveBottom(FXObject*, FXSelector, void*);
  long onCmdMovePageDown(FXObject*, FXSelector, void*);
  long onCmdMovePageUp(FXObject*, FXSelector, void*);
  long onCmdMark(FXObject*, FXSelector, void*);
  long onCmdExtend(FXObject*, FXSelector, void*);

  long onCmdSelectCell(FXObject*, FXSelector, void*);
  long onCmdSelectRow(FXObject*, FXSelector, void*);
  long onCmdSelectColumn(FXObject*, FXSelector, void*);
  long onCmdSelectRowIndex(FXObject*, FXSelector, void*);
  long onCmdSelectColumnIndex(FXObject*, FXSelector, void*);
  long onCmdSelectAll(FXObject*, FXSelector, void*);
  long onCmdDeselectAll(FXObject*, FXSelector, void*);

  long onCmdCutSel(FXObject*, FXSelector, void*);
  long onCmdCopySel(FXObject*, FXSelector, void*);
  long onCmdDeleteSel(FXObject*, FXSelector, void*);
  long onUpdHaveSelection(FXObject*, FXSelector, void*);

public:
  enum {
    ID_HORZ_GRID = FXScrollArea::ID_LAST,
    ID_VERT_GRID,
    ID_TOGGLE_EDITABLE,
    ID_DELETE_COLUMN,
    ID_DELETE_ROW,
    ID_INSERT_COLUMN,
    ID_INSERT_ROW,
    ID_SELECT_COLUMN_INDEX,
    ID_SELECT_ROW_INDEX,
    ID_SELECT_COLUMN,
    ID_SELECT_ROW,
    ID_SELECT_CELL,
    ID_SELECT_ALL,
    ID_DESELECT_ALL,
    ID_MOVE_LEFT,
    ID_MOVE_RIGHT,
    ID_MOVE_UP,
    ID_MOVE_DOWN,
    ID_MOVE_HOME,
    ID_MOVE_END,
    ID_MOVE_TOP,
    ID_MOVE_BOTTOM,
    ID_MOVE_PAGEDOWN,
    ID_MOVE_PAGEUP,
    ID_MARK,
    ID_EXTEND,
    ID_CUT_SEL,
    ID_COPY_SEL,
    ID_PASTE_SEL,   // not handled: the table takes no pasted text
    ID_DELETE_SEL,
    ID_LAST         // also the first of the three commands sent to the target
  };

  /// Rows moved by Page Up and Page Down.
  static const FXint PAGE_ROWS = 10;

  /// Options as the toolkit table's (TABLE_COL_SIZABLE ... TABLE_READONLY);
  /// the padding values are the cell margins.
  FXCustomTable(FXComposite* p, FXObject* tgt = nullptr, FXSelector sel = 0, FXuint opts = 0, FXint x = 0,
                FXint y = 0, FXint w = 0, FXint h = 0, FXint pl = DEFAULT_MARGIN, FXint pr = DEFAULT_MARGIN,
                FXint pt = DEFAULT_MARGIN, FXint pb = DEFAULT_MARGIN);

  virtual FXint getDefaultWidth();
  virtual FXint getDefaultHeight();
  virtual FXint getContentWidth();
  virtual FXint getContentHeight();
  virtual void create();
  virtual void detach();
  virtual void layout();
  virtual void recalc();
  virtual bool canFocus() const;
  virtual void setFocus();
  virtual void killFocus();

  FXButton* getCornerButton() const { return cornerButton; }
  FXHeader* getColumnHeader() const { return colHeader; }
  FXHeader* getRowHeader() const { return rowHeader; }

  void setVisibleRows(FXint nvrows);
  FXint getVisibleRows() const { return visiblerows; }
  void setVisibleColumns(FXint nvcols);
  FXint getVisibleColumns() const { return visiblecols; }

  FXbool isEditable() const;
  void setEditable(FXbool edit = TRUE);

  void showHorzGrid(FXbool on = TRUE);
  FXbool isHorzGridShown() const { return hgrid; }
  void showVertGrid(FXbool on = TRUE);
  FXbool isVertGridShown() const { return vgrid; }

  FXint getNumRows() const { return nrows; }
  FXint getNumColumns() const { return ncols; }

  void setMarginTop(FXint pt);
  FXint getMarginTop() const { return margintop; }
  void setMarginBottom(FXint pb);
  FXint getMarginBottom() const { return marginbottom; }
  void setMarginLeft(FXint pl);
  FXint getMarginLeft() const { return marginleft; }
  void setMarginRight(FXint pr);
  FXint getMarginRight() const { return marginright; }

  /// Row or column under a window coordinate: -1 before the first, the
  /// count beyond the last.
  FXint colAtX(FXint x) const;
  FXint rowAtY(FXint y) const;

  FXCustomTableItem* getItem(FXint row, FXint col) const;
  /// Replaces the (possibly spanning) item at row, col by `item`, which the table then owns.
  void setItem(FXint row, FXint col, FXCustomTableItem* item, FXbool notify = FALSE);

  /// Deletes every item and header entry and makes an empty nr x nc grid
  /// (columns of the default width, rows of the default height, empty titles).
  virtual void setTableSize(FXint nr, FXint nc, FXbool notify = FALSE);
  virtual void insertRows(FXint row, FXint nr = 1, FXbool notify = FALSE);
  virtual void insertColumns(FXint col, FXint nc = 1, FXbool notify = FALSE);
  virtual void removeRows(FXint row, FXint nr = 1, FXbool notify = FALSE);
  virtual void removeColumns(FXint col, FXint nc = 1, FXbool notify = FALSE);
  /// Empties one cell (deleting its item).
  virtual void removeItem(FXint row, FXint col, FXbool notify = FALSE);
  /// Empties every cell of the range.
  virtual void clearRange(FXint startrow, FXint endrow, FXint startcol, FXint endcol, FXbool notify = FALSE);
  /// Removes all rows, columns and items.
  virtual void clearItems(FXbool notify = FALSE);

  /// Scrolls so that the cell at r, c is fully visible (an index of -1 leaves that axis alone).
  virtual void makePositionVisible(FXint r, FXint c);
  FXbool isItemVisible(FXint r, FXint c) const;

  void setColumnHeaderMode(FXuint hint = LAYOUT_FIX_HEIGHT);
  FXuint getColumnHeaderMode() const;
  void setRowHeaderMode(FXuint hint = LAYOUT_FIX_WIDTH);
  FXuint getRowHeaderMode() const;
  void setColumnHeaderFont(FXFont* fnt);
  FXFont* getColumnHeaderFont() const;
  void setRowHeaderFont(FXFont* fnt);
  FXFont* getRowHeaderFont() const;
  void setColumnHeaderHeight(FXint h);
  FXint getColumnHeaderHeight() const;
  /// A width of 0 hides the row header and the corner button.
  void setRowHeaderWidth(FXint w);
  FXint getRowHeaderWidth() const;

  FXint getColumnX(FXint col) const;
  FXint getRowY(FXint row) const;
  virtual void setColumnWidth(FXint col, FXint cwidth);
  FXint getColumnWidth(FXint col) const;
  virtual void setRowHeight(FXint row, FXint rheight);
  FXint getRowHeight(FXint row) const;
  void setDefColumnWidth(FXint cwidth);
  FXint getDefColumnWidth() const { return defColWidth; }
  void setDefRowHeight(FXint rheight);
  FXint getDefRowHeight() const { return defRowHeight; }
  FXint getMinRowHeight(FXint r) const;
  FXint getMinColumnWidth(FXint c) const;
  void fitRowsToContents(FXint row, FXint nr = 1);
  void fitColumnsToContents(FXint col, FXint nc = 1);

  void setColumnText(FXint index, const FXString& text);
  FXString getColumnText(FXint index) const;
  void setRowText(FXint index, const FXString& text);
  FXString getRowText(FXint index) const;
  void setColumnIcon(FXint index, FXIcon* icon);
  FXIcon* getColumnIcon(FXint index) const;
  void setRowIcon(FXint index, FXIcon* icon);
  FXIcon* getRowIcon(FXint index) const;
  void setColumnJustify(FXint index, FXuint justify);
  FXuint getColumnJustify(FXint index) const;
  void setRowJustify(FXint index, FXuint justify);
  FXuint getRowJustify(FXint index) const;

  /// Creates the cell's item when the cell is empty; repaints only on a change.
  void setItemText(FXint r, FXint c, const FXString& text, FXbool notify = FALSE);
  FXString getItemText(FXint r, FXint c) const;
  void setItemIcon(FXint r, FXint c, FXIcon* icon, FXbool owned = FALSE, FXbool notify = FALSE);
  FXIcon* getItemIcon(FXint r, FXint c) const;
  void setItemData(FXint r, FXint c, void* ptr);
  void* getItemData(FXint r, FXint c) const;

  /// Cells of the range as text: columns joined by `cs`, each row ended by `rs`.
  void extractText(FXString& text, FXint startrow, FXint endrow, FXint startcol, FXint endcol,
                   const FXchar* cs = "\t", const FXchar* rs = "\n") const;
  /// Sets the cells of the range from text split at characters of `cs`
  /// (columns) and `rs` (rows), adding rows and columns when the range
  /// reaches beyond the table; cells outside the range stay unchanged.
  void overlayText(FXint startrow, FXint endrow, FXint startcol, FXint endcol, const FXString& text,
                   const FXchar* cs = "\t,", const FXchar* rs = "\n", FXbool notify = FALSE);

  FXbool isItemSpanning(FXint r, FXint c) const;
  void updateRange(FXint sr, FXint er, FXint sc, FXint ec) const;
  void updateItem(FXint r, FXint c) const;

  virtual FXbool enableItem(FXint r, FXint c);
  virtual FXbool disableItem(FXint r, FXint c);
  FXbool isItemEnabled(FXint r, FXint c) const;

  void setItemJustify(FXint r, FXint c, FXuint justify);
  FXuint getItemJustify(FXint r, FXint c) const;
  void setItemIconPosition(FXint r, FXint c, FXuint mode);
  FXuint getItemIconPosition(FXint r, FXint c) const;
  void setItemBorders(FXint r, FXint c, FXuint borders);
  FXuint getItemBorders(FXint r, FXint c) const;
  void setItemStipple(FXint r, FXint c, FXStipplePattern pat);
  FXStipplePattern getItemStipple(FXint r, FXint c) const;

  /// Moves the current cell (clamped to -1 .. count-1), moving the FOCUS
  /// mark when the table has the focus; notify sends SEL_CHANGED.
  virtual void setCurrentItem(FXint r, FXint c, FXbool notify = FALSE);
  FXint getCurrentRow() const { return current.row; }
  FXint getCurrentColumn() const { return current.col; }
  FXbool isItemCurrent(FXint r, FXint c) const;
  /// Clamped like the current cell.
  void setAnchorItem(FXint r, FXint c);
  FXint getAnchorRow() const { return anchor.row; }
  FXint getAnchorColumn() const { return anchor.col; }

  FXint getSelStartRow() const { return selection.fm.row; }
  FXint getSelStartColumn() const { return selection.fm.col; }
  FXint getSelEndRow() const { return selection.to.row; }
  FXint getSelEndColumn() const { return selection.to.col; }
  FXbool isItemSelected(FXint r, FXint c) const;
  FXbool isRowSelected(FXint r) const;
  FXbool isColumnSelected(FXint c) const;
  FXbool isAnythingSelected() const;

  virtual FXbool selectRow(FXint row, FXbool notify = FALSE);
  virtual FXbool selectColumn(FXint col, FXbool notify = FALSE);
  /// Makes the rectangle (widened over spanning cells) the selection; cells
  /// leaving or entering it are reported one by one when notify is set.
  /// False (and no change) for a range outside the table.
  virtual FXbool selectRange(FXint startrow, FXint endrow, FXint startcol, FXint endcol, FXbool notify = FALSE);
  /// selectRange from the anchor to r, c; false when either is not a cell.
  virtual FXbool extendSelection(FXint r, FXint c, FXbool notify = FALSE);
  virtual FXbool killSelection(FXbool notify = FALSE);

  /// A null font is a caller's error.
  void setFont(FXFont* fnt);
  FXFont* getFont() const { return font; }

  FXColor getTextColor() const { return textColor; }
  FXColor getBaseColor() const { return baseColor; }
  FXColor getHiliteColor() const { return hiliteColor; }
  FXColor getShadowColor() const { return shadowColor; }
  FXColor getBorderColor() const { return borderColor; }
  FXColor getSelBackColor() const { return selbackColor; }
  FXColor getSelTextColor() const { return seltextColor; }
  FXColor getGridColor() const { return gridColor; }
  FXColor getStippleColor() const { return stippleColor; }
  FXColor getCellBorderColor() const { return cellBorderColor; }
  void setTextColor(FXColor clr);
  void setBaseColor(FXColor clr);
  void setHiliteColor(FXColor clr);
  void setShadowColor(FXColor clr);
  void setBorderColor(FXColor clr);
  void setSelBackColor(FXColor clr);
  void setSelTextColor(FXColor clr);
  void setGridColor(FXColor clr);
  void setStippleColor(FXColor clr);
  void setCellBorderColor(FXColor clr);
  /// Background of cells by row parity r and column parity c.
  void setCellColor(FXint r, FXint c, FXColor clr);
  FXColor getCellColor(FXint r, FXint c) const;
  void setCellBorderWidth(FXint borderwidth);
  FXint getCellBorderWidth() const { return cellBorderWidth; }

  void setTableStyle(FXuint style);
  FXuint getTableStyle() const;

  void setHelpText(const FXString& text) { help = text; }
  const FXString& getHelpText() const { return help; }

  virtual ~FXCustomTable();

  FXCustomTable(const FXCustomTable&) = delete;
  FXCustomTable& operator=(const FXCustomTable&) = delete;
};
