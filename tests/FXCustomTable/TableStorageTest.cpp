// Cells filled through the table keep their text and state without an item
// object; an item appears when asked for and must carry everything the cell
// had. A table whose createItem makes a subclass gets real items at once.
#include "TableHarness.h"

namespace {

class MarkedItem : public FXCustomTableItem {
public:
  using FXCustomTableItem::FXCustomTableItem;
};

// Sees the table's storage from inside.
class ProbeTable : public FXCustomTable {
public:
  ProbeTable(FXComposite* parent, bool subclassItems)
      : FXCustomTable(parent, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y), subclassItems(subclassItems) {}
  bool hasItemObject(FXint r, FXint c) const { return cell(r, c) != nullptr; }
  size_t textBytes() const { return cellTexts.usedBytes(); }

protected:
  FXCustomTableItem* createItem(const FXString& text, FXIcon* icon, void* ptr) override {
    if (subclassItems) return new MarkedItem(text, icon, ptr);
    return FXCustomTable::createItem(text, icon, ptr);
  }

private:
  bool subclassItems;
};

}  // namespace

TEST_F(TableTest, ItemAskedForCarriesTheCellsTextStateAndSelection) {
  fill(3);
  table->setItemJustify(1, 2, FXCustomTableItem::LEFT | FXCustomTableItem::TOP);
  table->disableItem(1, 2);
  table->selectRow(1);
  EXPECT_FALSE(table->isItemEnabled(1, 2));

  FXCustomTableItem* item = table->getItem(1, 2);
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(FXString("r1c2"), item->getText());
  EXPECT_EQ(FXuint(FXCustomTableItem::LEFT | FXCustomTableItem::TOP), item->getJustify());
  EXPECT_FALSE(item->isEnabled());
  EXPECT_TRUE(item->isSelected());
  EXPECT_EQ(item, table->getItem(1, 2));

  // From now on the item is the cell.
  table->setItemText(1, 2, "changed");
  EXPECT_EQ(FXString("changed"), item->getText());
  table->setItemJustify(1, 2, 0);
  EXPECT_EQ(0u, item->getJustify());
  table->killSelection();
  EXPECT_FALSE(item->isSelected());
}

TEST_F(TableTest, ItemsAreMadeOnlyWhenAskedForUnlessCreateItemMakesASubclass) {
  for (bool subclass : {false, true}) {
    SCOPED_TRACE(subclass);
    auto* probe = new ProbeTable(testWindow(), subclass);
    probe->create();
    probe->setTableSize(2, 2);
    probe->setItemText(0, 0, "text");
    probe->setItemJustify(0, 1, FXCustomTableItem::LEFT);
    EXPECT_EQ(subclass, probe->hasItemObject(0, 0));
    EXPECT_EQ(subclass, probe->hasItemObject(0, 1));
    EXPECT_FALSE(probe->hasItemObject(1, 1));
    EXPECT_EQ(nullptr, probe->getItem(1, 1));  // an empty cell has no item

    FXCustomTableItem* item = probe->getItem(0, 0);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(subclass, dynamic_cast<MarkedItem*>(item) != nullptr);
    EXPECT_TRUE(probe->hasItemObject(0, 0));
    EXPECT_EQ(FXString("text"), item->getText());

    // Emptying cells works the same with or without an item object.
    probe->removeItem(0, 0);
    probe->removeItem(0, 1);
    for (FXint c : {0, 1}) {
      EXPECT_EQ(nullptr, probe->getItem(0, c));
      EXPECT_EQ(FXString(""), probe->getItemText(0, c));
      EXPECT_EQ(0u, probe->getItemJustify(0, c));
    }
    delete probe;
  }
}

TEST_F(TableTest, ReplacedTextsDoNotPileUp) {
  auto* probe = new ProbeTable(testWindow(), false);
  probe->setTableSize(10, 6);
  const FXString padding('x', 200);
  for (int round = 0; round < 300; round++) {
    for (FXint r = 0; r < 10; r++) {
      for (FXint c = 0; c < 6; c++) probe->setItemText(r, c, FXStringFormat("%d/%d/%d ", round, r, c) + padding);
    }
  }
  EXPECT_LT(probe->textBytes(), size_t(3) << 20);  // 300 rounds wrote 3.6 MB
  for (FXint r = 0; r < 10; r++) {
    for (FXint c = 0; c < 6; c++) EXPECT_EQ(FXStringFormat("299/%d/%d ", r, c) + padding, probe->getItemText(r, c));
  }
  probe->removeRows(0, 10);
  EXPECT_EQ(0u, probe->textBytes());
  delete probe;
}
