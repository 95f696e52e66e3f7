#pragma once
// One cell of the result table: a text, an optional icon, user data and a
// state word (selection, focus, justification, icon position, borders,
// stipple). The table owns its items; an item owns its icon only when
// ICONOWNED is set. GUI thread only.

#include <fx.h>

class FXCustomTable;

class FXCustomTableItem : public FXObject {
  FXDECLARE(FXCustomTableItem)
  friend class FXCustomTable;

protected:
  FXString label;
  FXIcon* icon;
  void* data;
  FXuint state;

  FXCustomTableItem() : icon(nullptr), data(nullptr), state(0) {}

  // Widest line of the label and the height of all its lines in the table's font.
  FXint textWidth(const FXCustomTable* table) const;
  FXint textHeight(const FXCustomTable* table) const;

public:
  enum {
    SELECTED = 0x00000001,
    FOCUS = 0x00000002,
    DISABLED = 0x00000004,
    DRAGGABLE = 0x00000008,
    ICONOWNED = 0x00000040,
    STIPPLE_MASK = 0x00001F00,  // stipple pattern number << 8; 0 means none
    RIGHT = 0x00002000,         // with neither RIGHT nor LEFT: centred
    LEFT = 0x00004000,
    CENTER_X = 0,
    TOP = 0x00008000,           // with neither TOP nor BOTTOM: centred
    BOTTOM = 0x00010000,
    CENTER_Y = 0,
    BEFORE = 0x00020000,        // icon position relative to the text
    AFTER = 0x00040000,
    ABOVE = 0x00080000,
    BELOW = 0x00100000,
    LBORDER = 0x00200000,       // cell border sides
    RBORDER = 0x00400000,
    TBORDER = 0x00800000,
    BBORDER = 0x01000000,
    JUSTIFY_MASK = RIGHT | LEFT | TOP | BOTTOM,
    ICONPOS_MASK = BEFORE | AFTER | ABOVE | BELOW,
    BORDER_MASK = LBORDER | RBORDER | TBORDER | BBORDER
  };

  /// A right-justified, vertically centred item.
  explicit FXCustomTableItem(const FXString& text, FXIcon* ic = nullptr, void* ptr = nullptr)
      : label(text), icon(ic), data(ptr), state(RIGHT | CENTER_Y) {}

  // Drawing inside the cell rectangle (x, y, w, h), whose left and top edges
  // hold the grid lines when those are shown.
  virtual void draw(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w, FXint h) const;
  virtual void drawBorders(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w, FXint h) const;
  virtual void drawContent(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w, FXint h) const;
  virtual void drawPattern(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w, FXint h) const;
  virtual void drawBackground(const FXCustomTable* table, FXDC& dc, FXint x, FXint y, FXint w, FXint h) const;

  virtual void setText(const FXString& text);
  virtual FXString getText() const { return label; }

  /// Replaces the icon; the old one is deleted when it was owned.
  virtual void setIcon(FXIcon* icn, FXbool owned = FALSE);
  virtual FXIcon* getIcon() const { return icon; }

  void setData(void* ptr) { data = ptr; }
  void* getData() const { return data; }

  virtual void setFocus(FXbool focus);
  FXbool hasFocus() const { return (state & FOCUS) != 0; }

  virtual void setSelected(FXbool selected);
  FXbool isSelected() const { return (state & SELECTED) != 0; }

  virtual void setEnabled(FXbool enabled);
  FXbool isEnabled() const { return (state & DISABLED) == 0; }

  virtual void setDraggable(FXbool draggable);
  FXbool isDraggable() const { return (state & DRAGGABLE) != 0; }

  /// Replaces only the justification bits (JUSTIFY_MASK).
  virtual void setJustify(FXuint justify = RIGHT | CENTER_Y);
  FXuint getJustify() const { return state & JUSTIFY_MASK; }

  /// Replaces only the icon-position bits (ICONPOS_MASK).
  virtual void setIconPosition(FXuint mode);
  FXuint getIconPosition() const { return state & ICONPOS_MASK; }

  /// Replaces only the border bits (BORDER_MASK).
  virtual void setBorders(FXuint borders = 0);
  FXuint getBorders() const { return state & BORDER_MASK; }

  virtual void setStipple(FXStipplePattern pattern);
  FXStipplePattern getStipple() const;

  /// Margins plus text and icon extent (4 pixels between icon and text when both exist).
  virtual FXint getWidth(const FXCustomTable* table) const;
  virtual FXint getHeight(const FXCustomTable* table) const;

  virtual void create();
  virtual void detach();
  virtual void destroy();

  virtual void save(FXStream& store) const;
  virtual void load(FXStream& store);

  virtual ~FXCustomTableItem();

  FXCustomTableItem(const FXCustomTableItem&) = delete;
  FXCustomTableItem& operator=(const FXCustomTableItem&) = delete;
};
