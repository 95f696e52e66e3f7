// Text in every script: the faces the player's fonts choose, checked against
// the letters of the faces really opened on the test's X server through
// fontconfig, and what a ScriptLabel paints.

#include "widgets/FontCoverage.h"
#include "widgets/ScriptFont.h"
#include "widgets/ScriptLabel.h"
#include "widgets/Skin.h"

#include "GuiHarness.h"
#include "TestSkin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace FX;
using gui_harness::app;
using gui_harness::grabWindow;

namespace {

struct Sample {
  const char* script;
  const char* text;
};

// Titles, artists and albums as taggers write them.
const Sample kSamples[] = {
    {"Japanese", "東京の夜 – カラオケ"},
    {"Chinese", "北京欢迎你"},
    {"Korean", "아리랑 (민요)"},
    {"Cyrillic", "Кино – Группа крови"},
    {"Greek", "Μίκης Θεοδωράκης"},
    {"Hebrew", "שיר השירים"},
    {"Arabic", "أم كلثوم"},
    {"Latin and CJK", "Live at 武道館 1978"},
};

// True when the face covers every distinct printable letter of `text`.
bool drawsEveryLetter(const FXFont* font, const std::string& text) {
  const std::vector<FcChar32> letters = FontCoverage::lettersOf(text);
  return FontCoverage::countCovered(ScriptFont::lettersOfFace(font), letters) == letters.size();
}

// The fonts tag text is drawn with: the skin's, and the library table's.
struct NamedFont {
  const char* name;
  ScriptFont* font;
};

std::vector<NamedFont> tagFonts() {
  // The table font is made and created once and then kept for the rest of the process.
  static ScriptFont* const table = [] {
    auto* made = new ScriptFont(&app(), "arial", 8, FXFont::Normal, FXFont::Straight);
    made->create();
    return made;
  }();
  const Skin& skin = testing_support::testSkin();
  return {{"normal", skin.normalFont}, {"title", skin.titleFont}, {"list", skin.listFont}, {"table", table}};
}

}  // namespace

TEST(ScriptFont, EveryScriptIsDrawnByAFaceWithAllItsLettersInTheFontsStyle) {
  for (const NamedFont& named : tagFonts()) {
    for (const Sample& sample : kSamples) {
      SCOPED_TRACE(std::string(named.name) + " font, " + sample.script);
      ScriptFont* font = named.font;
      // A precondition: if the font's own face had both CJK and Hebrew, picking another face would
      // prove nothing.
      EXPECT_FALSE(drawsEveryLetter(font, "東京") && drawsEveryLetter(font, "שלום"))
          << "the font's own face was meant to lack some scripts";
      FXFont* face = font->faceFor(sample.text);
      ASSERT_NE(face, nullptr);
      EXPECT_TRUE(drawsEveryLetter(face, sample.text)) << face->getActualName().text();
      EXPECT_EQ(face->getSize(), font->getSize());
      // When the chosen face differs in weight or slant, builds that family in the font's own
      // style and checks that it lacks letters, so a style change happens only when it is needed.
      if (face->getWeight() != font->getWeight() || face->getSlant() != font->getSlant()) {
        // Another style only where the family's face in the font's own style
        // lacks the letters.
        FXFontDesc ownStyle;
        font->getFontDesc(ownStyle);
        // Puts the chosen face's family into the font's own description, keeping its size, weight
        // and slant.
        std::snprintf(ownStyle.face, sizeof(ownStyle.face), "%s", face->getName().text());
        FXFont styled(&app(), ownStyle);
        styled.create();
        EXPECT_FALSE(drawsEveryLetter(&styled, sample.text)) << styled.getActualName().text();
      }
      // fontForText, given a ScriptFont, must return the same face that faceFor picks.
      EXPECT_EQ(fontForText(font, sample.text), face);
      EXPECT_EQ(font->faceFor(sample.text), face) << "a face is made once and kept";
    }
  }
}

TEST(ScriptFont, LatinTextKeepsTodaysFace) {
  for (const NamedFont& named : tagFonts()) {
    SCOPED_TRACE(named.name);
    FXFontDesc description;
    named.font->getFontDesc(description);
    FXFont today(&app(), description);
    today.create();
    // Accented Latin, empty text and a lone tab all stay with the font itself.
    for (const char* text : {"Café del Mar – Ibiza", "Motörhead: Ace of Spades & Co. (1980)", "", "\t"}) {
      EXPECT_EQ(named.font->faceFor(text), named.font) << text;
    }
    // A fresh font from the same description opens the same face, so the ScriptFont's own face is
    // unchanged.
    EXPECT_EQ(named.font->getActualName(), today.getActualName());
  }
}

TEST(ScriptFont, AnyOtherFontDrawsEveryTextItself) {
  FXFont plain(&app(), "serif", 10);
  plain.create();
  // A plain FXFont draws everything itself, and an uncreated ScriptFont does the same.
  EXPECT_EQ(fontForText(&plain, "東京"), &plain);
  ScriptFont notCreated(&app(), "serif", 10);
  EXPECT_EQ(notCreated.faceFor("東京"), &notCreated);
}

TEST(FontCoverage, LettersAreTheDistinctPrintableCharacters) {
  const struct {
    std::string text;
    std::vector<FcChar32> letters;
  } cases[] = {
      {"", {}},
      {"abba", {'a', 'b'}},
      {"a\tb\n\x7f", {'a', 'b'}},
      {"\xc3\xa9\xe6\x9d\xb1", {0xE9, 0x6771}},
      {"a\xff\xc3", {'a'}},  // a stray byte and a cut character are skipped
      {"\xf0\x9f\x8e\xb5", {0x1F3B5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FontCoverage::lettersOf(c.text), c.letters) << c.text;
  }
}

TEST(FontCoverage, TextNoFaceCoversGoesToTheFaceWithTheMostOfItsLetters) {
  // Hebrew and Chinese: no face here has both; DejaVu Sans has the Hebrew.
  const std::string mixed = "שלום עולם 東京";
  FcPattern* request = FcNameParse(reinterpret_cast<const FcChar8*>("serif"));
  // The substitutions fill in the defaults that FcFontMatch needs to pick the face serif resolves
  // to.
  FcConfigSubstitute(nullptr, request, FcMatchPattern);
  FcDefaultSubstitute(request);
  FcResult result;
  FcPattern* primaryFace = FcFontMatch(nullptr, request, &result);
  FcPatternDestroy(request);
  ASSERT_NE(primaryFace, nullptr);
  FcCharSet* primaryLetters = nullptr;
  ASSERT_EQ(FcPatternGetCharSet(primaryFace, FC_CHARSET, 0, &primaryLetters), FcResultMatch);
  FontCoverage coverage(primaryLetters, "serif", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN);
  FcPatternDestroy(primaryFace);

  const std::string chosen = coverage.faceFor(mixed).family;
  ASSERT_FALSE(chosen.empty());
  const std::vector<FcChar32> letters = FontCoverage::lettersOf(mixed);
  FcPattern* all = FcPatternCreate();
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_CHARSET, nullptr);
  // Lists every installed face with its family and character set.
  FcFontSet* installed = FcFontList(nullptr, all, fields);
  std::size_t most = 0;
  std::size_t chosenCount = 0;
  for (int i = 0; i < installed->nfont; ++i) {
    FcCharSet* charset = nullptr;
    FcChar8* family = nullptr;
    if (FcPatternGetCharSet(installed->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch) continue;
    FcPatternGetString(installed->fonts[i], FC_FAMILY, 0, &family);
    const std::size_t count = FontCoverage::countCovered(charset, letters);
    most = std::max(most, count);
    // A family can have several faces; the best count among them is compared with the overall
    // best.
    if (chosen == reinterpret_cast<const char*>(family)) chosenCount = std::max(chosenCount, count);
  }
  FcFontSetDestroy(installed);
  FcObjectSetDestroy(fields);
  FcPatternDestroy(all);
  // The text must have no face covering all of it, and the chosen family must tie the best
  // coverage.
  EXPECT_LT(most, letters.size());
  EXPECT_EQ(chosenCount, most) << chosen;
  // Text the primary face covers needs no other face, so the family is empty.
  EXPECT_EQ(coverage.faceFor("Hello").family, "");
}

class ScriptLabelTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Deleting the window also deletes the labels inside it; settling lets the X server finish
    // before the next test.
    delete window;
    gui_harness::settle();
  }
  // A label of each kind with `text`, side by side in one window, in the
  // title line's font and colours.
  void show(const char* text) {
    window = new FXMainWindow(&app(), "labels", nullptr, nullptr, DECOR_NONE, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0);
    auto* column = new FXVerticalFrame(window, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Both labels share width, padding, font and colours, so their pixels can differ only in how
    // the text is drawn.
    plain = new FXLabel(column, text, nullptr, JUSTIFY_LEFT | LAYOUT_FIX_WIDTH, 0, 0, 280, 0, 2, 0, 0, 0);
    scripts = new ScriptLabel(column, text, nullptr, JUSTIFY_LEFT | LAYOUT_FIX_WIDTH, 0, 0, 280, 0, 2, 0, 0, 0);
    for (FXLabel* label : {plain, scripts}) {
      label->setFont(testing_support::testSkin().titleFont);
      label->setTextColor(FXRGB(0, 238, 0));
      label->setBackColor(FXRGB(0, 0, 0));
    }
    window->create();
    window->show(PLACEMENT_DEFAULT);
    gui_harness::settle();
  }
  bool samePixels() const {
    const gui_harness::Grab a = grabWindow(plain);
    const gui_harness::Grab b = grabWindow(scripts);
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
  }

  FXMainWindow* window = nullptr;
  FXLabel* plain = nullptr;
  FXLabel* scripts = nullptr;
};

TEST_F(ScriptLabelTest, PaintsLatinAsAPlainLabelAndOtherScriptsWithTheChosenFace) {
  show("Motörhead - Ace of Spades");
  EXPECT_TRUE(samePixels());
  EXPECT_EQ(plain->getHeight(), scripts->getHeight());
  // show() builds a new window, so the first one is deleted before the second show.
  delete window;
  window = nullptr;

  show("東京の夜");
  EXPECT_FALSE(samePixels()) << "the font's own face shows empty boxes";
  // The text is drawn with another face while the label keeps its own font, so its height does not
  // change.
  EXPECT_EQ(plain->getHeight(), scripts->getHeight()) << "the layout keeps the label's own font";
  EXPECT_EQ(scripts->getFont(), testing_support::testSkin().titleFont);
}
